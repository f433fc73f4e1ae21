#pragma once

#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QRect>
#include <QString>

// Lays a dialog out the way its template is written: positions and sizes in dialog units, which
// scale with the dialog font (a horizontal unit is a quarter of the font's average character
// width, a vertical unit an eighth of its height). Controls are created in template order, which
// is also their tab order; each control with an id gets the object name ControlName(id).
class CDialogTemplate {
 public:
  static constexpr int kNoId = -1;

  // Sets the dialog's font, caption and fixed size (width and height in dialog units).
  CDialogTemplate(QDialog& dialog, const QString& caption, int width, int height);

  template <class Widget>
  Widget* Add(int id, int x, int y, int width, int height) {
    auto* widget = new Widget(&m_dialog);
    Place(*widget, id, QRect(x, y, width, height));
    return widget;
  }

  // A frame drawn behind the controls it surrounds; clicks go through it to them.
  template <class Frame>
  Frame* AddFrame(int id, const QString& title, int x, int y, int width, int height) {
    Frame* frame = Add<Frame>(id, x, y, width, height);
    frame->setTitle(title);
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    frame->lower();
    return frame;
  }

  // A left-aligned static text: plain text, wrapped at the control's width, top-aligned.
  QLabel* AddText(int id, const QString& text, int x, int y, int width, int height);

  // The label of a field on one row: one line, centred on the row so that its text lines up
  // with the field's. alignment is Qt::AlignLeft or Qt::AlignRight.
  QLabel* AddRowLabel(const QString& text, int x, int y, int width, int height,
                      Qt::Alignment alignment = Qt::AlignLeft);

  // A static text whose paragraphs wrap into lines of even length, so that no line is left
  // holding a single word; its lines are fixed when it is added.
  QLabel* AddBalancedText(int id, const QString& text, int x, int y, int width, int height);

  // text with its paragraphs broken into the fewest lines that fit width pixels in font, each
  // line as short as that number of lines allows.
  static QString BalancedLines(const QString& text, const QFont& font, int width);

  // Dialog units to pixels.
  QRect Pixels(const QRect& units) const;

  static QString ControlName(int id);

  // The font every dialog of the program uses, and from which its units come.
  static QFont DialogFont();

 private:
  void Place(QWidget& widget, int id, const QRect& units) const;

  QDialog& m_dialog;
  int m_nCharWidth = 0;   // average character width, pixels
  int m_nCharHeight = 0;  // character height, pixels
};
