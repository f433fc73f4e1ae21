#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>
#include <string>

#include "ui/CRunLog.h"

namespace {

// What a person sees at the middle of one side of the text area: a few device pixels across
// the edge, from outside in.
std::vector<QRgb> AcrossTheEdge(const QImage& shot, const QRectF& area, char side) {
  std::vector<QRgb> pixels;
  const QPointF middle = area.center();
  for (int step = -3; step <= 3; ++step) {
    QPoint at;
    switch (side) {
      case 'L':
        at = QPoint(int(std::floor(area.left())) + step, int(middle.y()));
        break;
      case 'R':
        at = QPoint(int(std::ceil(area.right())) - step, int(middle.y()));
        break;
      case 'T':
        at = QPoint(int(middle.x()), int(std::floor(area.top())) + step);
        break;
      default:
        at = QPoint(int(middle.x()), int(std::ceil(area.bottom())) - step);
        break;
    }
    if (shot.rect().contains(at)) {
      pixels.push_back(shot.pixel(at));
    }
  }
  return pixels;
}

// A frame line is a pixel that is neither the window's colour (outside) nor the base (inside).
bool HasALine(const std::vector<QRgb>& pixels, const QPalette& palette) {
  const QRgb window = palette.color(QPalette::Window).rgb();
  const QRgb base = palette.color(QPalette::Base).rgb();
  for (const QRgb pixel : pixels) {
    if (pixel != window && pixel != base) {
      return true;
    }
  }
  return false;
}

// At 1.5 times scale a logical pixel is a pixel and a half, and a line one logical pixel wide
// at the far side of a widget could round away. Sizes and margins odd and even, so that the
// log's edges fall on whole and on half pixels.
TEST(ScaledWindow, TheRunLogsFrameIsWholeOnEverySide) {
  ASSERT_DOUBLE_EQ(qApp->devicePixelRatio(), 1.5) << "run with the scale factor this suite sets";
  for (const int margin : {6, 7}) {
    for (const QSize size : {QSize(400, 300), QSize(401, 301), QSize(403, 298)}) {
      SCOPED_TRACE(std::to_string(margin) + " " + std::to_string(size.width()) + "x" +
                   std::to_string(size.height()));
      QWidget window;
      auto* layout = new QVBoxLayout(&window);
      layout->setContentsMargins(margin, margin, margin, margin);
      auto* log = new CRunLog(&window);
      layout->addWidget(log);
      window.resize(size);
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      QApplication::processEvents();
      const QImage shot = window.grab().toImage();
      const QWidget* area = log->TextArea();
      const QRectF logical(area->mapTo(&window, QPoint(0, 0)), area->size());
      const QRectF device(logical.topLeft() * 1.5, logical.size() * 1.5);
      for (const char side : {'L', 'R', 'T', 'B'}) {
        EXPECT_TRUE(HasALine(AcrossTheEdge(shot, device, side), window.palette()))
            << "side " << side;
      }
    }
  }
}

}  // namespace
