/*
 * Checks the run log by feeding it entries and comparing the text it shows, saves and clears.
 * Lines() cuts that text into rows for the layout test, while the save tests set m_chooseSaveFile,
 * so that a click on the save button goes to a path picked by the test. ModalWatcher answers the
 * message box a failed save raises, which would otherwise wait for a user.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "ModalWatcher.h"
#include "ui/CRunLog.h"

namespace {

// Empty parts are kept, so a blank row in the log would count and an empty log gives one empty
// row.
QStringList Lines(const CRunLog& log) {
  return log.Text().split(QLatin1Char('\n'));
}

// Each entry: the time, the kind, the words; a message's further lines under its first.
TEST(RunLogTest, EntriesAreTimeStampedAndKeepTheWordsOfEachLine) {
  CRunLog log;
  log.AddStatus("Initializing device");
  log.AddMessage("Clear Algorithm failed to clear flash ! \t\t\t\nError code 0x0085",
                 MessageKind::Error);
  // Three pieces but two rows: blanks around each piece are trimmed, and the last piece, only
  // tabs, disappears.
  log.AddMessage("Programming completed succesfully !\n Terminating programmer. \n\t\t\t\t\t\t\t",
                 MessageKind::Information);
  log.AddNote("Run cancelled");
  const QStringList lines = Lines(log);
  const QStringList expected = {
      QStringLiteral("status   Initializing device"),
      QStringLiteral("error    Clear Algorithm failed to clear flash !"),
      QStringLiteral("         Error code 0x0085"),
      QStringLiteral("info     Programming completed succesfully !"),
      QStringLiteral("         Terminating programmer."),
      QStringLiteral("----     Run cancelled"),
  };
  // Has to stop the test on a mismatch, because the loop below indexes both lists by the same i.
  ASSERT_EQ(lines.size(), expected.size()) << log.Text().toStdString();
  // Eight characters of time and two blanks make the 10 that mid(10) cuts off.
  const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d  "));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const bool continuation = expected[i].startsWith(QLatin1Char(' '));
    if (continuation) {
      // A further line has 10 blanks in place of the time and 9 in place of the kind, so its words
      // start at column 19, under those of the first line.
      EXPECT_EQ(lines[i], QString(10, QLatin1Char(' ')) + expected[i]);
    } else {
      EXPECT_TRUE(time.match(lines[i]).hasMatch()) << lines[i].toStdString();
      EXPECT_EQ(lines[i].mid(10), expected[i]);
    }
  }
}

// Saved as the platform's text: on Windows each line ends in CR LF, as Notepad and the other
// tools a Windows user reads a log with expect.
TEST(RunLogTest, SaveWritesTheLogAsTextAndClearEmptiesIt) {
  QTemporaryDir dir;
  CRunLog log;
  log.AddStatus("Identifying device");
  log.AddMessage("Programming completed succesfully !\n Terminating programmer.",
                 MessageKind::Information);
  const std::string path = dir.filePath(QStringLiteral("run.txt")).toStdString();
  std::string suggested;
  log.m_chooseSaveFile = [&](const std::string& name) {
    suggested = name;
    return std::optional<std::string>(path);
  };
  log.SaveButton()->click();
  EXPECT_NE(suggested.find("kestrin-log-"), std::string::npos) << suggested;
  QFile saved(QString::fromStdString(path));
  // Opened without QIODevice::Text, so the line ends are compared as they are on disk.
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QString lineEnd = QSysInfo::kernelType() == QLatin1String("winnt") ? QStringLiteral("\r\n")
                                                                           : QStringLiteral("\n");
  // Text() has no newline after its last row, but the saved file ends with one.
  QString expected = log.Text() + QLatin1Char('\n');
  expected.replace(QLatin1Char('\n'), lineEnd);
  EXPECT_EQ(QString::fromUtf8(saved.readAll()), expected);

  log.ClearButton()->click();
  EXPECT_EQ(log.Text(), QString());
}

TEST(RunLogTest, ASaveThatFailsSaysSoAndWhy) {
  CRunLog log;
  log.AddStatus("Identifying device");
  log.m_chooseSaveFile = [](const std::string&) {
    return std::optional<std::string>("/nonexistent-folder/run.txt");
  };
  std::vector<std::string> texts;
  std::string detail;
  ModalWatcher watcher([&](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      texts.push_back(TextOf(*box));
      // Only checked for being non-empty below, so the test does not depend on the wording of the
      // reason.
      detail = box->detailedText().toStdString();
      box->button(QMessageBox::Ok)->click();
    }
  });
  log.SaveButton()->click();
  // Comparing the whole list also proves that exactly one box appeared.
  ASSERT_EQ(
      texts,
      (std::vector<std::string>{"The log could not be saved to /nonexistent-folder/run.txt."}));
  EXPECT_FALSE(detail.empty());
  EXPECT_FALSE(QFile::exists(QStringLiteral("/nonexistent-folder/run.txt")));
}

}  // namespace
