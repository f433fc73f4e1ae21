#pragma once

#include <QLineEdit>

// A field for one 16-bit password: up to four hexadecimal digits, nothing else, whatever the
// route (typing, any kind of paste, drag and drop, input methods). Keys that move the cursor
// to the ends or between lines do nothing; Left, Right, Delete, Backspace, Insert and Tab work.
// Starts hidden, as a password field; the owner may show the text.
class CHexEdit : public QLineEdit {
 public:
  static constexpr int kMaxDigits = 4;

  explicit CHexEdit(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  static bool Passes(const QKeyEvent& event);
};
