/*
 * Fills itself with the palette's base colour behind one optional widget, which the layout makes
 * its child.
 */
#include "ui/CKestrinView.h"

#include <QPalette>
#include <QVBoxLayout>

CKestrinView::CKestrinView(QWidget* content, QWidget* parent) : QWidget(parent) {
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
  if (content != nullptr) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(content);
  }
}
