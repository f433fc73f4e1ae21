#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "SerialTestSupport.h"
#include "serial/CPosixTtyLine.h"
#include "serial/TtyAccess.h"
#include "support/ExecutedChild.h"
#include "support/LineSettings.h"

namespace {

using serial_test::PtyPair;

// A pseudo-terminal keeps the rate and the stop bits it is given (it forces 8 bits, no parity).
TEST(PosixTtyLineTest, RateAndStopBitsOtherThanTheDefaultReachTheDevice) {
  struct Case {
    LineSettings settings;
    speed_t speed;
    tcflag_t stop;
  };
  const Case cases[] = {
      {{9600, 0, 8, 2}, B9600, CSTOPB},
      {{115200, 0, 8, 1}, B115200, 0},
      {{1200, 0, 8, 2}, B1200, CSTOPB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings.baud);
    PtyPair pty;
    ASSERT_TRUE(pty.IsValid());
    std::string reason;
    std::unique_ptr<CPosixTtyLine> line = CPosixTtyLine::Open(pty.SlavePath(), reason);
    ASSERT_NE(line, nullptr) << reason;
    const Result configured = line->Configure(c.settings);
    ASSERT_TRUE(configured.Ok()) << configured.Reason();

    termios tio{};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), c.speed);
    EXPECT_EQ(::cfgetispeed(&tio), c.speed);
    EXPECT_EQ(tio.c_cflag & CSTOPB, c.stop);
    EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
  }
}

// A pseudo-terminal's other end is a program that the system must run before it answers: the
// line gives it time for that, as this system's sysfs shows the device for one.
TEST(PosixTtyLineTest, APseudoTerminalGivesTheProgramAtItsOtherEndTime) {
  PtyPair pty;
  ASSERT_TRUE(pty.IsValid());
  std::string reason;
  std::unique_ptr<CPosixTtyLine> line = CPosixTtyLine::Open(pty.SlavePath(), reason);
  ASSERT_NE(line, nullptr) << reason;
  const Result configured = line->Configure(LineSettings{});
  ASSERT_TRUE(configured.Ok()) << configured.Reason();

  EXPECT_EQ(line->DeliveryLatency(), std::chrono::milliseconds(20));
}

TEST(PosixTtyLineTest, SettingsTheDeviceCannotTakeAreRefusedWithTheReason) {
  struct Case {
    LineSettings settings;
    std::string reasonHas;
  };
  const Case cases[] = {
      {{12345, 0, 8, 1}, "baud rate 12345"},
      {{38400, 3, 8, 1}, "parity"},
      {{38400, 0, 9, 1}, "data bits"},
      {{38400, 0, 8, 3}, "stop bits"},
  };
  PtyPair pty;
  ASSERT_TRUE(pty.IsValid());
  std::string reason;
  std::unique_ptr<CPosixTtyLine> line = CPosixTtyLine::Open(pty.SlavePath(), reason);
  ASSERT_NE(line, nullptr) << reason;
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.Slave(), &before), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reasonHas);
    const Result configured = line->Configure(c.settings);
    EXPECT_FALSE(configured.Ok());
    EXPECT_NE(configured.Reason().find(c.reasonHas), std::string::npos) << configured.Reason();
  }
  termios after{};
  ASSERT_EQ(::tcgetattr(pty.Slave(), &after), 0);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
}

// The next program to open the device must find it as this one did: a fresh pseudo-terminal's
// cooked settings, or settings of its own, whatever the line changed meanwhile (the raw mode
// of Configure, the byte count a wait asks for).
TEST(PosixTtyLineTest, ClosingGivesTheDeviceBackWithTheSettingsItWasFoundWith) {
  for (const bool distinctive : {false, true}) {
    SCOPED_TRACE(distinctive ? "distinctive settings" : "a fresh pseudo-terminal");
    PtyPair pty;
    ASSERT_TRUE(pty.IsValid());
    termios found{};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &found), 0);
    if (distinctive) {
      MakeDistinctive(found);
      ASSERT_EQ(::tcsetattr(pty.Slave(), TCSANOW, &found), 0);
      ASSERT_EQ(::tcgetattr(pty.Slave(), &found), 0);
    }
    ASSERT_NE(found.c_lflag & ICANON, 0u) << "the test needs a line that is not raw";
    std::string reason;
    std::unique_ptr<CPosixTtyLine> line = CPosixTtyLine::Open(pty.SlavePath(), reason);
    ASSERT_NE(line, nullptr) << reason;
    const Result configured = line->Configure(LineSettings{});
    ASSERT_TRUE(configured.Ok()) << configured.Reason();
    LineInterest interest;
    interest.read = true;
    interest.readAtLeast = 100;
    line->Wait(interest, std::chrono::milliseconds(0));
    termios changed{};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &changed), 0);
    ASSERT_NE(LineSettingsText(changed), LineSettingsText(found));
    EXPECT_EQ(changed.c_cc[VMIN], 100);

    line.reset();
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &after), 0);
    EXPECT_EQ(LineSettingsText(after), LineSettingsText(found));
  }
}

