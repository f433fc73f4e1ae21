#pragma once

#include <QColor>

// Colours that stay readable whatever palette the desktop gives the program: text drawn in a
// colour of our own choosing (a red warning) or in one the palette derives (the placeholder of
// an empty field) must reach the contrast that the WCAG 2 guidelines ask of body text.
namespace readable_colour {

// WCAG 2's minimum for text of ordinary size.
inline constexpr double kTextContrast = 4.5;

// The WCAG 2 contrast ratio of two opaque colours, from 1 (none) to 21 (black on white).
double ContrastRatio(const QColor& first, const QColor& second);

// foreground as it shows on background, its transparency (a derived placeholder's) blended in.
QColor Over(const QColor& foreground, const QColor& background);

// foreground over background, moved towards black or white (whichever background is further
// from) just far enough to reach ratio; unchanged when it already does. Always opaque.
QColor On(const QColor& foreground, const QColor& background, double ratio = kTextContrast);

}  // namespace readable_colour
