/*
 * Checks the progress dialog from its owner's side: the owner fills m_szStatus and m_nDone, calls
 * UpdateProgress() and reads how DoModal() ended. RunModal() queues a callback that does this
 * during a showing, because UpdateProgress() has no effect and returns 0 outside one. Each test
 * keeps a single dialog object, and those that show it again also see what one showing leaves to
 * the next.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ui/CProgressDialog.h"
#include "ui/res/ResourceIds.h"

namespace {

// Runs DoModal; inside it, during() sees the shown dialog and must end it.
int RunModal(CProgressDialog& dialog, const std::function<void()>& during) {
  QTimer::singleShot(0, &dialog, during);
  return dialog.DoModal();
}

TEST(ProgressDialogTest, UpdateShowsStatusBarPercentAndButtonLabel) {
  struct Row {
    int percent;
    const char* percentText;
    const char* button;
  };
  // The label turns at 100 exactly: 99 still offers Cancel.
  const std::vector<Row> table = {
      {0, "0%", "Cancel"}, {42, "42%", "Cancel"}, {99, "99%", "Cancel"}, {100, "100%", "Close"}};
  CProgressDialog dialog;
  RunModal(dialog, [&] {
    // Stands in the status line until an update brings a text.
    EXPECT_EQ(dialog.StatusText()->text(), QStringLiteral("Error ! Title String Not Set !"));
    EXPECT_EQ(dialog.CancelCloseButton()->text(), QStringLiteral("Cancel"));
    for (const Row& row : table) {
      // Writing the buffer alone does not change the label; the UpdateProgress() call carries it
      // over and returns 1 while the dialog is shown.
      std::strcpy(dialog.m_szStatus, "Programming block");
      EXPECT_EQ(dialog.UpdateProgress(row.percent), 1);
      EXPECT_EQ(dialog.ProgressBar()->value(), row.percent);
      EXPECT_EQ(dialog.PercentText()->text().toStdString(), row.percentText);
      EXPECT_EQ(dialog.CancelCloseButton()->text().toStdString(), row.button);
      EXPECT_EQ(dialog.StatusText()->text(), QStringLiteral("Programming block"));
    }
    dialog.reject();
  });
}

TEST(ProgressDialogTest, TheButtonCancelsUnlessTheRunIsDone) {
  struct Row {
    int done;
    int percent;
    int result;
  };
  // A click on Close before the owner has set the done flag is a cancel.
  const std::vector<Row> table = {
      {0, 10, res::IDCANCEL}, {0, 100, res::IDCANCEL}, {1, 100, res::IDOK}};
  CProgressDialog dialog;
  for (const Row& row : table) {
    // The rows share one dialog, so the flag is cleared before each showing and a row does not
    // depend on the one before it.
    dialog.m_nDone = 0;
    const int result = RunModal(dialog, [&] {
      dialog.UpdateProgress(row.percent);
      dialog.m_nDone = row.done;
      QTest::mouseClick(dialog.CancelCloseButton(), Qt::LeftButton);
    });
    EXPECT_EQ(result, row.result) << "done " << row.done << " percent " << row.percent;
  }
}

TEST(ProgressDialogTest, EscapeAndTheCloseBoxCancel) {
  CProgressDialog dialog;
  dialog.m_nDone = 0;
  EXPECT_EQ(RunModal(dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); }), res::IDCANCEL);
  dialog.m_nDone = 1;  // even then: only the owner ends a run with OK
  EXPECT_EQ(RunModal(dialog, [&] { dialog.close(); }), res::IDCANCEL);
}

TEST(ProgressDialogTest, UpdateOutsideAShowingChangesNothing) {
  CProgressDialog dialog;
  std::strcpy(dialog.m_szStatus, "late");
  EXPECT_EQ(dialog.UpdateProgress(50), 0);
  // Nothing is updated during this showing, so both refused calls, before and after it, must leave
  // the label and the bar untouched.
  RunModal(dialog, [&] { dialog.accept(); });
  EXPECT_EQ(dialog.UpdateProgress(70), 0);
  EXPECT_NE(dialog.StatusText()->text(), QStringLiteral("late"));
  EXPECT_NE(dialog.ProgressBar()->value(), 70);
}

TEST(ProgressDialogTest, EachShowingStartsAfresh) {
  CProgressDialog dialog;
  RunModal(dialog, [&] {
    std::strcpy(dialog.m_szStatus, "first run");
    dialog.UpdateProgress(100);
    dialog.accept();
  });
  RunModal(dialog, [&] {
    EXPECT_EQ(dialog.StatusText()->text(), QStringLiteral("Error ! Title String Not Set !"));
    EXPECT_EQ(dialog.PercentText()->text(), QString());
    EXPECT_EQ(dialog.CancelCloseButton()->text(), QStringLiteral("Cancel"));
    // QProgressBar counts a value below its minimum as reset, which is -1 for a range that starts
    // at 0.
    EXPECT_LT(dialog.ProgressBar()->value(), dialog.ProgressBar()->minimum());  // empty
    // Going from 100 in the first run down to 3 shows that the old value does not hold the bar up.
    dialog.UpdateProgress(3);
    EXPECT_EQ(dialog.ProgressBar()->value(), 3);
    dialog.reject();
  });
}

}  // namespace
