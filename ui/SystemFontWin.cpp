#include <QApplication>

#include "ui/SystemFont.h"

QFont system_font::Of(QFontDatabase::SystemFont type) {
  return Drawable(QFontDatabase::systemFont(type),
                  type == QFontDatabase::FixedFont ? kFixedFaces : kSansFaces);
}

void system_font::SettleApplicationFont() {
  QApplication::setFont(Drawable(QApplication::font(), kSansFaces));
}
