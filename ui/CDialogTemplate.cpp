#include "ui/CDialogTemplate.h"

#include <QFontDatabase>
#include <QFontMetrics>

namespace {

// The classic measure of a font's average character width: the width of the 52 letters over 26,
// rounded half up after halving.
int AverageCharWidth(const QFontMetrics& metrics) {
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return (letters / 26 + 1) / 2;
}

// Dialog units round the way the platform that defined them does: to the nearest pixel.
int Scale(int units, int pixelsPerBase, int base) {
  return (units * pixelsPerBase + base / 2) / base;
}

}  // namespace

CDialogTemplate::CDialogTemplate(QDialog& dialog, const QString& caption, int width, int height)
    : m_dialog(dialog) {
  m_dialog.setFont(DialogFont());
  const QFontMetrics metrics(m_dialog.font());
  m_nCharWidth = AverageCharWidth(metrics);
  m_nCharHeight = metrics.height();
  m_dialog.setWindowTitle(caption);
  m_dialog.setFixedSize(Pixels(QRect(0, 0, width, height)).size());
}

QLabel* CDialogTemplate::AddText(int id, const QString& text, int x, int y, int width, int height) {
  auto* label = Add<QLabel>(id, x, y, width, height);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(true);
  label->setText(text);
  return label;
}

QRect CDialogTemplate::Pixels(const QRect& units) const {
  return QRect(Scale(units.x(), m_nCharWidth, 4), Scale(units.y(), m_nCharHeight, 8),
               Scale(units.width(), m_nCharWidth, 4), Scale(units.height(), m_nCharHeight, 8));
}

QString CDialogTemplate::ControlName(int id) {
  return QStringLiteral("id%1").arg(id);
}

QFont CDialogTemplate::DialogFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSize(8);
  return font;
}

void CDialogTemplate::Place(QWidget& widget, int id, const QRect& units) const {
  if (id != kNoId) {
    widget.setObjectName(ControlName(id));
  }
  widget.setGeometry(Pixels(units));
}
