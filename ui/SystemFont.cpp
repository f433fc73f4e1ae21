#include "ui/SystemFont.h"

#include <QFontInfo>

namespace {

// A face that is missing is drawn as another one: under that one's name where the system
// substitutes it (Windows' GDI), under its own where it is not in the font database at all.
bool DrawnAsItself(const QFont& font) {
  return QFontDatabase::hasFamily(font.family()) &&
         QFontInfo(font).family().compare(font.family(), Qt::CaseInsensitive) == 0;
}

}  // namespace

QFont system_font::Drawable(const QFont& wanted, const QStringList& faces) {
  if (DrawnAsItself(wanted)) {
    return wanted;
  }
  for (const QString& face : faces) {
    QFont standIn = wanted;
    standIn.setFamilies({face});
    if (DrawnAsItself(standIn)) {
      return standIn;
    }
  }
  return wanted;
}
