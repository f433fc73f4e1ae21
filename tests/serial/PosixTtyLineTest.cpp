#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "SerialTestSupport.h"
#include "serial/CPosixTtyLine.h"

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
    ASSERT_TRUE(line->Configure(c.settings, reason)) << reason;

    termios tio{};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), c.speed);
    EXPECT_EQ(::cfgetispeed(&tio), c.speed);
    EXPECT_EQ(tio.c_cflag & CSTOPB, c.stop);
    EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
  }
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
    reason.clear();
    EXPECT_FALSE(line->Configure(c.settings, reason));
    EXPECT_NE(reason.find(c.reasonHas), std::string::npos) << reason;
  }
  termios after{};
  ASSERT_EQ(::tcgetattr(pty.Slave(), &after), 0);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
}

TEST(PosixTtyLineTest, DeniedPermissionNamesTheGroupThatOwnsTheDevice) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root is never denied";
  }
  PtyPair pty;
  ASSERT_TRUE(pty.IsValid());
  ASSERT_EQ(::fchmod(pty.Slave(), 0), 0);
  std::string reason;
  EXPECT_EQ(CPosixTtyLine::Open(pty.SlavePath(), reason), nullptr);
  EXPECT_NE(reason.find("permission denied"), std::string::npos) << reason;
  EXPECT_NE(reason.find("group"), std::string::npos) << reason;
}

}  // namespace
