#include "ui/CFileChooser.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

#include "platform/SettingsNames.h"

namespace {

// Where the size of the Qt file dialog is kept: "<width>x<height>", in the user profile.
const char* const kDialogSizeName = "File Dialog Size";

// The widest texts each column shows: a long name, a size, a type, a date with two-digit parts
// in the form the dialog itself writes dates.
int ColumnWidth(const QFontMetrics& metrics, int column) {
  switch (column) {
    case 0:
      return metrics.averageCharWidth() * 36;
    case 1:
      return metrics.horizontalAdvance(QStringLiteral("1023.99 KiB"));
    case 2:
      return metrics.horizontalAdvance(QStringLiteral("Folder File"));
    default:
      return metrics.horizontalAdvance(QLocale::system().toString(
          QDateTime(QDate(2028, 12, 28), QTime(23, 58, 58)), QLocale::ShortFormat));
  }
}

// Sets the detailed view's columns wide enough for their texts; returns their total width.
int FitColumns(QTreeView& tree) {
  QHeaderView* header = tree.header();
  const QFontMetrics metrics(tree.font());
  const int padding =
      2 * tree.style()->pixelMetric(QStyle::PM_HeaderMargin) + 2 * metrics.averageCharWidth();
  int total = 0;
  for (int column = 0; column < header->count(); ++column) {
    header->resizeSection(column, ColumnWidth(metrics, column) + padding);
    total += header->sectionSize(column);
  }
  return total;
}

QSize Bounded(const QSize& size) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen == nullptr ? size : size.boundedTo(screen->availableGeometry().size() * 9 / 10);
}

}  // namespace

CFileChooser::CFileChooser(ISettingsStore& settings) : m_settings(settings) {}

std::optional<std::string> CFileChooser::OpenCoffFile(const std::string& initialFolder) {
  QFileDialog dialog(nullptr, QStringLiteral("Select the COFF file to be programmed "),
                     QFile::decodeName(initialFolder.c_str()));
  dialog.setNameFilters({QStringLiteral("Coff Files (*.out)"), QStringLiteral("All Files (*)")});
  dialog.setDefaultSuffix(QStringLiteral("out"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  return Run(dialog);
}

std::optional<std::string> CFileChooser::OpenJobFile(const std::string& initialFolder) {
  QFileDialog dialog(nullptr, QStringLiteral("Open Job"), QFile::decodeName(initialFolder.c_str()));
  dialog.setNameFilters({QStringLiteral("Station Jobs (*.json)"), QStringLiteral("All Files (*)")});
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  return Run(dialog);
}

// A folder is chosen as itself: it may hold nothing but Algos/.
std::optional<std::string> CFileChooser::ChooseFolder(const std::string& title,
                                                      const std::string& initialFolder) {
  QFileDialog dialog(nullptr, QString::fromStdString(title),
                     QFile::decodeName(initialFolder.c_str()));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  return Run(dialog);
}

std::optional<std::string> CFileChooser::SaveTextFile(const std::string& title,
                                                      const std::string& suggestedPath) {
  QFileDialog dialog(nullptr, QString::fromStdString(title));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters({QStringLiteral("Text Files (*.txt)"), QStringLiteral("All Files (*)")});
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  dialog.selectFile(QFile::decodeName(suggestedPath.c_str()));
  return Run(dialog);
}

std::optional<std::string> CFileChooser::AppendRecordFile(const std::string& title,
                                                          const std::string& suggestedPath) {
  QFileDialog dialog(nullptr, QString::fromStdString(title));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setNameFilters({QStringLiteral("JSON Lines (*.jsonl)"), QStringLiteral("All Files (*)")});
  dialog.setDefaultSuffix(QStringLiteral("jsonl"));
  dialog.selectFile(QFile::decodeName(suggestedPath.c_str()));
  return Run(dialog);
}

bool CFileChooser::Prepare(QFileDialog& dialog) const {
  dialog.setViewMode(QFileDialog::Detail);
  auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (tree == nullptr) {
    return false;  // no Qt dialog (yet)
  }
  const int columns = FitColumns(*tree);
  const QSize remembered = RememberedSize();
  if (remembered.isValid()) {
    dialog.resize(Bounded(remembered));
    return true;
  }
  // Beside the columns: the places list, the view's frame and scroll bar, the dialog's margins.
  auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
  const int places = splitter == nullptr ? 0 : splitter->sizes().value(0);
  const QFontMetrics metrics(dialog.font());
  const int chrome = dialog.style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                     4 * dialog.style()->pixelMetric(QStyle::PM_DefaultFrameWidth) +
                     12 * metrics.averageCharWidth();
  dialog.resize(Bounded(QSize(columns + places + chrome, metrics.lineSpacing() * 28)));
  return true;
}

// Where the platform might offer a dialog of its own, Qt builds its widgets only when it shows
// the dialog without one; they are sized then, before the first paint.
// Once shown, the view's true width is known: what the estimate missed is added, so that no
// column is cut. A size the user chose is left as it is.
void CFileChooser::WidenToColumns(QFileDialog& dialog) const {
  auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (tree == nullptr || RememberedSize().isValid()) {
    return;
  }
  int columns = 0;
  for (int column = 0; column < tree->header()->count(); ++column) {
    columns += tree->header()->sectionSize(column);
  }
  const int missing = columns - tree->viewport()->width();
  if (missing > 0) {
    dialog.resize(Bounded(dialog.size() + QSize(missing, 0)));
  }
}

std::optional<std::string> CFileChooser::Run(QFileDialog& dialog) {
  const bool prepared = Prepare(dialog);
  QTimer::singleShot(0, &dialog, [this, &dialog, prepared] {
    if (prepared || Prepare(dialog)) {
      WidenToColumns(dialog);
    }
  });
  const bool accepted = dialog.exec() == QDialog::Accepted;
  // A desktop's own dialog never showed this widget, whose size then says nothing.
  if (!dialog.testAttribute(Qt::WA_DontShowOnScreen)) {
    Remember(dialog.size());
  }
  if (!accepted || dialog.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  // Qt's dialog answers with forward slashes; the path is kept and shown as the system writes it.
  return QFile::encodeName(QDir::toNativeSeparators(dialog.selectedFiles().front())).toStdString();
}

QSize CFileChooser::RememberedSize() const {
  std::string value;
  if (m_settings.Read(SettingsScope::User, settings_names::kProfileSection, kDialogSizeName,
                      value) != SettingsStatus::Ok) {
    return QSize();
  }
  const QStringList parts = QString::fromStdString(value).split(QLatin1Char('x'));
  bool wide = false;
  bool high = false;
  const QSize size(parts.value(0).toInt(&wide), parts.value(1).toInt(&high));
  return parts.size() == 2 && wide && high && size.width() > 0 && size.height() > 0 ? size
                                                                                    : QSize();
}

// Remembering is a convenience: a store that refuses it costs only the next dialog's size.
void CFileChooser::Remember(const QSize& size) {
  m_settings.Write(SettingsScope::User, settings_names::kProfileSection, kDialogSizeName,
                   std::to_string(size.width()) + "x" + std::to_string(size.height()));
}
