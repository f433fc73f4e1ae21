#include "ui/CHexEdit.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QToolTip>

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

// A key that would have put something into the field: a printable character or a paste. Keys
// that only move, modifiers on their own and command chords are dropped without a word.
bool IsTyping(const QKeyEvent& event) {
  if (event.matches(QKeySequence::Paste)) {
    return true;
  }
  const QString text = event.text();
  return text.size() == 1 && text.front().isPrint() &&
         !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

bool IsHexKey(const QKeyEvent& event) {
  const QString text = event.text();
  return text.size() == 1 && IsHexDigit(text.front().unicode());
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
  m_refusalTimer.setSingleShot(true);
  m_refusalTimer.setInterval(kRefusalShownMs);
  connect(&m_refusalTimer, &QTimer::timeout, this, [this] {
    m_bRefused = false;
    update();
  });
}

void CHexEdit::keyPressEvent(QKeyEvent* event) {
  if (!Passes(*event)) {
    event->accept();
    if (IsTyping(*event)) {
      Refuse(event->matches(QKeySequence::Paste)
                 ? QStringLiteral("Passwords are typed here: pasting is not taken")
                 : QStringLiteral("Only hexadecimal digits: 0 to 9 and A to F"));
    }
    return;
  }
  if (IsFullFor(*event)) {
    event->accept();
    Refuse(QStringLiteral("Four digits at most: select the text to replace it"));
    return;
  }
  QLineEdit::keyPressEvent(event);
}

// A digit typed over a selection replaces it; without one it must find room.
bool CHexEdit::IsFullFor(const QKeyEvent& event) const {
  return IsHexKey(event) && text().size() - selectedText().size() >= maxLength();
}

void CHexEdit::Refuse(const QString& hint) {
  QApplication::beep();
  m_bRefused = true;
  m_refusalTimer.start();
  update();
  QToolTip::showText(mapToGlobal(QPoint(0, height())), hint, this, rect(), kRefusalShownMs * 2);
}

void CHexEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  const bool firstEntry = !m_bEnteredBefore;
  m_bEnteredBefore = true;
  switch (event->reason()) {
    case Qt::MouseFocusReason:
      m_bSelectOnRelease = true;
      return;
    case Qt::PopupFocusReason:
      return;
    // Coming back to the window (after a message box, say) keeps what the user had selected.
    case Qt::ActiveWindowFocusReason:
      if (firstEntry) {
        selectAll();
      }
      return;
    default:
      selectAll();
  }
}

void CHexEdit::mouseReleaseEvent(QMouseEvent* event) {
  QLineEdit::mouseReleaseEvent(event);
  if (m_bSelectOnRelease && !hasSelectedText()) {
    selectAll();
  }
  m_bSelectOnRelease = false;
}

void CHexEdit::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  if (!m_bRefused) {
    return;
  }
  QPainter painter(this);
  painter.setPen(QPen(QColor(255, 0, 0), 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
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
