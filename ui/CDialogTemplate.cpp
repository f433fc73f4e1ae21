/*
 * Lays out dialogs given in dialog units, which scale with the font. The constructor sets the
 * dialog's font and measures it, and Pixels then turns units into pixels with those two measures.
 * The text functions add labels on top of this, and the balancing helpers choose line breaks so
 * that wrapped lines come out close in length.
 */
#include "ui/CDialogTemplate.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QTextLayout>

#include "ui/SystemFont.h"

namespace {

// The classic measure of a font's average character width: the width of the 52 letters over 26,
// rounded half up after halving.
int AverageCharWidth(const QFontMetrics& metrics) {
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // With letters 338 pixels wide, 338 / 26 = 13 and (13 + 1) / 2 = 7, which is 6.5 rounded up.
  return (letters / 26 + 1) / 2;
}

// The lines a paragraph takes when wrapped at width pixels.
QStringList WrapParagraph(const QString& paragraph, const QFont& font, int width) {
  QTextLayout layout(paragraph, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width must be set before the line's start and length are read, since it decides how much
    // text the line takes.
    line.setLineWidth(width);
    lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

// The narrowest width that keeps the paragraph to as many lines as width gives it.
QStringList BalanceParagraph(const QString& paragraph, const QFont& font, int width) {
  const QStringList widest = WrapParagraph(paragraph, font, width);
  int low = 1;
  int high = width;
  // Binary search: high always keeps the line count of the full width, low moves past widths that
  // need more lines, and they meet at the narrowest fit.
  while (low < high) {
    const int middle = (low + high) / 2;
    if (WrapParagraph(paragraph, font, middle).size() <= widest.size()) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return WrapParagraph(paragraph, font, high);
}

// Dialog units round the way the platform that defined them does: to the nearest pixel.
int Scale(int units, int pixelsPerBase, int base) {
  // Adding half the base before dividing rounds to nearest: 50 units at 7 pixels per 4 units give
  // (350 + 2) / 4 = 88.
  return (units * pixelsPerBase + base / 2) / base;
}

}  // namespace

CDialogTemplate::CDialogTemplate(QDialog& dialog, const QString& caption, int width, int height)
    : m_dialog(dialog) {
  // The order matters: the font is set before it is measured, and both measures must be stored
  // before Pixels is called for the window size.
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

// Word wrap stays off here, unlike in AddText. Vertical centring is added to the caller's
// alignment, so pass only a horizontal one.
QLabel* CDialogTemplate::AddRowLabel(const QString& text, int x, int y, int width, int height,
                                     Qt::Alignment alignment) {
  auto* label = Add<QLabel>(kNoId, x, y, width, height);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(alignment | Qt::AlignVCenter);
  label->setText(text);
  return label;
}

QLabel* CDialogTemplate::AddBalancedText(int id, const QString& text, int x, int y, int width,
                                         int height) {
  // The label is created empty first, because the balancing needs its font and inner width.
  // Wrapping is then turned off so that the label keeps the computed breaks.
  QLabel* label = AddText(id, QString(), x, y, width, height);
  label->setWordWrap(false);
  label->setText(BalancedLines(text, label->font(), label->contentsRect().width()));
  return label;
}

QString CDialogTemplate::BalancedLines(const QString& text, const QFont& font, int width) {
  QStringList lines;
  // Each paragraph is balanced by itself, so line breaks already in the text survive.
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    lines << BalanceParagraph(paragraph, font, width);
  }
  return lines.join(QLatin1Char('\n'));
}

// A horizontal unit is a quarter of the average character width, a vertical one an eighth of the
// character height.
QRect CDialogTemplate::Pixels(const QRect& units) const {
  return QRect(Scale(units.x(), m_nCharWidth, 4), Scale(units.y(), m_nCharHeight, 8),
               Scale(units.width(), m_nCharWidth, 4), Scale(units.height(), m_nCharHeight, 8));
}

QString CDialogTemplate::ControlName(int id) {
  return QStringLiteral("id%1").arg(id);
}

QFont CDialogTemplate::DialogFont() {
  QFont font = system_font::Of(QFontDatabase::GeneralFont);
  font.setPointSize(8);
  return font;
}

// Controls with kNoId get no object name, so any number of them can share that id.
void CDialogTemplate::Place(QWidget& widget, int id, const QRect& units) const {
  if (id != kNoId) {
    widget.setObjectName(ControlName(id));
  }
  widget.setGeometry(Pixels(units));
}
