#pragma once

#include <QLineEdit>
#include <QTimer>

// A field for one 16-bit password: up to four hexadecimal digits, nothing else, whatever the
// route (typing, any kind of paste, drag and drop, input methods). Keys that move the cursor
// to the ends or between lines do nothing; Left, Right, Delete, Backspace, Insert and Tab work.
// Starts hidden, as a password field; the owner may show the text.
//
// The field always opens full, and its dots look the same whatever it holds, so entering it (by
// Tab, by a click, or as the dialog's first focus) selects the whole text: what the user types
// then replaces it instead of being refused by the length limit. A key that is refused all the
// same is never silent: a beep, a red outline for a moment and a hint that says why.
class CHexEdit : public QLineEdit {
 public:
  static constexpr int kMaxDigits = 4;
  static constexpr int kRefusalShownMs = 900;

  explicit CHexEdit(QWidget* parent = nullptr);

  // True while the red outline of a refused key is shown.
  bool IsShowingRefusal() const { return m_bRefused; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  static bool Passes(const QKeyEvent& event);
  bool IsFullFor(const QKeyEvent& event) const;
  void Refuse(const QString& hint);

  QTimer m_refusalTimer;
  bool m_bRefused = false;
  bool m_bEnteredBefore = false;
  // A click that brings the focus selects the text once the button is released, so that the
  // release does not undo it; a drag that selected part of the text is left alone.
  bool m_bSelectOnRelease = false;
};
