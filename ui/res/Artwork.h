#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

// The program's pictures, drawn at start-up in the 16 colours of the classic palette: the
// toolbar strip (three 100 x 44 images side by side, each a picture with its caption below it:
// a port connector "Select Port", an arrow into a chip "Program", a cross "Exit") and the
// application icon (a chip with an arrow, 32 x 32 and 16 x 16).
namespace artwork {

inline constexpr int kButtonWidth = 100;
inline constexpr int kButtonHeight = 44;
inline constexpr int kToolbarImages = 3;

// 300 x 44, 8-bit indexed: the 16 colours plus a transparent background. onDark draws the
// outlines and captions white instead of black, for a dark toolbar; scale draws the same
// pictures that many times larger (for screens that show 1.5 or 2 pixels per point), still in
// the 16 colours.
QImage ToolbarStrip(bool onDark = false, qreal scale = 1.0);

// Image index of the strip (0 Select Port, 1 Program, 2 Exit).
QPixmap ToolbarImage(int index, bool onDark = false, qreal scale = 1.0);

// The button's picture at every scale a screen may ask for (1, 1.5 and 2).
QIcon ToolbarIcon(int index, bool onDark);

QIcon AppIcon();

// One size of the icon (32 or 16 pixels square), as the icon holds it.
QImage AppIconImage(int size);

}  // namespace artwork
