#pragma once

// Whether standard error is a terminal that can redraw a line in place (carriage return and
// "erase to end of line"); progress is then drawn as one updating line. On Windows this turns
// on the console's handling of those sequences. One implementation per platform.
bool ErrorsGoToTerminal();
