/*
 * Starts the whole application inside the test process and checks what the user meets first: the
 * opening window, the About box, the run log and the command line. A test builds a CKestrinApp,
 * calls InitInstance and then works on the window that MainFrame returns. A modal box would hold
 * up the test, so a ModalWatcher is set up before the step that opens one; its callback reads the
 * box and closes it.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMessageBox>

#include "KestrinVersion.h"
#include "ModalWatcher.h"
#include "TempSettings.h"
#include "ui/CAboutDlg.h"
#include "ui/CKestrinApp.h"
#include "ui/CKestrinView.h"
#include "ui/CMainFrame.h"
#include "ui/res/ResourceIds.h"

namespace {

class KestrinAppTest : public ::testing::Test {
 protected:
  // Belongs to the fixture, so it exists before the application a test creates and is still there
  // when that application is destroyed.
  TempSettings m_temp;
};

TEST_F(KestrinAppTest, StartsWithAnUntitledDocumentInABlankWindow) {
  CKestrinApp app;
  ASSERT_TRUE(app.InitInstance());
  CMainFrame* frame = app.MainFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(frame->windowTitle(), QStringLiteral("Untitled - Kestrin"));
  EXPECT_NE(dynamic_cast<CKestrinView*>(frame->centralWidget()), nullptr);
  EXPECT_FALSE(frame->windowIcon().isNull());
  EXPECT_FALSE(frame->Action(res::ID_PROGRAM_FLASH)->isEnabled());
}

TEST_F(KestrinAppTest, AboutShowsTheVersionAndTheDevices) {
  CKestrinApp app;
  ASSERT_TRUE(app.InitInstance());
  QString caption;
  QStringList texts;
  // Copies the texts while the dialog is alive; the checks come after trigger() has returned.
  ModalWatcher watcher([&](QWidget* modal) {
    if (auto* about = dynamic_cast<CAboutDlg*>(modal)) {
      caption = about->windowTitle();
      for (const QLabel* label : about->findChildren<QLabel*>()) {
        texts << label->text();
      }
      about->OkButton()->click();
    }
  });
  app.MainFrame()->Action(res::ID_APP_ABOUT)->trigger();
  EXPECT_EQ(caption, QStringLiteral("About Velmaran"));
  ASSERT_EQ(texts.size(), 2);
  EXPECT_EQ(texts[0], QStringLiteral("Velmaran Host Version ") + QLatin1String(kestrin::kVersion));
  // The comma in the first name matters: without it, "KORVAN-VX7x(R)" alone would satisfy the
  // search for "KORVAN-VX7x".
  for (const char* device : {"KORVAN-VX7x,", "KORVAN-VX7x(R)", "KORVAN-VX7E"}) {
    EXPECT_TRUE(texts[1].contains(QLatin1String(device))) << device;
  }
}

// The message is kept after its box is gone.
TEST_F(KestrinAppTest, MessagesShownByTheProgramAreKeptInTheRunLog) {
  CKestrinApp app;
  ASSERT_TRUE(app.InitInstance());
  ModalWatcher watcher([&](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      box->button(QMessageBox::Ok)->click();
    }
  });
  app.MainFrame()->Action(res::ID_VIEW_RECEIVED_CHARACTERS)->trigger();
  // Only the end of the log is compared, so whatever stands before the level and the message does
  // not matter.
  EXPECT_TRUE(app.MainFrame()->RunPanel().Log().Text().endsWith(
      QStringLiteral("info     No chars in RX buffer")))
      << app.MainFrame()->RunPanel().Log().Text().toStdString();
}

// A job that cannot run is said and leaves the window open as it was; an option the program
// does not know ends it after saying so.
TEST_F(KestrinAppTest, TheCommandLineOpensAJobOrSaysWhatItDoesNotUnderstand) {
  QStringList shown;
  ModalWatcher watcher([&](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      shown << box->text();
      box->button(QMessageBox::Ok)->click();
    }
  });
  const QString missing = m_temp.Path() + QStringLiteral("/no-such-job.json");
  {
    // The inner scope destroys this application before the second one is built.
    CKestrinApp app;
    ASSERT_TRUE(app.InitInstance({QStringLiteral("kestrin"), QStringLiteral("--job"), missing}));
    EXPECT_EQ(app.MainFrame()->Station(), nullptr);
    EXPECT_TRUE(app.MainFrame()->Action(res::ID_PROGRAM_FLASH)->isVisible());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(missing)) << shown[0].toStdString();
  }
  shown.clear();
  CKestrinApp app;
  // One letter more than the option that is known, so a mere prefix match is not enough. The usage
  // text writes JOB in capitals, so it cannot satisfy the search for "jobs" below.
  EXPECT_FALSE(app.InitInstance({QStringLiteral("kestrin"), QStringLiteral("--jobs"), missing}));
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0].contains(QStringLiteral("jobs"))) << shown[0].toStdString();
  EXPECT_TRUE(shown[0].contains(QStringLiteral("Usage: kestrin [--job JOB]")));
}

}  // namespace
