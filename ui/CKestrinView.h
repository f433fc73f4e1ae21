#pragma once

#include <QWidget>

// The main window's client area. It draws nothing itself: it holds the main window's run panel,
// edge to edge.
class CKestrinView : public QWidget {
 public:
  explicit CKestrinView(QWidget* content = nullptr, QWidget* parent = nullptr);
};
