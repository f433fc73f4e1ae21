#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "ModalWatcher.h"
#include "ui/CTickSource.h"

namespace {

// A step that opens a message box must still see ticks while the box is up.
TEST(TickSourceTest, TicksKeepComingInsideAMessageBox) {
  int ticks = 0;
  int nested = 0;
  int depth = 0;
  CTickSource* source = nullptr;
  CTickSource ticker([&] {
    ++ticks;
    if (depth > 0) {
      ++nested;
      return;
    }
    if (ticks == 1) {
      ++depth;
      QMessageBox box(QMessageBox::Warning, QStringLiteral("Kestrin"), QStringLiteral("step"));
      QTimer closer;
      QElapsedTimer shown;
      shown.start();
      // Closes the box once the nested ticks have come, or gives up after a generous bound.
      QObject::connect(&closer, &QTimer::timeout, &box, [&] {
        if (nested >= 5 || shown.elapsed() > 10000) {
          box.accept();
        }
      });
      closer.start(5);
      box.exec();
      --depth;
      source->Stop();
    }
  });
  source = &ticker;
  ASSERT_TRUE(ticker.Start());
  ASSERT_TRUE(WaitUntil([&] { return !ticker.IsRunning(); }));
  EXPECT_GE(nested, 5);
}

TEST(TickSourceTest, NoTickAfterStopEvenFromANestedLoop) {
  int ticks = 0;
  int afterStop = 0;
  bool stopped = false;
  CTickSource* source = nullptr;
  CTickSource ticker([&] {
    ++ticks;
    if (stopped) {
      ++afterStop;
      return;
    }
    if (ticks == 3) {
      source->Stop();
      stopped = true;
      QEventLoop nestedLoop;
      QTimer::singleShot(100, &nestedLoop, &QEventLoop::quit);
      nestedLoop.exec();
    }
  });
  source = &ticker;
  ASSERT_TRUE(ticker.Start());
  ASSERT_TRUE(WaitUntil([&] { return stopped; }));
  QTest::qWait(100);
  EXPECT_EQ(afterStop, 0);
  EXPECT_EQ(ticks, 3);
}

}  // namespace
