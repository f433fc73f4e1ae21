#include "ui/CRunLog.h"

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QSaveFile>
#include <QVBoxLayout>

#include "ui/ReadableColour.h"
#include "ui/SystemFont.h"

namespace {

// Entries line up: the time, a kind word padded to this width, then the text.
constexpr int kLabelWidth = 8;
constexpr int kFrameWidth = 1;  // logical pixels around the text area

const char* LabelOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::Information:
      return "info";
    case MessageKind::Warning:
      return "warning";
    case MessageKind::Error:
      break;
  }
  return "error";
}

// Messages are laid out for a box: tabs and blanks that pad them, empty lines. A log line keeps
// the words.
QStringList LogLines(const std::string& text) {
  QStringList lines;
  for (const QString& line : QString::fromStdString(text).split(QLatin1Char('\n'))) {
    const QString words = line.simplified();
    if (!words.isEmpty()) {
      lines << words;
    }
  }
  return lines;
}

}  // namespace

CRunLog::CRunLog(QWidget* parent) : QWidget(parent) {
  m_pText = new QPlainTextEdit(this);
  m_pText->setReadOnly(true);
  m_pText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  m_pText->setFont(system_font::Of(QFontDatabase::FixedFont));
  m_pText->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_pText->setFrameShape(QFrame::NoFrame);  // paintEvent draws it
  m_pText->setPlaceholderText(QStringLiteral("What each run shows and says is kept here."));
  ColourPlaceholder();
  m_pSave = new QPushButton(QStringLiteral("Save Log..."), this);
  m_pClear = new QPushButton(QStringLiteral("Clear"), this);
  connect(m_pSave, &QPushButton::clicked, this, [this] { OnSaveLog(); });
  connect(m_pClear, &QPushButton::clicked, this, [this] { Clear(); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_pSave);
  buttons->addWidget(m_pClear);
  auto* framed = new QVBoxLayout;
  framed->setContentsMargins(kFrameWidth, kFrameWidth, kFrameWidth, kFrameWidth);
  framed->addWidget(m_pText);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(framed, 1);
  layout->addLayout(buttons);
}

// The placeholder is the palette's own, made readable where a palette derives it too faint
// (half-transparent text is, on most dark and some light bases). Taken from this widget's
// palette, which follows the application's, and set on the text area alone.
void CRunLog::ColourPlaceholder() {
  const QColor shown = readable_colour::On(palette().color(QPalette::PlaceholderText),
                                           palette().color(QPalette::Base));
  QPalette text = m_pText->palette();
  text.setColor(QPalette::PlaceholderText, shown);
  m_pText->setPalette(text);
}

// The frame is the ring that the text area leaves uncovered. A style's frame is a line one
// logical pixel wide at the text area's own edges, which a screen scaled 1.5 times rounds away
// on one side or another; a ring between two widgets' edges always keeps a pixel.
void CRunLog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(
      m_pText->geometry().adjusted(-kFrameWidth, -kFrameWidth, kFrameWidth, kFrameWidth),
      palette().color(QPalette::Mid));
}

void CRunLog::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && m_pText != nullptr) {
    ColourPlaceholder();
  }
}

void CRunLog::AddStatus(const std::string& text) {
  Add("status", text);
}

void CRunLog::AddMessage(const std::string& text, MessageKind kind) {
  Add(LabelOf(kind), text);
}

// The box's detail (the reason behind a headline, such as the program that holds a port) is
// kept under the text.
void CRunLog::AddShown(const std::string& text, MessageKind kind, const std::string& detail) {
  AddMessage(detail.empty() ? text : text + "\n" + detail, kind);
}

void CRunLog::AddNote(const std::string& text) {
  Add("----", text);
}

void CRunLog::Add(const char* label, const std::string& text) {
  const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
  const QString head = time + QStringLiteral("  ") +
                       QString::fromLatin1(label).leftJustified(kLabelWidth) + QLatin1Char(' ');
  const QString indent(head.size(), QLatin1Char(' '));
  const QStringList lines = LogLines(text);
  for (qsizetype index = 0; index < lines.size(); ++index) {
    m_pText->appendPlainText((index == 0 ? head : indent) + lines[index]);
  }
}

// Text mode: the platform's line ends, CR LF on Windows, where a log is read in Notepad.
bool CRunLog::SaveTo(const std::string& path, std::string& error) const {
  QSaveFile file(QFile::decodeName(path.c_str()));
  const QByteArray text = (m_pText->toPlainText() + QLatin1Char('\n')).toUtf8();
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(text) != text.size() ||
      !file.commit()) {
    error = file.errorString().toStdString();
    return false;
  }
  return true;
}

void CRunLog::OnSaveLog() {
  if (!m_chooseSaveFile) {
    return;
  }
  const QString name =
      QStringLiteral("kestrin-log-%1.txt")
          .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
  const std::optional<std::string> path =
      m_chooseSaveFile(QFile::encodeName(QDir::home().filePath(name)).toStdString());
  std::string error;
  if (path && !SaveTo(*path, error)) {
    QMessageBox box(
        QMessageBox::Warning, QStringLiteral("Kestrin"),
        QStringLiteral("The log could not be saved to %1.").arg(QFile::decodeName(path->c_str())),
        QMessageBox::Ok, window());
    box.setDetailedText(QString::fromStdString(error));
    box.exec();
  }
}

void CRunLog::Clear() {
  m_pText->clear();
}
