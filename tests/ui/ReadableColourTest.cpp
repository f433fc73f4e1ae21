#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <memory>

#include "DarkPalette.h"
#include "ui/CPassWordDialog.h"
#include "ui/CRunLog.h"
#include "ui/ReadableColour.h"

namespace {

using readable_colour::ContrastRatio;
using readable_colour::Over;

// The figures WCAG 2 gives, or that follow from its formula.
TEST(ReadableColour, ContrastRatioFollowsTheGuidelinesFormula) {
  struct Case {
    QColor first;
    QColor second;
    double ratio;
  };
  const Case cases[] = {
      {Qt::black, Qt::white, 21.0},
      {Qt::white, Qt::black, 21.0},
      {QColor(119, 119, 119), Qt::white, 4.48},
      {QColor(255, 0, 0), Qt::white, 4.00},
      {QColor(45, 45, 48), QColor(45, 45, 48), 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first.name().toStdString() + " on " + c.second.name().toStdString());
    EXPECT_NEAR(ContrastRatio(c.first, c.second), c.ratio, 0.01);
  }
}

TEST(ReadableColour, AColourThatReadsIsKeptAndOneThatDoesNotMovesJustEnough) {
  const QColor white(Qt::white);
  EXPECT_EQ(readable_colour::On(QColor(0, 0, 200), white), QColor(0, 0, 200));
  for (const QColor& background :
       {QColor(239, 239, 239), QColor(45, 45, 48), QColor(118, 118, 118)}) {
    SCOPED_TRACE(background.name().toStdString());
    const QColor red = readable_colour::On(QColor(255, 0, 0), background);
    EXPECT_GE(ContrastRatio(red, background), 4.5);
    EXPECT_LT(ContrastRatio(red, background), 4.8) << "no further from red than it must be";
  }
}

// The palette a test sets is the application's: put back whatever was there before.
class PaletteTest : public ::testing::Test {
 protected:
  ~PaletteTest() override { QApplication::setPalette(m_before); }

  QPalette m_before = QApplication::palette();
};

struct PaletteCase {
  const char* what;
  QPalette palette;
};

std::vector<PaletteCase> Palettes() {
  QPalette light = QApplication::palette();
  light.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
  QPalette darkGrey = DarkDesktopPalette();
  darkGrey.setColor(QPalette::Base, QColor(70, 70, 70));
  darkGrey.setColor(QPalette::Window, QColor(70, 70, 70));
  // The colours of qt6ct's "darker" scheme, a dark palette Linux desktops hand to Qt programs.
  QPalette darker = DarkDesktopPalette();
  darker.setColor(QPalette::Window, QColor(0x22, 0x20, 0x20));
  darker.setColor(QPalette::Base, QColor(0x3d, 0x3d, 0x3d));
  darker.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 0x80));
  return {{"the platform's own", QApplication::palette()},
          {"light, its placeholder half-transparent black", light},
          {"a dark desktop's", DarkDesktopPalette()},
          {"qt6ct's darker", darker},
          {"dark grey", darkGrey}};
}

// Drawn as the log draws it: the placeholder over the text area's base.
double PlaceholderContrast(const CRunLog& log) {
  const QPalette palette = log.TextArea()->palette();
  const QColor base = palette.color(QPalette::Base);
  return ContrastRatio(Over(palette.color(QPalette::PlaceholderText), base), base);
}

double WarningContrast(const CPassWordDialog& dialog) {
  return ContrastRatio(dialog.Warning()->palette().color(QPalette::Active, QPalette::WindowText),
                       dialog.palette().color(QPalette::Window));
}

// Darker or lighter, but still a red to the eye: its hue and a clear saturation.
bool IsRed(const QColor& colour) {
  const int hue = colour.hsvHue();
  return (hue <= 15 || hue >= 345) && colour.hsvSaturation() >= 100;
}

// Made before the palette is set and after it: a desktop may change its colours while the
// program runs.
TEST_F(PaletteTest, ThePlaceholderAndTheRedWarningReadOnEveryPalette) {
  for (const PaletteCase& c : Palettes()) {
    SCOPED_TRACE(c.what);
    CRunLog logBefore;
    CPassWordDialog dialogBefore("a5c3");
    QApplication::setPalette(c.palette);
    CRunLog logAfter;
    CPassWordDialog dialogAfter("a5c3");
    for (const CRunLog* log : {&logBefore, &logAfter}) {
      EXPECT_GE(PlaceholderContrast(*log), 4.5);
    }
    for (const CPassWordDialog* dialog : {&dialogBefore, &dialogAfter}) {
      EXPECT_GE(WarningContrast(*dialog), 4.5);
      EXPECT_TRUE(
          IsRed(dialog->Warning()->palette().color(QPalette::Active, QPalette::WindowText)));
    }
    QApplication::setPalette(m_before);
  }
}

}  // namespace
