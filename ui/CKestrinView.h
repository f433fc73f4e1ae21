#pragma once

#include <QWidget>

// The main window's client area. It draws nothing: everything happens in dialogs.
class CKestrinView : public QWidget {
 public:
  explicit CKestrinView(QWidget* parent = nullptr);
};
