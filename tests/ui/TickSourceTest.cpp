#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <thread>

#include "ModalWatcher.h"
#include "ui/CTickSource.h"

namespace {

using Clock = CTickSource::Clock;
using namespace std::chrono_literals;

// Runs the event loop until a marker timer fires. Timers fire in the order they fall due, so
// a tick that was due before the marker has come by the time this returns.
void RunUntilMarker(int markerMs) {
  QEventLoop loop;
  QTimer::singleShot(markerMs, &loop, &QEventLoop::quit);
  loop.exec();
}

// A run that always has its next step 10 ms ahead, as one that waits does near its deadline.
Clock::time_point SoonAgain() {
  return Clock::now() + 10ms;
}

class TickSourceModes : public ::testing::TestWithParam<StepMode> {};

// A step that opens a message box must still see ticks while the box is up.
TEST_P(TickSourceModes, TicksKeepComingInsideAMessageBox) {
  int ticks = 0;
  int nested = 0;
  int depth = 0;
  CTickSource* source = nullptr;
  CTickSource ticker(
      [&] {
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
      },
      SoonAgain);
  source = &ticker;
  ASSERT_TRUE(ticker.Start(GetParam()));
  ASSERT_TRUE(WaitUntil([&] { return !ticker.IsRunning(); }));
  EXPECT_GE(nested, 5);
}

TEST_P(TickSourceModes, NoTickAfterStopEvenFromANestedLoop) {
  int ticks = 0;
  int afterStop = 0;
  bool stopped = false;
  CTickSource* source = nullptr;
  CTickSource ticker(
      [&] {
        ++ticks;
        if (stopped) {
          ++afterStop;
          return;
        }
        if (ticks == 3) {
          source->Stop();
          stopped = true;
          RunUntilMarker(100);
        }
      },
      SoonAgain);
  source = &ticker;
  ASSERT_TRUE(ticker.Start(GetParam()));
  ASSERT_TRUE(WaitUntil([&] { return stopped; }));
  RunUntilMarker(5 * CTickSource::kPeriodMs);
  EXPECT_EQ(afterStop, 0);
  EXPECT_EQ(ticks, 3);
}

std::string ModeName(const ::testing::TestParamInfo<StepMode>& mode) {
  return mode.param == StepMode::Event ? "Event" : "FixedTick";
}

INSTANTIATE_TEST_SUITE_P(Modes, TickSourceModes,
                         ::testing::Values(StepMode::Event, StepMode::FixedTick), ModeName);

// Between ticks the window thread sleeps until a port has news or the run's next step is due;
// news from the port's worker thread becomes a tick on the window thread, and a burst of it
// becomes one tick.
TEST(TickSourceTest, InEventModeTicksComeOnNewsAndWhenTheNextStepIsDue) {
  int ticks = 0;
  Clock::time_point next = Clock::time_point::max();
  // Like a run, it needs no step once its deadline has been seen.
  CTickSource ticker(
      [&] {
        ++ticks;
        if (Clock::now() >= next) {
          next = Clock::time_point::max();
        }
      },
      [&] { return next; });
  ASSERT_TRUE(ticker.Start(StepMode::Event));
  ASSERT_TRUE(WaitUntil([&] { return ticks == 1; }));
  RunUntilMarker(5 * CTickSource::kPeriodMs);
  EXPECT_EQ(ticks, 1) << "nothing was due";

  const CSerialCommPort::NewsHandler news = ticker.NewsHandler();
  std::thread worker([&] {
    for (int n = 0; n < 100; ++n) {
      news();
    }
  });
  worker.join();
  ASSERT_TRUE(WaitUntil([&] { return ticks >= 2; }));
  RunUntilMarker(5 * CTickSource::kPeriodMs);
  EXPECT_LE(ticks, 3) << "a burst of news is not a burst of ticks";

  const int before = ticks;
  next = Clock::now() + 30ms;
  news();
  ASSERT_TRUE(WaitUntil([&] { return ticks == before + 2; })) << "the news, then the deadline";
  ticker.Stop();
}

}  // namespace
