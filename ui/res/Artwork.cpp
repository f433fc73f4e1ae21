/*
 * Paints the toolbar pictures and the application icon with QPainter. ToolbarStrip draws the three
 * buttons side by side on a transparent canvas; ToolbarImage cuts one button out of a freshly
 * drawn strip, and ToolbarIcon collects that button at three scales. AppIconImage draws its
 * picture at 32 pixels and resamples it for another size. Both drawing paths end in
 * ToSixteenColours, which maps the canvas to the fixed palette. The captions and pixmaps need the
 * application object to exist first.
 */
#include "ui/res/Artwork.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QVector>

#include "ui/SystemFont.h"

namespace artwork {
namespace {

// The 16 colours of the classic palette.
const QColor kBlack(0, 0, 0);
const QColor kMaroon(128, 0, 0);
const QColor kGreen(0, 128, 0);
const QColor kNavy(0, 0, 128);
const QColor kTeal(0, 128, 128);
const QColor kGray(128, 128, 128);
const QColor kSilver(192, 192, 192);
const QColor kRed(255, 0, 0);
const QColor kYellow(255, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kWhite(255, 255, 255);

// Entry 0 is the transparent background that BlankCanvas fills in. ToSixteenColours can only yield
// colours listed here, so a new drawing colour must match an entry to come out as chosen.
QVector<QRgb> PaletteWithTransparency() {
  return {qRgba(0, 0, 0, 0),   qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),
          qRgb(128, 128, 0),   qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128),
          qRgb(192, 192, 192), qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),
          qRgb(255, 255, 0),   qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255),
          qRgb(255, 255, 255)};
}

// Pictures are drawn without antialiasing, so every pixel is already one of the palette's.
QImage ToSixteenColours(const QImage& drawn) {
  return drawn.convertToFormat(QImage::Format_Indexed8, PaletteWithTransparency(),
                               Qt::ThresholdDither | Qt::AvoidDither | Qt::ThresholdAlphaDither);
}

QImage BlankCanvas(int width, int height) {
  QImage canvas(width, height, QImage::Format_ARGB32);
  // A new QImage holds uninitialised pixels, so they are cleared before anything is drawn.
  canvas.fill(Qt::transparent);
  return canvas;
}

void DrawCaption(QPainter& painter, const QRect& cell, const QString& caption, const QColor& ink) {
  // The system's own face: a family name the system does not know is drawn in a serif face
  // on Windows.
  QFont font = system_font::Of(QFontDatabase::GeneralFont);
  // A size in pixels, not points, keeps the letters the same height at any screen resolution, to
  // suit the 13-row band below the picture.
  font.setPixelSize(11);
  font.setStyleStrategy(QFont::NoAntialias);
  painter.setFont(font);
  painter.setPen(ink);
  painter.drawText(QRect(cell.left(), cell.top() + 30, cell.width(), 13), Qt::AlignCenter, caption);
}

// A nine-pin connector seen from the front: the shell, two rows of pins, the two screws.
void DrawPortPicture(QPainter& painter, const QPoint& centre, const QColor& ink) {
  const int x = centre.x();
  const int y = centre.y();
  painter.setPen(ink);
  painter.setBrush(kSilver);
  painter.drawEllipse(QPoint(x - 24, y), 3, 3);
  painter.drawEllipse(QPoint(x + 24, y), 3, 3);
  painter.setBrush(kGray);
  painter.drawPolygon(QPolygon({QPoint(x - 18, y - 9), QPoint(x + 18, y - 9), QPoint(x + 13, y + 9),
                                QPoint(x - 13, y + 9)}));
  painter.setBrush(kYellow);
  for (int pin = 0; pin < 5; ++pin) {
    painter.drawRect(x - 13 + pin * 6, y - 5, 2, 2);
  }
  // The lower row starts 3 pixels further right, half the spacing of 6, so its pins sit between
  // those above.
  for (int pin = 0; pin < 4; ++pin) {
    painter.drawRect(x - 10 + pin * 6, y + 3, 2, 2);
  }
}

// A chip: a dark body with pins on both long sides, outlined in ink.
void DrawChip(QPainter& painter, const QRect& body, int pins, const QColor& ink) {
  painter.setPen(kSilver);
  // The pins split the width into pins + 1 steps: a width of 20 with 4 pins gives a step of 4, so
  // they stand 4, 8, 12 and 16 pixels from the left edge.
  const int step = body.width() / (pins + 1);
  for (int pin = 1; pin <= pins; ++pin) {
    const int px = body.left() + pin * step;
    painter.drawLine(px, body.top() - 2, px, body.top() - 1);
    painter.drawLine(px, body.bottom() + 1, px, body.bottom() + 2);
  }
  painter.setPen(ink);
  painter.setBrush(kBlack);
  // Drawn after the pins because the outline reaches one pixel past body.bottom(), where the lower
  // pins begin; the other order would break it.
  painter.drawRect(body);
  painter.setPen(kWhite);
  painter.drawPoint(body.left() + 2, body.top() + 2);
}

