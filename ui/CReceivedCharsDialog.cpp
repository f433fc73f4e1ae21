#include "ui/CReceivedCharsDialog.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/CDialogTemplate.h"
#include "ui/SystemFont.h"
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
  m_pText = new QTextEdit(this);
  m_pText->setObjectName(CDialogTemplate::ControlName(res::IDC_RECEIVED_TEXT));
  m_pText->setReadOnly(true);
  m_pText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  m_pText->setFont(system_font::Of(QFontDatabase::FixedFont));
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

  // Sixteen bytes to a line, or as many as most of the screen holds. The text wraps a quarter
  // of a cell past a whole number of cells: with room for a byte's text there, its tab would
  // wrap to the start of the next line and the table would lose its columns.
  const int chrome = m_pText->verticalScrollBar()->sizeHint().width() + 2 * m_pText->frameWidth() +
                     2 * qRound(m_pText->document()->documentMargin());
  QSize most(cell * (kBytesPerLine + 1) + chrome, metrics.lineSpacing() * kLinesShown);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    most = most.boundedTo(screen->availableGeometry().size() * 3 / 4);
  }
  const int perLine = std::clamp((most.width() - chrome - cell / 4) / cell, 1, kBytesPerLine);
  const int wrapAt = perLine * cell + cell / 4;
  m_pText->setLineWrapMode(QTextEdit::FixedPixelWidth);
  m_pText->setAcceptRichText(false);
  m_pText->setLineWrapColumnOrWidth(wrapAt);
  m_pText->setMinimumSize(wrapAt + chrome, metrics.lineSpacing() * 4);
  resize(QSize(wrapAt + chrome, most.height()) +
         QSize(2 * layout->contentsMargins().left(),
               buttons->sizeHint().height() + 3 * layout->contentsMargins().top()));
}

int CReceivedCharsDialog::DoModal() {
  return exec() == QDialog::Accepted ? res::IDOK : res::IDCANCEL;
}
