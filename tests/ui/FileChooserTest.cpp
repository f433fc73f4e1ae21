#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QScreen>
#include <QTemporaryDir>
#include <QTreeView>
#include <string>

#include "ModalWatcher.h"
#include "platform/CMemorySettingsStore.h"
#include "ui/CFileChooser.h"

namespace {

class FileChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("home/Algos/VX7G"))));
    QFile file(m_dir.filePath(QStringLiteral("a-program-with-a-rather-long-name.out")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }

  // Opens the folder dialog at path; inside it, look() sees it every few milliseconds until it
  // has seen enough, then the dialog is accepted.
  std::optional<std::string> ChooseFolder(const QString& path,
                                          const std::function<bool(QFileDialog&)>& look) {
    ModalWatcher watcher([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (dialog != nullptr && look(*dialog)) {
        QMetaObject::invokeMethod(dialog, "accept");
      }
    });
    return m_chooser.ChooseFolder("Set Home Directory", path.toStdString());
  }

  QTemporaryDir m_dir;
  CMemorySettingsStore m_settings;
  CFileChooser m_chooser{m_settings};
};

// A folder that holds nothing but Algos/ is chosen as itself.
TEST_F(FileChooserTest, AFolderIsChosenAsItself) {
  const QString home = m_dir.filePath(QStringLiteral("home"));
  const std::optional<std::string> chosen = ChooseFolder(home, [](QFileDialog&) { return true; });
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, QDir::toNativeSeparators(home).toStdString()) << "as the system writes it";
}

// Name, size, type and the whole date fit side by side, without scrolling sideways, where the
// screen has room for them; where it has not, the dialog takes all the room it may, never more.
TEST_F(FileChooserTest, OpensWithEveryColumnWholeWhereTheScreenHasRoom) {
  const int room = QGuiApplication::primaryScreen()->availableGeometry().width() * 9 / 10;
  int columns = 0;
  int viewport = 0;
  int dateColumn = 0;
  int dialogWidth = 0;
  int looks = 0;
  ChooseFolder(m_dir.path(), [&](QFileDialog& dialog) {
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (tree == nullptr) {
      ADD_FAILURE() << "no detailed view";
      return true;
    }
    EXPECT_TRUE(tree->isVisible()) << "the detailed view";
    columns = 0;
    for (int column = 0; column < tree->header()->count(); ++column) {
      columns += tree->header()->sectionSize(column);
    }
    viewport = tree->viewport()->width();
    dateColumn = tree->header()->sectionSize(3);
    dialogWidth = dialog.width();
    // The dialog widens itself once it shows, which a slow window system makes visible only
    // some events later; the bound is for liveness.
    return columns <= viewport || dialogWidth >= room || ++looks == 400;
  });
  std::string stored;
  EXPECT_EQ(m_settings.Read(SettingsScope::User, "Settings", "File Dialog Size", stored),
            SettingsStatus::Ok)
      << "the size is remembered";
  const QString date =
      QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
  EXPECT_GT(dateColumn, QFontMetrics(QApplication::font()).horizontalAdvance(date));
  // The offscreen screen is 800 pixels wide: on Linux the columns fit in it, in Windows'
  // metrics (under Wine) they do not.
  if (dialogWidth < room) {
    EXPECT_LE(columns, viewport) << "in a dialog " << dialogWidth << " wide, with room for "
                                 << room;
  } else {
    EXPECT_EQ(dialogWidth, room) << "the room the screen gives";
  }
}

TEST_F(FileChooserTest, OpensAtTheSizeTheUserLastGaveIt) {
  ChooseFolder(m_dir.path(), [](QFileDialog& dialog) {
    dialog.resize(700, 430);
    return true;
  });
  QSize reopened;
  ChooseFolder(m_dir.path(), [&](QFileDialog& dialog) {
    reopened = dialog.size();
    return true;
  });
  EXPECT_EQ(reopened, QSize(700, 430));
  std::string stored;
  ASSERT_EQ(m_settings.Read(SettingsScope::User, "Settings", "File Dialog Size", stored),
            SettingsStatus::Ok);
  EXPECT_EQ(stored, "700x430");
}

}  // namespace