// The remedy fits who may open the node; joining "root" is never one of them.
TEST(PosixTtyLineTest, DeniedPermissionNamesTheRemedyThatFitsTheNode) {
  struct Case {
    const char* what;
    tty_access::NodeOwnership node;
    std::vector<std::string> says;
    std::vector<std::string> never;
  };
  const Case cases[] = {
      {"group may open it",
       {0660, "root", "dialout", false, false},
       {"group \"dialout\"", "sudo usermod -aG dialout \"$USER\"", "log in again"},
       {"udev"}},
      {"only the root group may open it",
       {0660, "root", "root", true, false},
       {"\"root\"", "udev rule"},
       {"usermod"}},
      {"owner only",
       {0600, "ana", "ana", false, false},
       {"only its owner \"ana\"", "0600", "udev rule"},
       {"usermod"}},
      {"the group may write but not read",
       {0620, "root", "tty", false, false},
       {"only its owner \"root\"", "udev rule"},
       {"usermod"}},
      {"this session has the group already",
       {0660, "root", "dialout", false, true},
       {"has its group \"dialout\"", "access control list"},
       {"usermod", "udev"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string advice = tty_access::PermissionAdvice("/dev/ttyUSB0", c.node);
    EXPECT_EQ(advice.rfind("permission denied on /dev/ttyUSB0", 0), 0u) << advice;
    for (const std::string& text : c.says) {
      EXPECT_NE(advice.find(text), std::string::npos) << advice;
    }
    for (const std::string& text : c.never) {
      EXPECT_EQ(advice.find(text), std::string::npos) << advice;
    }
    EXPECT_EQ(advice.find("-aG root"), std::string::npos) << advice;
  }
}

TEST(PosixTtyLineTest, DeniedPermissionOnARealNodeGivesItsRemedy) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root is never denied";
  }
  PtyPair pty;
  ASSERT_TRUE(pty.IsValid());
  ASSERT_EQ(::fchmod(pty.Slave(), 0), 0);
  std::string reason;
  EXPECT_EQ(CPosixTtyLine::Open(pty.SlavePath(), reason), nullptr);
  EXPECT_EQ(reason.rfind("permission denied on " + pty.SlavePath(), 0), 0u) << reason;
  EXPECT_NE(reason.find("only its owner"), std::string::npos) << reason;
  EXPECT_NE(reason.find("udev rule"), std::string::npos) << reason;
}

// `sleep` in a child process that keeps one descriptor open (every other one of the test's
// descriptors that it inherits is closed on exec or here).
ExecutedChild HoldingProcess(int keep, int drop) {
  return ExecutedChild([keep, drop] {
    ::close(drop);
    ::fcntl(keep, F_SETFD, 0);
    ::execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
  });
}

// A program that opened the device without taking it for itself would read the board's
// answers away: the open is refused, naming it.
TEST(PosixTtyLineTest, AnotherProgramHoldingTheDeviceIsNamed) {
  PtyPair pty;
  ASSERT_TRUE(pty.IsValid());
  const ExecutedChild holder = HoldingProcess(pty.Slave(), pty.Master());
  ASSERT_TRUE(holder.Running());
  std::string reason;
  EXPECT_EQ(CPosixTtyLine::Open(pty.SlavePath(), reason), nullptr);
  EXPECT_EQ(reason, pty.SlavePath() + " is in use by another program: sleep (pid " +
                        std::to_string(holder.Pid()) + ")");
}

// The simulated board holds the pseudo-terminal's other end, and this process holds the
// device itself: neither is another user of the line.
TEST(PosixTtyLineTest, TheOtherEndAndThisProcessAreNoOtherUsers) {
  PtyPair pty;
  ASSERT_TRUE(pty.IsValid());
  const ExecutedChild board = HoldingProcess(pty.Master(), pty.Slave());
  ASSERT_TRUE(board.Running());
  std::string reason;
  EXPECT_NE(CPosixTtyLine::Open(pty.SlavePath(), reason), nullptr) << reason;
}

// A board emulator that keeps both sides of its pseudo-terminal open is the line's far end.
TEST(PosixTtyLineTest, AnEmulatorHoldingBothEndsIsNoOtherUser) {
  PtyPair pty;
  ASSERT_TRUE(pty.IsValid());
  const ExecutedChild emulator([&pty] {
    ::fcntl(pty.Master(), F_SETFD, 0);
    ::fcntl(pty.Slave(), F_SETFD, 0);
    ::execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
  });
  ASSERT_TRUE(emulator.Running());
  std::string reason;
  EXPECT_NE(CPosixTtyLine::Open(pty.SlavePath(), reason), nullptr) << reason;
}

// The controlling terminal, by /dev/tty or by its own name, is refused like a device in use.
// A child of its own session makes the pseudo-terminal its controlling terminal.
TEST(PosixTtyLineTest, TheTerminalThisProgramRunsInIsRefused) {
  PtyPair pty;
  ASSERT_TRUE(pty.IsValid());
  const std::string slave = pty.SlavePath();
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    if (::setsid() < 0 || ::open(slave.c_str(), O_RDWR) < 0) {
      ::_exit(3);
    }
    int failures = 0;
    for (const std::string& path : {std::string("/dev/tty"), slave}) {
      std::string reason;
      const bool refused = CPosixTtyLine::Open(path, reason) == nullptr;
      failures +=
          refused && reason == path + " is in use: it is the terminal this program runs in" ? 0 : 1;
    }
    ::_exit(failures);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no controlling terminal; else how many were taken";
}

}  // namespace
