#include <gtest/gtest.h>

#include <QFontInfo>

#include "ui/SystemFont.h"

namespace {

const QString kMissing = QStringLiteral("Kestrin Face That Is Nowhere");

TEST(SystemFontTest, AFacePresentIsKeptWhateverStandsIn) {
  const QFont present(QStringLiteral("DejaVu Sans"), 11);
  EXPECT_EQ(system_font::Drawable(present, system_font::kFixedFaces), present);
}

// Size and weight are the wanted font's: the dialogs' units follow them.
TEST(SystemFontTest, AMissingFaceIsDrawnInTheFirstStandInThatIsPresent) {
  QFont wanted(kMissing, 9, QFont::Bold);
  wanted.setItalic(true);
  const QFont drawn = system_font::Drawable(
      wanted, {QStringLiteral("Kestrin Stand-In That Is Nowhere"),
               QStringLiteral("DejaVu Sans Mono"), QStringLiteral("DejaVu Sans")});
  EXPECT_EQ(drawn.family(), QStringLiteral("DejaVu Sans Mono"));
  EXPECT_EQ(QFontInfo(drawn).family(), QStringLiteral("DejaVu Sans Mono"));
  EXPECT_EQ(drawn.pointSize(), 9);
  EXPECT_EQ(drawn.weight(), QFont::Bold);
  EXPECT_TRUE(drawn.italic());
}

TEST(SystemFontTest, WithNoStandInPresentTheWantedFontStays) {
  const QFont wanted(kMissing, 8);
  EXPECT_EQ(system_font::Drawable(wanted, {QStringLiteral("Kestrin Stand-In That Is Nowhere")}),
            wanted);
}

// The run log and the received characters line up in columns.
TEST(SystemFontTest, TheFixedFontIsDrawnWithFixedPitch) {
  EXPECT_TRUE(QFontInfo(system_font::Of(QFontDatabase::FixedFont)).fixedPitch());
}

}  // namespace
