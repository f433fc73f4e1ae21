/*
 * Tests the prompts through real modal windows. A modal call does not return until its window
 * closes, so each test first sets up a watcher whose callback inspects the window and presses a
 * button, and only then makes the call. What the callback noted, or the answer that came back, is
 * checked afterwards.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QThread>
#include <thread>
#include <vector>

#include "ModalWatcher.h"
#include "ui/CGuiPrompts.h"
#include "ui/CPassWordDialog.h"
#include "ui/res/ResourceIds.h"

namespace {

struct Seen {
  std::string title;
  std::string text;
  std::string detail;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  bool onWindowThread = false;
};

// Answers every message box with OK after noting what it showed.
class BoxAnswerer {
 public:
  BoxAnswerer()
      : m_watcher([this](QWidget* modal) {
          auto* box = qobject_cast<QMessageBox*>(modal);
          if (box == nullptr) {
            return;
          }
          // Noted before the click, which ends the box.
          m_seen.push_back({box->windowTitle().toStdString(), TextOf(*box),
                            box->detailedText().toStdString(), box->icon(),
                            box->thread() == QApplication::instance()->thread()});
          box->button(QMessageBox::Ok)->click();
        }) {}
  std::vector<Seen> m_seen;

 private:
  // Declared after m_seen, so it is built later and destroyed first: its callback never meets a
  // list that is not there.
  ModalWatcher m_watcher;
};

class GuiPromptsTest : public ::testing::Test {
 protected:
  CGuiPrompts m_prompts;
};

TEST_F(GuiPromptsTest, MessagesShowExactlyWithTitleIconAndDetail) {
  struct Row {
    MessageKind kind;
    QMessageBox::Icon icon;
    std::string text;
    std::string detail;
  };
  // The texts hold trailing blanks, tabs, line breaks and markup on purpose: they must come
  // through unchanged, with <b> shown as typed and not as bold.
  const std::vector<Row> table = {
      {MessageKind::Information, QMessageBox::Information,
       "Programming completed succesfully !\n Terminating programmer. \n\t\t\t\t\t\t\t", ""},
      {MessageKind::Warning, QMessageBox::Warning, "Failed to open COM1",
       "/dev/ttyS0: No such file or directory"},
      {MessageKind::Error, QMessageBox::Critical, "<b>not bold</b> & more  ", ""},
  };
  BoxAnswerer answerer;
  for (const Row& row : table) {
    m_prompts.Message(row.text, row.kind, row.detail);
  }
  // An assertion, because the loop below indexes m_seen by the table's rows and would run past its
  // end if a box had been missed.
  ASSERT_EQ(answerer.m_seen.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(answerer.m_seen[i].title, "Kestrin");
    EXPECT_EQ(answerer.m_seen[i].text, table[i].text);
    EXPECT_EQ(answerer.m_seen[i].icon, table[i].icon);
    EXPECT_EQ(answerer.m_seen[i].detail, table[i].detail);
  }
}

// The port's worker may report a problem while the window thread is busy joining it (closing
// the port ends the worker): the call must not wait for the user, and the box must still appear,
// on the window thread.
TEST_F(GuiPromptsTest, AMessageFromAnotherThreadReturnsAtOnceAndShowsOnTheWindowThread) {
  // Needs no lock: the callback fills it on the window thread, which is also the one that reads it
  // here.
  std::vector<std::string> texts;
  ModalWatcher watcher([&](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      texts.push_back(TextOf(*box));
      EXPECT_EQ(QThread::currentThread(), QApplication::instance()->thread());
      box->button(QMessageBox::Ok)->click();
    }
  });
  std::thread worker(
      [&] { m_prompts.Message("There was a communications error.", MessageKind::Warning, ""); });
  worker.join();  // with no events processed meanwhile: a waiting call would never return
  // The box can appear only now, when this thread handles events again after the join.
  ASSERT_TRUE(WaitUntil([&] { return !texts.empty(); }));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "There was a communications error.");
}

TEST_F(GuiPromptsTest, SectorsAndPasswordsComeFromTheDialog) {
  ModalWatcher watcher([&](QWidget* modal) {
    if (auto* dialog = qobject_cast<CPassWordDialog*>(modal)) {
      // The checks sit inside the callback because the dialog is open only while the call below is
      // running.
      EXPECT_EQ(dialog->m_bEnablePass, 1);
      EXPECT_FALSE(dialog->Box(res::IDC_SECTOR2)->isEnabled());
      // Unlock and lock alike, so that OK asks for no confirmation.
      dialog->Field(res::IDC_UNLOCK_PASS41)->setText(QStringLiteral("0042"));
      dialog->Field(res::IDC_LOCK_PASS41)->setText(QStringLiteral("0042"));
      dialog->OkButton()->click();
    }
  });
  const std::optional<PassWordAnswer> answer =
      m_prompts.AskSectorsAndPasswords(PassWordRequest{1, 2, "b00b"});
  ASSERT_TRUE(answer.has_value());
  // The two typed fields come back as different members, unlock as m_strPass1 and lock as
  // m_strPass5, while m_strPass0 returns the text given in the request, which the test never
  // typed.
  EXPECT_EQ(answer->m_strPass1, "0042");
  EXPECT_EQ(answer->m_strPass5, "0042");
  EXPECT_EQ(answer->m_strPass0, "b00b");
}

TEST_F(GuiPromptsTest, CancelledDialogAnswersNothing) {
  ModalWatcher watcher([&](QWidget* modal) {
    if (auto* dialog = qobject_cast<CPassWordDialog*>(modal)) {
      dialog->CancelButton()->click();
    }
  });
  // Cancel has to give no answer at all, so that a caller can tell it from a dialog accepted with
  // its fields unchanged.
  EXPECT_FALSE(m_prompts.AskSectorsAndPasswords(PassWordRequest{0, 4}).has_value());
}

}  // namespace
