#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QMessageBox>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ModalWatcher.h"
#include "ui/CDialogTemplate.h"
#include "ui/CLockConfirmDialog.h"
#include "ui/CPassWordDialog.h"
#include "ui/ReadableColour.h"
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

  struct Outcome {
    int result = 0;
    int confirmations = 0;
    std::vector<std::string> messages;
    bool openAfterFirstOk = false;
    QWidget* focusAfterFirstOk = nullptr;
  };

  // Runs DoModal: prepare() sets the controls and OK is pressed once; each confirmation is
  // handed to confirm() and each message box answered; a dialog still open is then cancelled.
  Outcome PressOk(CPassWordDialog& dialog, const std::function<void()>& prepare,
                  const std::function<void(CLockConfirmDialog&)>& confirm) {
    Outcome outcome;
    ModalWatcher watcher([&](QWidget* modal) {
      if (auto* asked = qobject_cast<CLockConfirmDialog*>(modal)) {
        ++outcome.confirmations;
        confirm(*asked);
      } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        outcome.messages.push_back(TextOf(*box));
        box->button(QMessageBox::Ok)->click();
      }
    });
    QTimer::singleShot(0, &dialog, [&] {
      prepare();
      dialog.OkButton()->click();
      outcome.openAfterFirstOk = dialog.isVisible();
      outcome.focusAfterFirstOk = dialog.focusWidget();
      if (dialog.isVisible()) {
        dialog.CancelButton()->click();
      }
    });
    outcome.result = dialog.DoModal();
    return outcome;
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
        EXPECT_FALSE(dialog.CoffNote()->isEnabled()) << "greys with its box";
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
        EXPECT_TRUE(dialog.CoffNote()->isEnabled());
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
        // Pure red where it reads, a darker or lighter red where the palette needs it.
        const QPalette palette = dialog.Warning()->palette();
        const QColor red = palette.color(QPalette::Active, QPalette::WindowText);
        EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::WindowText), red);
        EXPECT_TRUE(red.hsvHue() == 0 && red.red() >= 200) << red.name().toStdString();
        EXPECT_GE(readable_colour::ContrastRatio(red, dialog.palette().color(QPalette::Window)),
                  readable_colour::kTextContrast);
      },
      false);
}

