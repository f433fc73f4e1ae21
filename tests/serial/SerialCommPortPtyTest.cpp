/*
 * Runs CSerialCommPort over CPosixTtyLine on the slave end of a pseudo-terminal, while the test
 * plays the target on the master end. The fixture builds the port but leaves it closed, so a test
 * can record the process's threads first and then pick out the worker that OpenPort starts. Bytes
 * queued on the port are read back from the master, and bytes written to the master come out
 * through Take. The worker moves them in the background, so results are awaited rather than
 * expected at once.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SerialTestSupport.h"
#include "serial/CPosixTtyLine.h"
#include "serial/CSerialCommPort.h"
#include "support/RecordingPrompts.h"

namespace {

using serial_test::Pattern;
using serial_test::PtyPair;
using serial_test::ReadExactly;
using serial_test::WaitUntil;

// The one number the fixture's opener maps; for others it returns an empty path, which the port
// reports as an unmapped device.
constexpr int kPort = 3;
// One ring's worth: the largest burst the port accepts whole even if the line takes nothing
// meanwhile.
constexpr uint32_t kBurst = CSerialCommPort::kRingCapacity;

// The port as the programmer uses it, on the slave of a fresh pseudo-terminal mapped to COM3.
class PtyPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, so no test runs with a null
    // m_port.
    ASSERT_TRUE(m_pty.IsValid());
    m_port = MakePort();
  }

  std::unique_ptr<CSerialCommPort> MakePort() {
    auto port =
        std::make_unique<CSerialCommPort>(m_prompts, CPosixTtyLine::OpenerFor([this](int n) {
                                            // The lambda reads m_pty through this, so a port made
                                            // here must not outlive the fixture.
                                            return n == kPort ? m_pty.SlavePath() : std::string();
                                          }));
    port->SetParams(kPort, 38400, 0, 8, 1);
    return port;
  }

  // Queues bytes one at a time, the way the programmer does.
  bool Queue(const std::vector<uint8_t>& bytes) {
    // Stops at the first refusal; the bytes before it were accepted by their own calls and stay
    // queued.
    for (uint8_t byte : bytes) {
      if (m_port->SendBytes(&byte, 1) != 1) {
        return false;
      }
    }
    return true;
  }

  // Takes count received bytes as they arrive; fewer if they stop coming.
  std::vector<uint8_t> Take(std::size_t count) {
    std::vector<uint8_t> got;
    // The result is ignored on purpose: a timeout shows up as a short vector. The size is tested
    // before ReadByte, so no byte beyond count is taken out; with 60 bytes received, Take(50)
    // leaves 10 in the ring.
    WaitUntil([&] {
      uint8_t byte = 0;
      while (got.size() < count && m_port->ReadByte(byte) == 1) {
        got.push_back(byte);
      }
      return got.size() == count;
    });
    return got;
  }

  // The port's worker among the threads started since before (a sanitizer's runtime may have
  // started one of its own meanwhile).
  int WorkerThread(const std::set<int>& before) {
    std::vector<int> workers;
    for (int id : serial_test::ThreadsOfThisProcess()) {
      std::string name;
      // Linux keeps at most 15 characters of a thread name here, and >> stops at a space, so
      // kWorkerName has to fit both limits to match. A thread that has ended since the listing
      // leaves name empty and is passed over.
      std::ifstream("/proc/self/task/" + std::to_string(id) + "/comm") >> name;
      if (!before.contains(id) && name == CSerialCommPort::kWorkerName) {
        workers.push_back(id);
      }
    }
    // No match and several matches both give -1, so a caller never watches the wrong thread.
    return workers.size() == 1 ? workers.front() : -1;
  }

  // Members are destroyed in reverse order, so the port goes first, while the prompts it refers to
  // and the terminal it has open still exist.
  PtyPair m_pty;
  RecordingPrompts m_prompts;
  std::unique_ptr<CSerialCommPort> m_port;
};

TEST_F(PtyPortTest, OtherEndSeesRaw38400EightNoneOneWithoutFlowControl) {
  ASSERT_EQ(m_port->OpenPort(), 1);
  EXPECT_EQ(m_port->IsOpen(), 1);

  termios tio{};
  // On Linux, asking the master end returns the slave's settings, so this sees what the port set
  // without opening the slave again.
  ASSERT_EQ(::tcgetattr(m_pty.Master(), &tio), 0);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B38400));
  EXPECT_EQ(::cfgetispeed(&tio), static_cast<speed_t>(B38400));
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  // With these bits clear there is no parity, one stop bit and no RTS/CTS handshake.
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  // ICANON would hold input back until a line ends, ECHO would send the target's own bytes back to
  // it, and ISIG would turn a data byte such as 0x03 into a signal.
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  // Any of these would alter or swallow binary data: ICRNL turns 0x0D into 0x0A, ISTRIP clears the
  // top bit, and IXON takes 0x11 and 0x13 as flow control.
  EXPECT_EQ(tio.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF | IXANY | BRKINT), 0u);
  EXPECT_TRUE(m_prompts.Messages().empty());
}

TEST_F(PtyPortTest, SecondOpenOfTheSameDeviceIsRefusedUntilTheFirstCloses) {
  ASSERT_EQ(m_port->OpenPort(), 1);
  std::unique_ptr<CSerialCommPort> other = MakePort();

  EXPECT_EQ(other->OpenPort(), 0);
  EXPECT_EQ(other->IsOpen(), 0);
  // Both ports report to the same m_prompts, so a count of one also shows that the first open said
  // nothing.
  ASSERT_EQ(m_prompts.Messages().size(), 1u);
  EXPECT_EQ(m_prompts.Messages()[0].text, "Failed to open COM3");
  EXPECT_EQ(m_prompts.Messages()[0].kind, MessageKind::Warning);
  EXPECT_NE(m_prompts.Messages()[0].detail.find("in use"), std::string::npos)
      << m_prompts.Messages()[0].detail;
  // The refused open must leave the port that holds the device untouched.
  EXPECT_EQ(m_port->IsOpen(), 1);

  m_port->ClosePort();
  EXPECT_EQ(other->OpenPort(), 1);
}

TEST_F(PtyPortTest, DevicesThatCannotBeOpenedAreReportedWithTheReason) {
  const std::string plainFile =
      ::testing::TempDir() + "serial-not-a-tty-" + std::to_string(::getpid());
  { std::ofstream(plainFile) << "x"; }
  // Number 1 leads to a path that does not exist and 2 to a regular file, which can be opened but
  // is no terminal. Numbers 5 and 0 are absent from the map, so the opener returns an empty path
  // for them.
  const std::map<int, std::string> paths = {{1, "/dev/kestrin-no-such-tty"}, {2, plainFile}};
  struct Case {
    int port;
    std::string text;
    std::string detailHas;
  };
  const Case cases[] = {
      {1, "Failed to open COM1", "no such device"},
      {2, "Failed to open COM2", "not a serial device"},
      {5, "Failed to open COM5", "no device is mapped to COM5"},
      {0, "Failed to open COM0", "no device is mapped to COM0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RecordingPrompts prompts;
    CSerialCommPort port(prompts, CPosixTtyLine::OpenerFor([&](int n) {
                           return paths.count(n) != 0 ? paths.at(n) : std::string();
                         }));
    port.SetParams(c.port, 38400, 0, 8, 1);
    EXPECT_EQ(port.OpenPort(), 0);
    EXPECT_EQ(port.IsOpen(), 0);
    const uint8_t byte = 1;
    EXPECT_EQ(port.SendBytes(&byte, 1), 0);
    // Still one message after the SendBytes above: sending on a port that did not open is refused
    // by its return value alone.
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_EQ(prompts.Messages()[0].text, c.text);
    EXPECT_NE(prompts.Messages()[0].detail.find(c.detailHas), std::string::npos)
        << prompts.Messages()[0].detail;
  }
  ::unlink(plainFile.c_str());
}

TEST_F(PtyPortTest, EchoedBurstComesBackCompleteAndInOrder) {
  ASSERT_EQ(m_port->OpenPort(), 1);
  // The target collects the whole burst before it answers, so the two directions are loaded one
  // after the other; the next test mixes them.
  std::thread target([fd = m_pty.Master()] {
    const std::vector<uint8_t> got = ReadExactly(fd, kBurst);
    ASSERT_EQ(::write(fd, got.data(), got.size()), static_cast<ssize_t>(got.size()));
  });
  const std::vector<uint8_t> burst = Pattern(kBurst);

  ASSERT_TRUE(Queue(burst));
  const std::vector<uint8_t> echo = Take(kBurst);
  target.join();

  EXPECT_EQ(echo, burst);
  EXPECT_FALSE(m_port->LineFailed());
}

TEST_F(PtyPortTest, EchoedBytesByteByByteComeBackInOrderWhileTheProgrammerReads) {
  ASSERT_EQ(m_port->OpenPort(), 1);
  std::thread target([fd = m_pty.Master()] {
    for (std::size_t i = 0; i < 2000; ++i) {
      const std::vector<uint8_t> byte = ReadExactly(fd, 1);
      // Giving up ends the thread, so the join still returns and the missing echo shows in the
      // final comparison.
      if (byte.size() != 1 || ::write(fd, byte.data(), 1) != 1) {
        return;
      }
    }
  });
  const std::vector<uint8_t> sent = Pattern(2000, 7);
  std::vector<uint8_t> echo;
  // 2000 bytes in steps of 50 make 40 rounds; the last starts at 1950 and ends exactly at
  // sent.end(), so the length must stay a multiple of the step.
  for (std::size_t i = 0; i < sent.size(); i += 50) {
    ASSERT_TRUE(
        Queue({sent.begin() + static_cast<long>(i), sent.begin() + static_cast<long>(i) + 50}));
    const std::vector<uint8_t> part = Take(50);
    echo.insert(echo.end(), part.begin(), part.end());
  }
  target.join();
  EXPECT_EQ(echo, sent);
}

TEST_F(PtyPortTest, ClosingDuringABurstReturnsOnceEveryQueuedByteIsOnTheLine) {
  ASSERT_EQ(m_port->OpenPort(), 1);
  // The line is already full, so the burst is still queued when the close comes.
  const std::size_t stuffed = serial_test::StuffUntilFull(m_pty.Slave());
  ASSERT_GT(stuffed, 0u);
  const std::vector<uint8_t> burst = Pattern(kBurst, 3);
  ASSERT_TRUE(Queue(burst));

  // The reader has to be running before ClosePort is called, because the close waits for room on
  // the line that only this thread makes.
  std::thread slowTarget([&] {
    const std::vector<uint8_t> got =
        ReadExactly(m_pty.Master(), stuffed + kBurst, std::chrono::microseconds(200));
    ASSERT_EQ(got.size(), stuffed + kBurst);
    // The stuffed bytes went out first, so the burst is the last kBurst bytes. The size check
    // above keeps got.end() - kBurst inside the vector.
    EXPECT_TRUE(std::equal(burst.begin(), burst.end(), got.end() - kBurst));
  });

  EXPECT_EQ(m_port->ClosePort(), 1);
  EXPECT_EQ(m_port->IsOpen(), 0);
  slowTarget.join();
}

TEST_F(PtyPortTest, TargetThatHangsUpFailsTheLineAndClosingStillEnds) {
  // The situations the worker can be in when the line dies: nothing to do, output it cannot get
  // rid of, and input it has no room for.
  enum class Busy { Idle, Sending, ReceiveRingFull };
  for (const Busy busy : {Busy::Idle, Busy::Sending, Busy::ReceiveRingFull}) {
    SCOPED_TRACE(static_cast<int>(busy));
    PtyPair pty;
    ASSERT_TRUE(pty.IsValid());
    RecordingPrompts prompts;
    CSerialCommPort port(prompts, CPosixTtyLine::OpenerFor([&](int) { return pty.SlavePath(); }));
    port.SetParams(1, 38400, 0, 8, 1);
    const std::set<int> before = serial_test::ThreadsOfThisProcess();
    ASSERT_EQ(port.OpenPort(), 1);
    const int worker = WorkerThread(before);
    ASSERT_NE(worker, -1);
    if (busy == Busy::Sending) {
      // Filling the line first keeps the burst in the transmit ring, so bytes are still waiting
      // when the master closes.
      serial_test::StuffUntilFull(pty.Slave());
      const std::vector<uint8_t> burst = Pattern(kBurst);
      ASSERT_EQ(port.SendBytes(burst.data(), static_cast<int>(burst.size())), 1);
    } else if (busy == Busy::ReceiveRingFull) {
      // Ten bytes more than the ring holds, so input is still pending at the terminal while the
      // worker cannot take it in.
      const std::vector<uint8_t> flood = Pattern(kBurst + 10);
      ASSERT_EQ(::write(pty.Master(), flood.data(), flood.size()),
                static_cast<ssize_t>(flood.size()));
      ASSERT_TRUE(WaitUntil([&] { return port.ReceivedCount() == kBurst; }));
    }

    pty.CloseMaster();

    ASSERT_TRUE(WaitUntil([&] { return port.LineFailed(); }));
    EXPECT_FALSE(port.LineFailure().empty());
    EXPECT_TRUE(serial_test::SleepsSteadily(worker))
        << "a failed line must not keep the worker busy";
    // Closing runs on its own thread so that the wait can be bounded. In the Sending case the
    // queued bytes can no longer be delivered, and ClosePort must return 1 without waiting for
    // them.
    auto closing = std::async(std::launch::async, [&] { return port.ClosePort(); });
    ASSERT_EQ(closing.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(closing.get(), 1);
    EXPECT_EQ(port.IsOpen(), 0);
    // A line lost after opening is told through LineFailed and LineFailure, not through a prompt.
    EXPECT_TRUE(prompts.Messages().empty());
  }
}

TEST_F(PtyPortTest, IdleWorkerSleepsUntilThereIsWork) {
  const std::set<int> before = serial_test::ThreadsOfThisProcess();
  ASSERT_EQ(m_port->OpenPort(), 1);
  const int worker = WorkerThread(before);
  ASSERT_NE(worker, -1);
  EXPECT_TRUE(serial_test::SleepsSteadily(worker));
}

// While the programmer waits for a count of bytes the worker may sleep until they are all in;
// a catch-up must still count the few that came, and the rest, arriving in pieces, must still
// bring the news.
TEST_F(PtyPortTest, AwaitedBytesThatComeInPiecesAreCountedAtACatchUpAndBringNewsWhenAllIn) {
  // Atomic because the handler can run on the port's worker while the test reads the count.
  std::atomic<int> news{0};
  m_port->SetNewsHandler([&] { ++news; });
  ASSERT_EQ(m_port->OpenPort(), 1);
  m_port->WatchReceived(100);
  const std::vector<uint8_t> sent = Pattern(100, 13);
  ASSERT_EQ(::write(m_pty.Master(), sent.data(), 40), 40);
  // Gives the 40 bytes time to arrive while the watch for 100 is still unmet, so the count below
  // depends on the catch-up and not on news.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));

  m_port->CatchUp();
  EXPECT_EQ(m_port->ReceivedCount(), 40u);
  EXPECT_EQ(news.load(), 0);

  // Three more writes, at 40, 60 and 80, bring the total to exactly the 100 awaited.
  for (std::size_t at = 40; at < sent.size(); at += 20) {
    ASSERT_EQ(::write(m_pty.Master(), sent.data() + at, 20), 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(WaitUntil([&] { return news.load() == 1; }));
  EXPECT_EQ(Take(100), sent);
}

TEST_F(PtyPortTest, ReopenedPortStartsEmptyAndDropsWhatCameWhileClosed) {
  ASSERT_EQ(m_port->OpenPort(), 1);
  const std::vector<uint8_t> first = {1, 2, 3, 4};
  ASSERT_EQ(::write(m_pty.Master(), first.data(), first.size()), 4);
  // Waiting until the bytes are in the ring makes sure the reopened port has something of its own
  // to forget.
  ASSERT_TRUE(WaitUntil([&] { return m_port->ReceivedCount() == 4; }));
  m_port->ClosePort();
  const std::vector<uint8_t> stale = {9, 9, 9};
  // These bytes arrive while no port is reading and wait in the terminal, so the next open has to
  // discard them there as well as empty its ring.
  ASSERT_EQ(::write(m_pty.Master(), stale.data(), stale.size()), 3);

  ASSERT_EQ(m_port->OpenPort(), 1);
  EXPECT_EQ(m_port->ReceivedCount(), 0u);
  uint8_t byte = 0x77;
  EXPECT_EQ(m_port->ReadByte(byte), 0);
  // ReadByte leaves its argument alone when there is nothing to read.
  EXPECT_EQ(byte, 0x77);

  const std::vector<uint8_t> fresh = {10, 20, 30};
  ASSERT_EQ(::write(m_pty.Master(), fresh.data(), fresh.size()), 3);
  EXPECT_EQ(Take(3), fresh);
  EXPECT_EQ(m_port->ReceivedCount(), 0u);
}

TEST_F(PtyPortTest, FullReceiveRingKeepsItsBytesAndTheSurplusWaitsInTheDriver) {
  const std::set<int> before = serial_test::ThreadsOfThisProcess();
  ASSERT_EQ(m_port->OpenPort(), 1);
  const int worker = WorkerThread(before);
  ASSERT_NE(worker, -1);
  const std::vector<uint8_t> flood = Pattern(kBurst + 500, 11);
  ASSERT_EQ(::write(m_pty.Master(), flood.data(), flood.size()),
            static_cast<ssize_t>(flood.size()));

  // The count stops at the ring's capacity; the other 500 bytes stay outside until Take makes
  // room, then follow in order.
  ASSERT_TRUE(WaitUntil([&] { return m_port->ReceivedCount() == kBurst; }));
  EXPECT_TRUE(serial_test::SleepsSteadily(worker)) << "a full ring must not keep the worker busy";
  EXPECT_EQ(Take(kBurst), std::vector<uint8_t>(flood.begin(), flood.begin() + kBurst));
  EXPECT_EQ(Take(500), std::vector<uint8_t>(flood.begin() + kBurst, flood.end()));
  EXPECT_FALSE(m_port->LineFailed());
}

TEST_F(PtyPortTest, ClosingAPortThatIsNotOpenIsHarmless) {
  EXPECT_EQ(m_port->ClosePort(), 1);
  ASSERT_EQ(m_port->OpenPort(), 1);
  EXPECT_EQ(m_port->ClosePort(), 1);
  EXPECT_EQ(m_port->ClosePort(), 1);
  EXPECT_EQ(m_port->IsOpen(), 0);
}

TEST_F(PtyPortTest, DestroyingAnOpenPortEndsItsWorker) {
  const std::set<int> before = serial_test::ThreadsOfThisProcess();
  ASSERT_EQ(m_port->OpenPort(), 1);
  const int worker = WorkerThread(before);
  ASSERT_NE(worker, -1);
  const uint8_t byte = 0x42;
  ASSERT_EQ(m_port->SendBytes(&byte, 1), 1);

  m_port.reset();

  // The kernel may list a finished thread for a moment longer, so its disappearance is awaited.
  EXPECT_TRUE(WaitUntil([&] { return serial_test::ThreadsOfThisProcess().count(worker) == 0; }));
  // The byte was queued just before the port was destroyed, so destruction has to send what is
  // pending, as ClosePort does.
  EXPECT_EQ(ReadExactly(m_pty.Master(), 1), std::vector<uint8_t>{0x42});
}

}  // namespace
