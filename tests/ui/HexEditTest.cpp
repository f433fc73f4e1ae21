#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QToolTip>
#include <cstring>
#include <string>
#include <vector>

#include "ModalWatcher.h"
#include "ui/CHexEdit.h"

namespace {

struct Typed {
  const char* start;  // text before
  QString keys;       // typed one character at a time
  const char* result;
};

class HexEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_edit.show();
    m_edit.setFocus();
  }
  void Put(const QString& text, int cursor) {
    m_edit.setText(text);
    m_edit.setCursorPosition(cursor);
  }
  CHexEdit m_edit;
};

TEST_F(HexEditTest, TypingKeepsOnlyUpToFourHexDigits) {
  const std::vector<Typed> table = {
      {"", "g", ""},
      {"", "x", ""},
      {"", " ", ""},
      {"", "-", ""},
      {"", "A", "A"},
      {"", "a", "a"},
      {"", "09fF", "09fF"},
      {"12", "zG+.", "12"},
      {"a5c3", "7", "a5c3"},  // a fifth digit is refused
      {"", "1x2y3z4w5", "1234"},
  };
  for (const Typed& row : table) {
    Put(QString::fromLatin1(row.start), static_cast<int>(std::strlen(row.start)));
    QTest::keyClicks(&m_edit, row.keys);
    EXPECT_EQ(m_edit.text().toStdString(), row.result)
        << "start '" << row.start << "' typed '" << row.keys.toStdString() << "'";
  }
}

TEST_F(HexEditTest, HomeAndEndAreIgnoredWhileEditingKeysWork) {
  Put(QStringLiteral("12"), 2);
  QTest::keyClick(&m_edit, Qt::Key_Home);
  EXPECT_EQ(m_edit.cursorPosition(), 2);
  QTest::keyClick(&m_edit, Qt::Key_Left);
  EXPECT_EQ(m_edit.cursorPosition(), 1);
  QTest::keyClick(&m_edit, Qt::Key_Up);
  QTest::keyClick(&m_edit, Qt::Key_PageDown);
  EXPECT_EQ(m_edit.cursorPosition(), 1);
  QTest::keyClick(&m_edit, Qt::Key_End);
  EXPECT_EQ(m_edit.cursorPosition(), 1);
  QTest::keyClick(&m_edit, Qt::Key_Down);
  QTest::keyClick(&m_edit, Qt::Key_PageUp);
  EXPECT_EQ(m_edit.cursorPosition(), 1);
  QTest::keyClick(&m_edit, Qt::Key_Right);
  EXPECT_EQ(m_edit.cursorPosition(), 2);
  QTest::keyClick(&m_edit, Qt::Key_Backspace);
  EXPECT_EQ(m_edit.text(), QStringLiteral("1"));
  QTest::keyClick(&m_edit, Qt::Key_Left);
  QTest::keyClick(&m_edit, Qt::Key_Delete);
  EXPECT_EQ(m_edit.text(), QString());
}

TEST_F(HexEditTest, ControlChordsAreDropped) {
  QApplication::clipboard()->setText(QStringLiteral("beef"));
  Put(QStringLiteral("12"), 2);
  QTest::keyClick(&m_edit, Qt::Key_V, Qt::ControlModifier);  // paste, even of hex digits
  EXPECT_EQ(m_edit.text(), QStringLiteral("12"));
  QTest::keyClick(&m_edit, Qt::Key_Insert, Qt::ShiftModifier);  // the other paste key
  EXPECT_EQ(m_edit.text(), QStringLiteral("12"));
  // Had Ctrl+A selected all, the 3 would replace the text instead of following it.
  QTest::keyClick(&m_edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(&m_edit, QStringLiteral("3"));
  EXPECT_EQ(m_edit.text(), QStringLiteral("123"));
  QTest::keyClick(&m_edit, Qt::Key_Z, Qt::ControlModifier);  // undo
  EXPECT_EQ(m_edit.text(), QStringLiteral("123"));
}

// Whatever the route, text that is not hexadecimal never enters the field.
TEST_F(HexEditTest, NonHexTextCannotBePastedByAnyRoute) {
  const std::vector<QString> clips = {QStringLiteral("zz"), QStringLiteral("1 2"),
                                      QStringLiteral("-1"), QStringLiteral("0x1f"),
                                      QStringLiteral("\t\n")};
  for (const QString& clip : clips) {
    QApplication::clipboard()->setText(clip);
    Put(QStringLiteral("ab"), 2);
    QTest::keyClick(&m_edit, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(&m_edit, Qt::Key_Insert, Qt::ShiftModifier);
    m_edit.paste();       // what a context menu or a middle click would do
    m_edit.insert(clip);  // where every insertion ends, input methods included
    EXPECT_EQ(m_edit.text(), QStringLiteral("ab")) << clip.toStdString();
  }
  EXPECT_EQ(m_edit.contextMenuPolicy(), Qt::NoContextMenu);
}

TEST_F(HexEditTest, DroppedTextIsRefused) {
  Put(QString(), 0);
  QMimeData data;
  data.setText(QStringLiteral("beef"));
  EXPECT_FALSE(m_edit.acceptDrops());
  QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&m_edit, &enter);
  EXPECT_FALSE(enter.isAccepted());
  QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&m_edit, &drop);
  EXPECT_EQ(m_edit.text(), QString());
}

