#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "ui/CPassWordDialog.h"
#include "ui/res/ResourceIds.h"

namespace {

using res::IDC_LOCK_PASS40;
using res::IDC_LOCK_PASS43;
using res::IDC_SAME_PASSWORD;
using res::IDC_SKIP_PASSWORD;
using res::IDC_UNLOCK_PASS40;
using res::IDC_UNLOCK_PASS43;

constexpr int kUnlockIds[] = {res::IDC_UNLOCK_PASS40, res::IDC_UNLOCK_PASS41,
                              res::IDC_UNLOCK_PASS42, res::IDC_UNLOCK_PASS43};
constexpr int kLockIds[] = {res::IDC_LOCK_PASS40, res::IDC_LOCK_PASS41, res::IDC_LOCK_PASS42,
                            res::IDC_LOCK_PASS43};
constexpr const char* kDefault = "a5c3";
constexpr int kSectorIds[] = {res::IDC_SECTOR0, res::IDC_SECTOR1, res::IDC_SECTOR2,
                              res::IDC_SECTOR3};

class PassWordDialogTest : public ::testing::Test {
 protected:
  bool LockFieldsEnabled(const CPassWordDialog& dialog) const {
    bool all = true;
    bool any = false;
    for (int id : kLockIds) {
      all = all && dialog.Field(id)->isEnabled();
      any = any || dialog.Field(id)->isEnabled();
    }
    EXPECT_EQ(all, any) << "the four lock fields always move together";
    return all;
  }
  // Runs DoModal; inside it, check() sees the shown dialog and then ends it with OK or Cancel.
  // DoModal fills and shows the dialog before its loop runs the first event.
  int RunModal(CPassWordDialog& dialog, const std::function<void()>& check, bool ok) {
    QTimer::singleShot(0, &dialog, [&] {
      check();
      (ok ? dialog.OkButton() : dialog.CancelButton())->click();
    });
    return dialog.DoModal();
  }
};

// On the box itself: a click beside a short caption would miss the button.
void Click(QCheckBox* box) {
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
}

TEST_F(PassWordDialogTest, Row0510DisablesEveryPasswordControlAndOffersFourSectors) {
  CPassWordDialog dialog(kDefault);
  dialog.m_bEnablePass = 0;
  dialog.m_nSectorCount = 4;
  RunModal(
      dialog,
      [&] {
        for (int id : kUnlockIds) {
          EXPECT_FALSE(dialog.Field(id)->isEnabled()) << id;
        }
        EXPECT_FALSE(LockFieldsEnabled(dialog));
        EXPECT_FALSE(dialog.Box(IDC_SAME_PASSWORD)->isEnabled());
        EXPECT_FALSE(dialog.Box(IDC_SKIP_PASSWORD)->isEnabled());
        EXPECT_FALSE(dialog.Box(res::IDC_SHOW_PASSWORDS)->isEnabled());
        EXPECT_FALSE(dialog.Warning()->isEnabled());
        for (int id : kSectorIds) {
          EXPECT_TRUE(dialog.Box(id)->isEnabled()) << id;
          EXPECT_TRUE(dialog.Box(id)->isChecked()) << id;
        }
      },
      true);
}

TEST_F(PassWordDialogTest, Row0810OffersTwoSectorsAndKeepsTheOthersTicked) {
  CPassWordDialog dialog(kDefault);
  dialog.m_bEnablePass = 1;
  dialog.m_nSectorCount = 2;
  const int result = RunModal(
      dialog,
      [&] {
        EXPECT_TRUE(dialog.Box(res::IDC_SECTOR0)->isEnabled());
        EXPECT_TRUE(dialog.Box(res::IDC_SECTOR1)->isEnabled());
        EXPECT_FALSE(dialog.Box(res::IDC_SECTOR2)->isEnabled());
        EXPECT_FALSE(dialog.Box(res::IDC_SECTOR3)->isEnabled());
        for (int id : kSectorIds) {
          EXPECT_TRUE(dialog.Box(id)->isChecked()) << id;
        }
        for (int id : kUnlockIds) {
          EXPECT_TRUE(dialog.Field(id)->isEnabled()) << id;
        }
        EXPECT_TRUE(LockFieldsEnabled(dialog));
        EXPECT_TRUE(dialog.Box(IDC_SAME_PASSWORD)->isEnabled());
        EXPECT_TRUE(dialog.Box(IDC_SKIP_PASSWORD)->isEnabled());
        EXPECT_TRUE(dialog.Warning()->isEnabled());
      },
      true);
  EXPECT_EQ(result, res::IDOK);
  const PassWordAnswer answer = dialog.Answer();
  EXPECT_EQ(answer.m_bFlagS2, 1);
  EXPECT_EQ(answer.m_bFlagS3, 1);
}

// The lock fields are usable exactly while neither box is ticked, whatever the order of clicks.
TEST_F(PassWordDialogTest, LockFieldsFollowBothCheckBoxes) {
  struct Step {
    int box;
    bool sameTicked;
    bool skipTicked;
    bool lockEnabled;
  };
  const std::vector<std::vector<Step>> table = {
      {{IDC_SAME_PASSWORD, true, false, false}, {IDC_SAME_PASSWORD, false, false, true}},
      {{IDC_SKIP_PASSWORD, false, true, false}, {IDC_SKIP_PASSWORD, false, false, true}},
      {{IDC_SAME_PASSWORD, true, false, false},
       {IDC_SKIP_PASSWORD, true, true, false},
       {IDC_SAME_PASSWORD, false, true, false},
       {IDC_SKIP_PASSWORD, false, false, true}},
      {{IDC_SKIP_PASSWORD, false, true, false},
       {IDC_SAME_PASSWORD, true, true, false},
       {IDC_SKIP_PASSWORD, true, false, false},
       {IDC_SAME_PASSWORD, false, false, true}},
  };
  for (std::size_t row = 0; row < table.size(); ++row) {
    CPassWordDialog dialog(kDefault);
    dialog.m_bEnablePass = 1;
    dialog.m_nSectorCount = 4;
    RunModal(
        dialog,
        [&] {
          for (const Step& step : table[row]) {
            Click(dialog.Box(step.box));
            EXPECT_EQ(dialog.m_bFlagSamePass, step.sameTicked ? 1 : 0) << "row " << row;
            EXPECT_EQ(dialog.m_bSkipSeperatePass, step.skipTicked ? 1 : 0) << "row " << row;
            EXPECT_EQ(LockFieldsEnabled(dialog), step.lockEnabled) << "row " << row;
            for (int id : kUnlockIds) {
              EXPECT_TRUE(dialog.Field(id)->isEnabled()) << "row " << row;
            }
          }
        },
        false);
  }
}

TEST_F(PassWordDialogTest, OkHandsBackWhatTheControlsShow) {
  CPassWordDialog dialog(kDefault);
  dialog.m_bEnablePass = 1;
  dialog.m_nSectorCount = 4;
  const int result = RunModal(
      dialog,
      [&] {
        dialog.Field(IDC_UNLOCK_PASS40)->clear();
        QTest::keyClicks(dialog.Field(IDC_UNLOCK_PASS40), QStringLiteral("12ab"));
        dialog.Field(IDC_LOCK_PASS43)->clear();  // an empty field is accepted as it is
        Click(dialog.Box(res::IDC_SECTOR1));
        Click(dialog.Box(IDC_SKIP_PASSWORD));
      },
      true);
  ASSERT_EQ(result, res::IDOK);
  const PassWordAnswer answer = dialog.Answer();
  EXPECT_EQ(answer.m_strPass0, "12ab");
  EXPECT_EQ(answer.m_strPass1, "a5c3");
  EXPECT_EQ(answer.m_strPass7, "");
  EXPECT_EQ(answer.m_bFlagS0, 1);
  EXPECT_EQ(answer.m_bFlagS1, 0);
  EXPECT_EQ(answer.m_bSkipSeperatePass, 1);
  EXPECT_EQ(answer.m_bFlagSamePass, 0);
}

TEST_F(PassWordDialogTest, CancelReportsCancel) {
  CPassWordDialog dialog(kDefault);
  EXPECT_EQ(RunModal(
                dialog, [] {}, false),
            res::IDCANCEL);
}

TEST_F(PassWordDialogTest, EveryFieldStartsWithTheDefaultItIsGiven) {
  CPassWordDialog dialog("1f2e");
  RunModal(
      dialog,
      [&] {
        for (int id : kUnlockIds) {
          EXPECT_EQ(dialog.Field(id)->text().toStdString(), "1f2e");
        }
        for (int id : kLockIds) {
          EXPECT_EQ(dialog.Field(id)->text().toStdString(), "1f2e");
        }
      },
      false);
}

TEST_F(PassWordDialogTest, PasswordsAreHiddenUntilTheUserAsksToSeeThem) {
  CPassWordDialog dialog(kDefault);
  dialog.m_bEnablePass = 1;
  RunModal(
      dialog,
      [&] {
        for (int id : {IDC_UNLOCK_PASS40, IDC_LOCK_PASS40, IDC_UNLOCK_PASS43}) {
          EXPECT_EQ(dialog.Field(id)->echoMode(), QLineEdit::Password);
        }
        Click(dialog.Box(res::IDC_SHOW_PASSWORDS));
        for (int id : {IDC_UNLOCK_PASS40, IDC_LOCK_PASS40, IDC_UNLOCK_PASS43}) {
          EXPECT_EQ(dialog.Field(id)->echoMode(), QLineEdit::Normal);
        }
        Click(dialog.Box(res::IDC_SHOW_PASSWORDS));
        EXPECT_EQ(dialog.Field(IDC_LOCK_PASS40)->echoMode(), QLineEdit::Password);
      },
      false);
}

TEST_F(PassWordDialogTest, WarningIsRedWhileUsable) {
  CPassWordDialog dialog(kDefault);
  dialog.m_bEnablePass = 1;
  RunModal(
      dialog,
      [&] {
        const QPalette palette = dialog.Warning()->palette();
        EXPECT_EQ(palette.color(QPalette::Active, QPalette::WindowText), QColor(255, 0, 0));
        EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::WindowText), QColor(255, 0, 0));
      },
      false);
}

}  // namespace