// Typed as a new user would: the dialog opens, digits are typed, Tab goes to the next field.
// Every field opens full, so each key would be refused unless entering the field selected it.
TEST_F(PassWordDialogTest, TypingIntoEachFieldReplacesItsDefault) {
  CPassWordDialog dialog(kDefault);
  dialog.m_bEnablePass = 1;
  const int result = RunModal(
      dialog,
      [&] {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        for (int field = 0; field < 8; ++field) {
          QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1234"));
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        // Entering by a click selects the whole text too.
        CHexEdit* clicked = dialog.Field(IDC_LOCK_PASS43);
        QTest::mouseClick(dialog.Field(IDC_UNLOCK_PASS43), Qt::LeftButton);
        QTest::mouseClick(clicked, Qt::LeftButton, Qt::NoModifier,
                          QPoint(4, clicked->height() / 2));
        EXPECT_EQ(clicked->selectedText(), QStringLiteral("1234"));
      },
      true);
  ASSERT_EQ(result, res::IDOK);
  const PassWordAnswer answer = dialog.Answer();
  for (const std::string* text :
       {&answer.m_strPass0, &answer.m_strPass1, &answer.m_strPass2, &answer.m_strPass3,
        &answer.m_strPass4, &answer.m_strPass5, &answer.m_strPass6, &answer.m_strPass7}) {
    EXPECT_EQ(*text, "1234");
  }
}

// A field the run takes a word from may not be left empty: OK names it, leaves the dialog open
// with the field in focus and asks for no confirmation. A field the run does not use is left
// as it is.
TEST_F(PassWordDialogTest, OkRefusesAnEmptyFieldTheRunTakesAWordFrom) {
  struct Row {
    const char* name;
    int enablePass;
    int emptied;
    int box;              // ticked after the field is emptied, 0 for none
    const char* refusal;  // how the message starts; nullptr when OK ends the dialog
  };
  const std::vector<Row> table = {
      {"an unlock field", 1, res::IDC_UNLOCK_PASS41, 0, "The unlock password 41H is empty."},
      {"a lock field", 1, res::IDC_LOCK_PASS42, 0, "The lock password 42H is empty."},
      {"an unlock field, no lock written", 1, IDC_UNLOCK_PASS40, IDC_SKIP_PASSWORD,
       "The unlock password 40H is empty."},
      {"a lock field, locked with the unlock words", 1, res::IDC_LOCK_PASS42, IDC_SAME_PASSWORD,
       nullptr},
      {"a lock field, no lock written", 1, res::IDC_LOCK_PASS42, IDC_SKIP_PASSWORD, nullptr},
      {"a device without passwords", 0, IDC_UNLOCK_PASS40, 0, nullptr},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    CPassWordDialog dialog(kDefault);
    dialog.m_bEnablePass = row.enablePass;
    const Outcome outcome = PressOk(
        dialog,
        [&] {
          dialog.Field(row.emptied)->clear();
          if (row.box != 0) {
            Click(dialog.Box(row.box));
          }
        },
        [](CLockConfirmDialog& confirm) { confirm.CancelButton()->click(); });
    EXPECT_EQ(outcome.confirmations, 0);
    if (row.refusal == nullptr) {
      EXPECT_TRUE(outcome.messages.empty());
      EXPECT_EQ(outcome.result, res::IDOK);
      continue;
    }
    EXPECT_TRUE(outcome.openAfterFirstOk);
    EXPECT_EQ(outcome.result, res::IDCANCEL);
    ASSERT_EQ(outcome.messages.size(), 1u);
    EXPECT_EQ(outcome.messages[0].rfind(row.refusal, 0), 0u) << outcome.messages[0];
    EXPECT_NE(outcome.messages[0].find("Nothing has been sent to the device."), std::string::npos)
        << outcome.messages[0];
    EXPECT_EQ(outcome.focusAfterFirstOk, dialog.Field(row.emptied));
  }
}

// With "Use Same..." the greyed lock fields show what OK will lock with: the unlock words,
// hidden as every field is, following them as they are typed. Unticking gives the lock fields
// their own words back.
TEST_F(PassWordDialogTest, UseSameShowsTheUnlockWordsInTheGreyedLockFields) {
  CPassWordDialog dialog(kDefault);
  dialog.m_bEnablePass = 1;
  const std::array<QString, 4> unlock = {QStringLiteral("1111"), QStringLiteral("2222"),
                                         QStringLiteral("3333"), QStringLiteral("4444")};
  const int result = RunModal(
      dialog,
      [&] {
        for (std::size_t i = 0; i < unlock.size(); ++i) {
          dialog.Field(kUnlockIds[i])->setText(unlock[i]);
        }
        dialog.Field(IDC_LOCK_PASS40)->setText(QStringLiteral("9999"));
        Click(dialog.Box(IDC_SAME_PASSWORD));
        EXPECT_FALSE(LockFieldsEnabled(dialog));
        for (std::size_t i = 0; i < unlock.size(); ++i) {
          EXPECT_EQ(dialog.Field(kLockIds[i])->text(), unlock[i]) << i;
          EXPECT_EQ(dialog.Field(kLockIds[i])->echoMode(), QLineEdit::Password) << i;
        }
        CHexEdit* typed = dialog.Field(res::IDC_UNLOCK_PASS42);
        typed->clear();
        QTest::keyClicks(typed, QStringLiteral("abcd"));
        EXPECT_EQ(dialog.Field(res::IDC_LOCK_PASS42)->text(), QStringLiteral("abcd"));

        Click(dialog.Box(IDC_SAME_PASSWORD));
        EXPECT_EQ(dialog.Field(IDC_LOCK_PASS40)->text(), QStringLiteral("9999"));
        EXPECT_EQ(dialog.Field(res::IDC_LOCK_PASS42)->text(), QString::fromLatin1(kDefault));
        Click(dialog.Box(IDC_SAME_PASSWORD));
        EXPECT_EQ(dialog.Field(IDC_LOCK_PASS40)->text(), QStringLiteral("1111"));
        EXPECT_EQ(dialog.Field(res::IDC_LOCK_PASS42)->text(), QStringLiteral("abcd"));
      },
      true);
  ASSERT_EQ(result, res::IDOK);
  const PassWordAnswer answer = dialog.Answer();
  EXPECT_EQ(answer.m_bFlagSamePass, 1);
  EXPECT_EQ(answer.m_strPass2, "abcd");
  EXPECT_EQ(answer.lockOrigin, PasswordOrigin::Typed);
}

// Under the fields the dialog says what OK will lock the device with, as the controls stand
// now; where OK is taken, the answer names the same source (which the run's plan shows).
TEST_F(PassWordDialogTest, TheLockNoteSaysWhatOkWillLockWith) {
  const auto setAll = [](CPassWordDialog& dialog, const int(&ids)[4], const char* text) {
    for (int id : ids) {
      dialog.Field(id)->setText(QString::fromLatin1(text));
    }
  };
  const char* const byDefault = "OK locks with the \"Default Password\" setting.";
  struct Row {
    const char* name;
    int enablePass;
    std::function<void(CPassWordDialog&)> set;
    const char* note;
    std::optional<PasswordOrigin> origin;  // after OK; none where OK is not taken
  };
  const std::vector<Row> table = {
      {"as filled in", 1, [](CPassWordDialog&) {}, byDefault, PasswordOrigin::DefaultSetting},
      {"the default's word spelled otherwise", 1,
       [&](CPassWordDialog& dialog) { setAll(dialog, kLockIds, "A5C3"); }, byDefault,
       PasswordOrigin::DefaultSetting},
      {"one lock word typed", 1,
       [](CPassWordDialog& dialog) {
         dialog.Field(res::IDC_LOCK_PASS41)->setText(QStringLiteral("77"));
       },
       "OK locks with the lock passwords typed above.", std::nullopt},
      {"same, unlock words typed", 1,
       [&](CPassWordDialog& dialog) {
         setAll(dialog, kUnlockIds, "1234");
         Click(dialog.Box(IDC_SAME_PASSWORD));
       },
       "OK locks with the unlock passwords.", PasswordOrigin::Typed},
      {"same, unlock words as filled in", 1,
       [](CPassWordDialog& dialog) { Click(dialog.Box(IDC_SAME_PASSWORD)); }, byDefault,
       PasswordOrigin::DefaultSetting},
      {"skip", 1, [](CPassWordDialog& dialog) { Click(dialog.Box(IDC_SKIP_PASSWORD)); },
       "OK writes no lock passwords.", std::nullopt},
      {"a lock field emptied", 1,
       [](CPassWordDialog& dialog) { dialog.Field(IDC_LOCK_PASS43)->clear(); },
       "OK is refused: the lock password 43H is empty.", std::nullopt},
      {"an unlock field emptied, skip", 1,
       [](CPassWordDialog& dialog) {
         Click(dialog.Box(IDC_SKIP_PASSWORD));
         dialog.Field(IDC_UNLOCK_PASS43)->clear();
       },
       "OK is refused: the unlock password 43H is empty.", std::nullopt},
      {"no code security", 0, [](CPassWordDialog&) {},
       "OK writes no lock passwords: this device has no code security.", std::nullopt},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    CPassWordDialog dialog(kDefault);
    dialog.m_bEnablePass = row.enablePass;
    const int result = RunModal(
        dialog,
        [&] {
          row.set(dialog);
          EXPECT_EQ(dialog.LockNote()->text().toStdString(), row.note);
          EXPECT_EQ(dialog.LockNote()->isEnabled(), row.enablePass == 1);
          EXPECT_EQ(dialog.EmptyNote()->text().toStdString(),
                    "An empty password field is refused: it is never taken as 0000 or as the "
                    "default.");
        },
        row.origin.has_value());
    if (row.origin) {
      ASSERT_EQ(result, res::IDOK);
      EXPECT_EQ(dialog.Answer().lockOrigin, *row.origin);
    }
  }
}

// Lock words that differ from the unlock words are asked for a second time; the dialog ends only
// when both agree, and a mismatch says so and leaves the dialog open.
class LockConfirmationTest : public PassWordDialogTest {
 protected:
  // Sets the lock fields, presses OK, answers the confirmation with `again` (or cancels it when
  // empty), and then, if the dialog is still open, ends it with Cancel.
  Outcome Run(CPassWordDialog& dialog, const QString& lock, const QString& again,
              const std::function<void()>& prepare = {}) {
    const auto setLock = [&] {
      if (prepare) {
        prepare();
      }
      for (int id : kLockIds) {
        dialog.Field(id)->setText(lock);
      }
    };
    return PressOk(dialog, setLock, [&](CLockConfirmDialog& confirm) {
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(confirm.Field(i)->text(), QString()) << "starts empty";
        EXPECT_EQ(confirm.Field(i)->echoMode(), QLineEdit::Password);
        confirm.Field(i)->setText(again);
      }
      (again.isEmpty() ? confirm.CancelButton() : confirm.OkButton())->click();
    });
  }
};