// The validator is what keeps the other routes safe; it must still let hex digits through.
TEST_F(HexEditTest, HexTextInsertedDirectlyIsKeptUpToFourDigits) {
  Put(QString(), 0);
  m_edit.insert(QStringLiteral("BEEF42"));
  EXPECT_EQ(m_edit.text(), QStringLiteral("BEEF"));
}

TEST_F(HexEditTest, TextIsHiddenAsAPassword) {
  EXPECT_EQ(m_edit.echoMode(), QLineEdit::Password);
  EXPECT_EQ(m_edit.maxLength(), 4);
}

// A refused key is seen and heard: the outline shows for a moment, with a hint that says why;
// keys that type nothing (a modifier, Home) are dropped without a word.
TEST_F(HexEditTest, ARefusedKeySaysWhy) {
  struct Row {
    const char* start;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* hint;  // nullptr: no refusal shown
  };
  const std::vector<Row> table = {
      {"a5c3", Qt::Key_7, Qt::NoModifier, "Four digits at most"},
      {"12", Qt::Key_G, Qt::NoModifier, "Only hexadecimal digits"},
      {"12", Qt::Key_V, Qt::ControlModifier, "pasting is not taken"},
      {"12", Qt::Key_Shift, Qt::NoModifier, nullptr},
      {"12", Qt::Key_Home, Qt::NoModifier, nullptr},
      {"12", Qt::Key_3, Qt::NoModifier, nullptr},
  };
  for (const Row& row : table) {
    QToolTip::hideText();
    ASSERT_TRUE(WaitUntil([&] { return !m_edit.IsShowingRefusal() && !QToolTip::isVisible(); }));
    Put(QString::fromLatin1(row.start), static_cast<int>(std::strlen(row.start)));
    QTest::keyClick(&m_edit, static_cast<Qt::Key>(row.key), row.modifiers);
    EXPECT_EQ(m_edit.IsShowingRefusal(), row.hint != nullptr) << row.key;
    if (row.hint != nullptr) {
      EXPECT_EQ(m_edit.text().toStdString(), row.start) << row.key;
      EXPECT_TRUE(QToolTip::isVisible()) << row.key;
      EXPECT_NE(QToolTip::text().toStdString().find(row.hint), std::string::npos)
          << QToolTip::text().toStdString();
      EXPECT_TRUE(WaitUntil([&] { return !m_edit.IsShowingRefusal(); })) << "only for a moment";
    }
  }
}

// Entering the field by Tab or by a click selects all of it, so the next digit replaces the
// text; a click inside a field that already has the focus only moves the caret.
TEST(HexEditFocusTest, EnteringTheFieldSelectsItsText) {
  QWidget window;
  auto* first = new CHexEdit(&window);
  auto* second = new CHexEdit(&window);
  first->setGeometry(0, 0, 80, 24);
  second->setGeometry(0, 30, 80, 24);
  first->setText(QStringLiteral("a5c3"));
  second->setText(QStringLiteral("a5c3"));
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  first->setFocus();
  EXPECT_EQ(first->selectedText(), QStringLiteral("a5c3")) << "the window's first focus";

  QTest::keyClick(first, Qt::Key_Tab);
  ASSERT_TRUE(second->hasFocus());
  EXPECT_EQ(second->selectedText(), QStringLiteral("a5c3")) << "by Tab";
  QTest::keyClicks(second, QStringLiteral("9"));
  EXPECT_EQ(second->text(), QStringLiteral("9"));

  QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, QPoint(4, 12));
  EXPECT_EQ(first->selectedText(), QStringLiteral("a5c3")) << "by a click";
  QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, QPoint(4, 12));
  EXPECT_FALSE(first->hasSelectedText()) << "a second click places the caret";
}

}  // namespace
