// kestrin_icons DIR: writes the application icon as DIR/<N>x<N>/apps/kestrin.png for the
// sizes a desktop's icon theme looks up, so that the installed icon is the one the program draws.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>

#include "ui/res/Artwork.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kestrin_icons DIR\n");
    return 2;
  }
  // Drawing needs no screen; a build machine may have none.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // Whole multiples of the 32-pixel drawing keep its pixels square.
  for (const int size : {16, 32, 64, 128, 256}) {
    const QString folder =
        QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(size);
    const QImage image = size <= 32
                             ? artwork::AppIconImage(size)
                             : artwork::AppIconImage(32).scaled(size, size, Qt::IgnoreAspectRatio,
                                                                Qt::FastTransformation);
    if (!QDir().mkpath(folder) || !image.save(folder + QStringLiteral("/kestrin.png"))) {
      std::fprintf(stderr, "kestrin_icons: cannot write %s\n", qPrintable(folder));
      return 1;
    }
  }
  return 0;
}