TEST_F(LockConfirmationTest, NewLockWordsTypedAgainAlikeEndTheDialog) {
  CPassWordDialog dialog(kDefault);
  dialog.m_bEnablePass = 1;
  const Outcome outcome = Run(dialog, QStringLiteral("1234"), QStringLiteral("1234"));
  EXPECT_EQ(outcome.confirmations, 1);
  EXPECT_TRUE(outcome.messages.empty());
  ASSERT_EQ(outcome.result, res::IDOK);
  EXPECT_EQ(dialog.Answer().m_strPass4, "1234");
  EXPECT_EQ(dialog.Answer().m_strPass0, kDefault);
}

TEST_F(LockConfirmationTest, AMismatchOrACancelReturnsToTheDialog) {
  struct Row {
    const char* again;
    std::size_t messages;
  };
  for (const Row& row : {Row{"1243", 1}, Row{"", 0}}) {
    CPassWordDialog dialog(kDefault);
    dialog.m_bEnablePass = 1;
    const Outcome outcome = Run(dialog, QStringLiteral("1234"), QString::fromLatin1(row.again));
    EXPECT_EQ(outcome.confirmations, 1) << row.again;
    EXPECT_TRUE(outcome.openAfterFirstOk) << row.again;
    EXPECT_EQ(outcome.result, res::IDCANCEL) << row.again;
    ASSERT_EQ(outcome.messages.size(), row.messages) << row.again;
    if (row.messages == 1) {
      EXPECT_NE(outcome.messages[0].find("do not match"), std::string::npos);
    }
  }
}

