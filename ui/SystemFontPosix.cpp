/*
 * Hands out the desktop's own fonts unchanged and leaves the application font as it is.
 */
#include "ui/SystemFont.h"

QFont system_font::Of(QFontDatabase::SystemFont type) {
  return QFontDatabase::systemFont(type);
}

void system_font::SettleApplicationFont() {}
