/*
 * Checks how the names of Windows serial ports are accepted, respelled, compared and refused.
 * CWin32ComLine turns a name or a port number into a line to open, while com_ports judges names
 * and tells whether two spellings mean one port. Refusals are compared word for word, so a changed
 * message fails here.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "serial/CWin32ComLine.h"
#include "serial/ComPorts.h"

namespace {

TEST(Win32ComLine, PortNamesReachEveryComNumberThroughTheDeviceNamespace) {
  // An empty device marks a name that must be refused; COM0, COM1, COM255 and COM256 probe both
  // ends of the range.
  const struct {
    const char* name;
    const char* device;
  } cases[] = {
      {"COM1", "\\\\.\\COM1"},
      {"com5", "\\\\.\\COM5"},
      {"COM10", "\\\\.\\COM10"},
      {"\\\\.\\COM255", "\\\\.\\COM255"},
      {"\\\\.\\com12", "\\\\.\\COM12"},
      {"COM256", ""},
      {"COM0", ""},
      {"COM05", ""},
      {"COM", ""},
      {"COM1 ", ""},
      {"LPT1", ""},
      {"/dev/ttyS0", ""},
      {"C:\\COM1", ""},
      {"\\\\?\\COM1", ""},
      {"COM-1", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CWin32ComLine::DeviceName(c.name), c.device) << '"' << c.name << '"';
  }
}

TEST(Win32ComLine, OpeningWhatIsNoPortSaysWhy) {
  std::string reason;
  EXPECT_EQ(CWin32ComLine::Open("/dev/ttyUSB0", reason), nullptr);
  EXPECT_EQ(reason, "/dev/ttyUSB0 is not a COM port (COM1 to COM255, or \\\\.\\COMn)");
  // COM200 is well formed, so this refusal needs a computer that has no such port.
  EXPECT_EQ(CWin32ComLine::Open("COM200", reason), nullptr);
  EXPECT_EQ(reason, "there is no port COM200 on this computer");
}

TEST(Win32ComLine, APortNumberWithoutANameIsRefusedByTheOpener) {
  // The lookup yields an empty name, so the message has to come from the number itself: 300 gives
  // COM300.
  const SerialLineOpener open = CWin32ComLine::OpenerFor([](int) { return std::string(); });
  std::string reason;
  EXPECT_EQ(open(300, reason), nullptr);
  EXPECT_EQ(reason, "COM300 is not a port number from 1 to 255");
}

// Two boards on one port would each take the other's bytes, however the port was spelled.
TEST(Win32ComLine, EverySpellingOfAPortIsOneLine) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"COM5", "com5", true},          {"COM5", "\\\\.\\COM5", true}, {"\\\\.\\com5", "COM5", true},
      {"com12", "\\\\.\\COM12", true}, {"COM5", "COM6", false},       {"COM1", "COM10", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(com_ports::SameLine(c.a, c.b), c.same) << c.a << " / " << c.b;
  }
  EXPECT_EQ(com_ports::NameProblem("\\\\.\\com255"), "");
  EXPECT_EQ(com_ports::NameProblem("/dev/ttyS0"),
            "/dev/ttyS0 is not a COM port (COM1 to COM255, or \\\\.\\COMn)");
}

}  // namespace