// Compared as the words they stand for: "A5C3" and "a5c3" lock with the same word.
TEST_F(LockConfirmationTest, NoConfirmationWhenNothingNewIsLocked) {
  struct Row {
    const char* name;
    int enablePass;
    int box;  // ticked before OK, 0 for none
    const char* lock;
  };
  const std::vector<Row> table = {
      {"same words", 1, 0, "A5C3"},
      {"use same ticked", 1, IDC_SAME_PASSWORD, "1234"},
      {"skip ticked", 1, IDC_SKIP_PASSWORD, "1234"},
      {"no password controls", 0, 0, "1234"},
  };
  for (const Row& row : table) {
    CPassWordDialog dialog(kDefault);
    dialog.m_bEnablePass = row.enablePass;
    const Outcome outcome = Run(dialog, QString::fromLatin1(row.lock), QStringLiteral("ffff"), [&] {
      if (row.box != 0) {
        Click(dialog.Box(row.box));
      }
    });
    EXPECT_EQ(outcome.confirmations, 0) << row.name;
    EXPECT_EQ(outcome.result, res::IDOK) << row.name;
  }
}

// An empty field typed again would match a lock word of 0, and lock with a word nobody typed
// twice: the confirmation refuses it, names it and stays open.
TEST_F(LockConfirmationTest, TheConfirmationRefusesAnEmptyFieldInsteadOfMatchingIt) {
  CPassWordDialog dialog(kDefault);
  dialog.m_bEnablePass = 1;
  bool typed = false;
  bool openAfterRefusal = false;
  const Outcome outcome = PressOk(
      dialog,
      [&] {
        for (int id : kLockIds) {
          dialog.Field(id)->setText(QStringLiteral("0"));
        }
      },
      [&](CLockConfirmDialog& confirm) {
        if (typed) {
          openAfterRefusal = confirm.isVisible();
          confirm.CancelButton()->click();
          return;
        }
        typed = true;
        for (int i : {0, 2, 3}) {
          confirm.Field(i)->setText(QStringLiteral("0"));
        }
        // From the event loop: the refusal's message must be seen by a later look.
        QTimer::singleShot(0, &confirm, [&confirm] { confirm.OkButton()->click(); });
      });
  EXPECT_TRUE(openAfterRefusal);
  EXPECT_EQ(outcome.result, res::IDCANCEL);
  ASSERT_EQ(outcome.messages.size(), 1u);
  EXPECT_EQ(outcome.messages[0].rfind("The lock password 41H typed again is empty.", 0), 0u)
      << outcome.messages[0];
}

// The width a field needs for four digits (or four dots) and the caret, with its frame.
int FieldWidthNeeded(const CHexEdit& field) {
  const QFontMetrics metrics(field.font());
  const int dots = 4 * metrics.horizontalAdvance(
                           QChar(field.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter)));
  const int digits = metrics.horizontalAdvance(QStringLiteral("DDDD"));
  const int caret = field.style()->pixelMetric(QStyle::PM_TextCursorWidth) + 1;
  const int kLineEditMargin = 2;  // QLineEdit's own, each side
  QStyleOptionFrame option;
  option.initFrom(&field);
  option.lineWidth = field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field);
  const QSize contents(std::max(dots, digits) + caret + 2 * kLineEditMargin, metrics.height());
  return field.style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, &field).width();
}

