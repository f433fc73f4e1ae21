#include "ui/CHexEdit.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace {

bool IsEditingKey(int key) {
  switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Insert:
    case Qt::Key_Delete:
    // The dialog, not the field, acts on these; the field must let them through to it.
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      return true;
    default:
      return false;
  }
}

bool IsHexDigit(char16_t code) {
  return (code >= u'0' && code <= u'9') || (code >= u'a' && code <= u'f') ||
         (code >= u'A' && code <= u'F');
}

// Backspace, tab, form feed and carriage return are the only control characters that pass.
bool IsPassingCharacter(QChar c) {
  const char16_t code = c.unicode();
  return code == 8 || code == 9 || code == 12 || code == 13 || IsHexDigit(code);
}

}  // namespace

CHexEdit::CHexEdit(QWidget* parent) : QLineEdit(parent) {
  // Whatever reaches the text by a route the key filter does not see (a paste from a menu or
  // the mouse, an input method) is held to the same rule by the validator.
  setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,%1}").arg(kMaxDigits)), this));
  setMaxLength(kMaxDigits);
  setDragEnabled(false);
  setAcceptDrops(false);
  setContextMenuPolicy(Qt::NoContextMenu);
  setEchoMode(QLineEdit::Password);
}

void CHexEdit::keyPressEvent(QKeyEvent* event) {
  if (Passes(*event)) {
    QLineEdit::keyPressEvent(event);
  } else {
    event->accept();
  }
}

bool CHexEdit::Passes(const QKeyEvent& event) {
  if (event.matches(QKeySequence::Paste)) {
    return false;
  }
  if (IsEditingKey(event.key())) {
    return true;
  }
  // Chords such as Ctrl+A or Ctrl+Z carry a letter but are commands (select all, undo), not
  // characters.
  if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
    return false;
  }
  const QString text = event.text();
  return text.size() == 1 && IsPassingCharacter(text.front());
}

void CHexEdit::dragEnterEvent(QDragEnterEvent* event) {
  event->ignore();
}

void CHexEdit::dropEvent(QDropEvent* event) {
  event->ignore();
}
