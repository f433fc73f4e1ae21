/*
 * Checks the toolbar strip and the icons pixel by pixel, without comparing them to stored
 * pictures. The helpers count drawn pixels, distinct colours and pixels of one colour. The tests
 * set loose lower bounds on these counts, so artwork may be redrawn as long as it keeps its sizes,
 * its 16 colours and visible content.
 */
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <set>

#include "ui/res/Artwork.h"

namespace {

// Counts the drawn (not transparent) pixels of a rectangle.
int Drawn(const QImage& image, const QRect& area) {
  int count = 0;
  // QRect's bottom() and right() are the last row and column inside it, hence <=: a top of 0 and a
  // height of 30 give rows 0 to 29.
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      count += qAlpha(image.pixel(x, y)) != 0 ? 1 : 0;
    }
  }
  return count;
}

std::set<QRgb> OpaqueColours(const QImage& image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // Transparent pixels are left out, so transparency does not use up one of the 16 colours.
      if (qAlpha(image.pixel(x, y)) != 0) {
        colours.insert(image.pixel(x, y));
      }
    }
  }
  return colours;
}

TEST(ArtworkTest, ToolbarStripHoldsThreeCaptionedPicturesInSixteenColours) {
  const QImage strip = artwork::ToolbarStrip();
  ASSERT_EQ(strip.size(), QSize(300, 44));
  EXPECT_EQ(strip.format(), QImage::Format_Indexed8);
  // Indexed8 allows up to 256 colours, so the format alone does not prove the limit.
  EXPECT_LE(OpaqueColours(strip).size(), 16u);
  for (int index = 0; index < 3; ++index) {
    const int left = index * artwork::kButtonWidth;
    EXPECT_GT(Drawn(strip, QRect(left, 0, 100, 30)), 20) << "picture " << index;
    EXPECT_GT(Drawn(strip, QRect(left, 30, 100, 14)), 20) << "caption " << index;
  }
}

TEST(ArtworkTest, IconComesInBothSizesInSixteenColours) {
  for (const int size : {32, 16}) {
    const QImage icon = artwork::AppIconImage(size);
    EXPECT_EQ(icon.size(), QSize(size, size));
    EXPECT_LE(OpaqueColours(icon).size(), 16u);
    // More than half the square must be drawn: over 512 pixels at size 32, over 128 at size 16.
    EXPECT_GT(Drawn(icon, icon.rect()), size * size / 2);
  }
  EXPECT_EQ(artwork::AppIcon().availableSizes().size(), 2);
}

// The comparison includes alpha. The colours passed in come from qRgb, which is opaque, so a
// transparent black pixel does not count as black ink.
int CountColour(const QImage& image, const QRect& area, QRgb colour) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      count += image.pixel(x, y) == colour ? 1 : 0;
    }
  }
  return count;
}

// Black captions vanish on a dark toolbar, and a 100 x 44 picture blurs when a screen doubles
// it: the strip comes with light ink and at 1.5 and 2 times the size, still in 16 colours.
TEST(ArtworkTest, StripComesForDarkToolbarsAndDenseScreens) {
  for (const bool onDark : {false, true}) {
    for (const qreal scale : {1.0, 1.5, 2.0}) {
      const QImage strip = artwork::ToolbarStrip(onDark, scale);
      ASSERT_EQ(strip.size(), QSize(qRound(300 * scale), qRound(44 * scale))) << scale;
      EXPECT_EQ(strip.format(), QImage::Format_Indexed8);
      EXPECT_LE(OpaqueColours(strip).size(), 16u);
      // The captions take the rows below the picture: at scale 1.5 they start at row 45 of 66 and
      // are 21 high.
      const QRect captions(0, qRound(30 * scale), strip.width(),
                           strip.height() - qRound(30 * scale));
      const QRgb ink = onDark ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
      const QRgb other = onDark ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
      // Ink grows with the area, so the bound goes with the square of the scale: 60, 135 and 240
      // pixels.
      EXPECT_GT(CountColour(strip, captions, ink), 60 * scale * scale) << onDark << " " << scale;
      EXPECT_EQ(CountColour(strip, captions, other), 0) << onDark << " " << scale;
    }
  }
}

TEST(ArtworkTest, ToolbarIconGivesEachScaleItsOwnPicture) {
  const QIcon icon = artwork::ToolbarIcon(1, false);
  for (const qreal scale : {1.0, 1.5, 2.0}) {
    // The size asked for is in logical pixels, the pixmap's own in device pixels: 150 x 66 at 1.5.
    const QPixmap picture =
        icon.pixmap(QSize(artwork::kButtonWidth, artwork::kButtonHeight), scale);
    EXPECT_EQ(picture.size(), QSize(qRound(100 * scale), qRound(44 * scale))) << scale;
  }
}

}  // namespace
