#include "ui/CKestrinView.h"

#include <QPalette>

CKestrinView::CKestrinView(QWidget* parent) : QWidget(parent) {
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
}