// A thick arrow pointing right, from tail to tip.
void DrawRightArrow(QPainter& painter, int tailX, int tipX, int y, const QColor& colour,
                    const QColor& ink) {
  painter.setPen(ink);
  painter.setBrush(colour);
  // The head takes the last 8 pixels before the tip, so tipX must lie more than 8 to the right of
  // tailX.
  painter.drawPolygon(QPolygon({QPoint(tailX, y - 3), QPoint(tipX - 8, y - 3),
                                QPoint(tipX - 8, y - 8), QPoint(tipX, y), QPoint(tipX - 8, y + 8),
                                QPoint(tipX - 8, y + 3), QPoint(tailX, y + 3)}));
}

void DrawProgramPicture(QPainter& painter, const QPoint& centre, const QColor& ink) {
  DrawRightArrow(painter, centre.x() - 26, centre.x() + 2, centre.y(), kGreen, ink);
  DrawChip(painter, QRect(centre.x() + 6, centre.y() - 8, 20, 16), 4, ink);
}

void DrawExitPicture(QPainter& painter, const QPoint& centre) {
  QPen pen(kRed, 5, Qt::SolidLine, Qt::SquareCap);
  painter.setPen(pen);
  painter.drawLine(centre + QPoint(-9, -9), centre + QPoint(9, 9));
  painter.drawLine(centre + QPoint(9, -9), centre + QPoint(-9, 9));
  pen.setColor(kMaroon);
  pen.setWidth(1);
  painter.setPen(pen);
  // The maroon lines run parallel to the red strokes, shifted 4 pixels to the left, and shade
  // their left edges. They come second so that the red does not cover them.
  painter.drawLine(centre + QPoint(-9, -5), centre + QPoint(5, 9));
  painter.drawLine(centre + QPoint(5, -9), centre + QPoint(-9, 5));
}

}  // namespace

QImage ToolbarStrip(bool onDark, qreal scale) {
  const QColor ink = onDark ? kWhite : kBlack;
  QImage canvas =
      BlankCanvas(qRound(kButtonWidth * kToolbarImages * scale), qRound(kButtonHeight * scale));
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::Antialiasing, false);
  // From here on the drawing uses unscaled coordinates: at scale 1.5 the canvas is 450 x 66
  // pixels, but a cell still measures 100 x 44.
  painter.scale(scale, scale);
  const QStringList captions = {QStringLiteral("Select Port"), QStringLiteral("Program"),
                                QStringLiteral("Exit")};
  for (int index = 0; index < kToolbarImages; ++index) {
    const QRect cell(index * kButtonWidth, 0, kButtonWidth, kButtonHeight);
    const QPoint centre(cell.center().x(), 15);
    if (index == 0) {
      DrawPortPicture(painter, centre, ink);
    } else if (index == 1) {
      DrawProgramPicture(painter, centre, ink);
    } else {
      DrawExitPicture(painter, centre);
    }
    DrawCaption(painter, cell, captions[index], ink);
  }
  // Painting must finish before the canvas is read; the painter's destructor would run only after
  // the conversion.
  painter.end();
  return ToSixteenColours(canvas);
}

QPixmap ToolbarImage(int index, bool onDark, qreal scale) {
  const QImage strip = ToolbarStrip(onDark, scale);
  const int width = qRound(kButtonWidth * scale);
  // At scale 1.5 a button is 150 pixels wide, so index 2 starts at column 300.
  QPixmap image = QPixmap::fromImage(strip.copy(QRect(index * width, 0, width, strip.height())));
  // Makes the larger image take up the same 100 x 44 layout space, with more pixels per point.
  image.setDevicePixelRatio(scale);
  return image;
}

QIcon ToolbarIcon(int index, bool onDark) {
  QIcon icon;
  for (const qreal scale : {1.0, 1.5, 2.0}) {
    icon.addPixmap(ToolbarImage(index, onDark, scale));
  }
  return icon;
}

QImage AppIconImage(int size) {
  QImage canvas = BlankCanvas(32, 32);
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(kBlack);
  painter.setBrush(kTeal);
  // The one-pixel outline adds a row and a column, so 31 fills all 32.
  painter.drawRect(0, 0, 31, 31);
  DrawChip(painter, QRect(9, 14, 20, 12), 4, kBlack);
  painter.setPen(kBlack);
  painter.setBrush(kYellow);
  // The arrow points down, its tip on the chip's top edge at row 14, and is drawn after the chip
  // to lie over it.
  painter.drawPolygon(QPolygon({QPoint(14, 2), QPoint(20, 2), QPoint(20, 8), QPoint(24, 8),
                                QPoint(17, 14), QPoint(10, 8), QPoint(14, 8)}));
  painter.setPen(kBlue);
  painter.drawLine(3, 28, 28, 28);
  painter.setPen(kNavy);
  painter.drawLine(3, 29, 28, 29);
  painter.end();
  // Fast scaling repeats or drops whole pixels instead of blending neighbours, so it adds no
  // colours outside the palette.
  const QImage scaled =
      size == 32 ? canvas
                 : canvas.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  return ToSixteenColours(scaled);
}

QIcon AppIcon() {
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(AppIconImage(32)));
  icon.addPixmap(QPixmap::fromImage(AppIconImage(16)));
  return icon;
}

}  // namespace artwork