// In the dialog's own font: labels whole and level with their fields, fields wide enough, the
// warning without a lone word and clear of the buttons, in the template's width; taller only by
// what the warning's lines need in a face with more leading than the units allow for.
TEST_F(PassWordDialogTest, LayoutFitsItsTextsWithinTheTemplateSize) {
  CPassWordDialog dialog(kDefault);
  dialog.m_bEnablePass = 1;
  QDialog reference;
  const CDialogTemplate units(reference, QString(), 354, 231);
  const QSize templateSize = units.Pixels(QRect(0, 0, 354, 231)).size();
  EXPECT_EQ(dialog.width(), templateSize.width());
  EXPECT_GE(dialog.height(), templateSize.height());
  EXPECT_LE(dialog.OkButton()->geometry().bottom(), dialog.height());

  for (int id : {IDC_UNLOCK_PASS40, IDC_UNLOCK_PASS43, IDC_LOCK_PASS40, IDC_LOCK_PASS43}) {
    CHexEdit* field = dialog.Field(id);
    EXPECT_GE(field->width(), FieldWidthNeeded(*field)) << id;
    QRect group;
    for (QGroupBox* box : dialog.findChildren<QGroupBox*>()) {
      group = box->geometry().contains(field->geometry()) ? box->geometry() : group;
    }
    int labelsOnRow = 0;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
      if (label->geometry().top() != field->geometry().top() ||
          !group.contains(label->geometry())) {
        continue;
      }
      ++labelsOnRow;
      EXPECT_EQ(label->height(), field->height()) << label->text().toStdString();
      EXPECT_TRUE(label->alignment() & Qt::AlignVCenter) << label->text().toStdString();
      EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
          << label->text().toStdString();
      EXPECT_LE(label->geometry().right(), field->geometry().left());
    }
    EXPECT_EQ(labelsOnRow, 2) << "its name and 0x";
  }

  QLabel* warning = dialog.Warning();
  const QStringList lines = warning->text().split(QLatin1Char('\n'));
  for (const QString& line : lines) {
    EXPECT_LE(warning->fontMetrics().horizontalAdvance(line), warning->width())
        << line.toStdString();
    EXPECT_GE(line.split(QLatin1Char(' '), Qt::SkipEmptyParts).size(), 2) << line.toStdString();
  }
  EXPECT_EQ(lines.join(QLatin1Char(' ')).simplified().toStdString(),
            "Warning: Remember the exact password used for locking the KORVAN-VX7x-R Devices. If "
            "this password is lost it is not possible to reprogram the flash memory.");
  EXPECT_LE(lines.size() * warning->fontMetrics().lineSpacing(), warning->height());
  EXPECT_LT(warning->geometry().bottom(), dialog.OkButton()->geometry().top());
  EXPECT_LT(dialog.CoffNote()->geometry().bottom(), warning->geometry().top());
  EXPECT_LE(dialog.CoffNote()->geometry().right(), dialog.width());
}

// The two notes take one line each, under the check boxes and above the warning, at their
// longest text.
TEST_F(PassWordDialogTest, TheNotesFitBetweenTheCheckBoxesAndTheWarning) {
  CPassWordDialog dialog(kDefault);
  dialog.m_bEnablePass = 0;  // the longest note about the lock
  RunModal(
      dialog,
      [&] {
        for (QLabel* note : {dialog.LockNote(), dialog.EmptyNote()}) {
          const std::string text = note->text().toStdString();
          EXPECT_LE(note->fontMetrics().horizontalAdvance(note->text()),
                    note->contentsRect().width())
              << text;
          EXPECT_LE(note->fontMetrics().lineSpacing(), note->height()) << text;
          EXPECT_LE(note->geometry().right(), dialog.width()) << text;
        }
        const QRect lockNote = dialog.LockNote()->geometry();
        for (QWidget* above : {static_cast<QWidget*>(dialog.Box(IDC_SAME_PASSWORD)),
                               static_cast<QWidget*>(dialog.Box(res::IDC_SHOW_PASSWORDS)),
                               static_cast<QWidget*>(dialog.CoffNote())}) {
          EXPECT_LT(above->geometry().bottom(), lockNote.top());
        }
        EXPECT_LT(lockNote.bottom(), dialog.EmptyNote()->geometry().top());
        EXPECT_LT(dialog.EmptyNote()->geometry().bottom(), dialog.Warning()->geometry().top());
      },
      false);
}

}  // namespace
