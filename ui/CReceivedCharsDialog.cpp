#include "ui/CReceivedCharsDialog.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

#include "ui/CDialogTemplate.h"
#include "ui/res/ResourceIds.h"

namespace {

// Each byte is "0x%02x \t": five characters and a tab. Tab stops every eight characters make
// the bytes a table, sixteen to a line.
constexpr int kTabColumns = 8;
constexpr int kBytesPerLine = 16;
constexpr int kLinesShown = 24;

}  // namespace

CReceivedCharsDialog::CReceivedCharsDialog(const QString& text, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Kestrin"));
  setObjectName(CDialogTemplate::ControlName(res::IDD_RECEIVED_DIALOG));
  m_pText = new QPlainTextEdit(this);
  m_pText->setObjectName(CDialogTemplate::ControlName(res::IDC_RECEIVED_TEXT));
  m_pText->setReadOnly(true);
  m_pText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  m_pText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  m_pText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  const QFontMetrics metrics(m_pText->font());
  const int cell = metrics.horizontalAdvance(QString(kTabColumns, QLatin1Char('0')));
  m_pText->setTabStopDistance(cell);
  m_pText->setPlainText(text);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  m_pOk = buttons->button(QDialogButtonBox::Ok);
  m_pOk->setObjectName(CDialogTemplate::ControlName(res::IDOK));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pText);
  layout->addWidget(buttons);

  // Sixteen bytes to a line with room for the scroll bar; never more than most of the screen.
  const int width = cell * kBytesPerLine + m_pText->verticalScrollBar()->sizeHint().width() +
                    2 * m_pText->frameWidth() + 2 * qRound(m_pText->document()->documentMargin()) +
                    cell / 2;
  QSize size(width, metrics.lineSpacing() * kLinesShown);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    size = size.boundedTo(screen->availableGeometry().size() * 3 / 4);
  }
  m_pText->setMinimumSize(size.width() / 2, metrics.lineSpacing() * 4);
  resize(size + QSize(2 * layout->contentsMargins().left(),
                      buttons->sizeHint().height() + 3 * layout->contentsMargins().top()));
}

int CReceivedCharsDialog::DoModal() {
  return exec() == QDialog::Accepted ? res::IDOK : res::IDCANCEL;
}
