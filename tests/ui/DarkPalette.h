#pragma once

#include <QPalette>

// What a dark desktop gives its programs: dark window and base colours, light text, and the
// placeholder that Qt derives for such a palette (its text, half transparent).
QPalette DarkDesktopPalette();
