#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "serial/TtyLatency.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// A tty as the kernel lays it out in sysfs: the class device under devices/, its "device" link
// to the device that carries it (the adapter's port, where FTDI's driver keeps latency_timer),
// and the dev/char/MAJOR:MINOR link by which the system finds it from a device number.
struct Tty {
  const char* name;
  std::string classDir;              // under devices/
  std::string carrier;               // under devices/; "" for a device sysfs does not list
  std::optional<std::string> timer;  // latency_timer's text in the carrier, when it has one
  milliseconds latency;
};

class TtyLatencyTest : public ::testing::Test {
 protected:
  // The device number of the tty laid out under root.
  static dev_t LayOut(const fs::path& root, const Tty& tty, unsigned minorNumber) {
    const dev_t number = makedev(188, minorNumber);
    if (tty.carrier.empty()) {
      return number;
    }
    const fs::path device = root / "devices" / tty.classDir;
    const fs::path carrier = root / "devices" / tty.carrier;
    fs::create_directories(device);
    fs::create_directories(carrier);
    fs::create_symlink(carrier, device / "device");
    if (tty.timer) {
      std::ofstream(carrier / "latency_timer") << *tty.timer;
    }
    fs::create_directories(root / "dev" / "char");
    fs::create_symlink(device, root / "dev" / "char" / ("188:" + std::to_string(minorNumber)));
    return number;
  }

  TempDir m_dir{"kestrin-sysfs-"};
};

TEST_F(TtyLatencyTest, AUsbAdapterHoldsBytesForItsTimerAndAFrame) {
  const std::string ftdi = "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0";
  const std::string acm = "pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0";
  const std::string uart = "pnp0/00:00/00:00:0/00:00:0.0";
  const Tty ttys[] = {
      {"an FTDI adapter at its factory setting", ftdi + "/tty/ttyUSB0", ftdi, "16\n",
       milliseconds(17)},
      {"an FTDI adapter that the low-latency flag set to 1 ms", ftdi + "/tty/ttyUSB0", ftdi, "1\n",
       milliseconds(2)},
      {"a USB device whose driver shows no timer", acm + "/tty/ttyACM0", acm, std::nullopt,
       milliseconds(17)},
      {"a timer that is no number of milliseconds", ftdi + "/tty/ttyUSB0", ftdi, "fast\n",
       milliseconds(17)},
      {"a built-in UART", uart + "/tty/ttyS0", uart, std::nullopt, milliseconds(0)},
      {"a pseudo-terminal, which sysfs does not list", "", "", std::nullopt, milliseconds(20)},
  };
  unsigned minorNumber = 0;
  for (const Tty& tty : ttys) {
    SCOPED_TRACE(tty.name);
    const fs::path root = fs::path(m_dir.Path()) / std::to_string(minorNumber);
    fs::create_directories(root);
    const dev_t number = LayOut(root, tty, minorNumber++);

    EXPECT_EQ(tty_latency::OfDevice(number, root.string()), tty.latency);
  }
}

// Only the device's own place under sysfs counts: a folder above it that happens to be called
// like a bus says nothing about the device.
TEST_F(TtyLatencyTest, ABuiltInPortUnderAFolderNamedLikeABusIsNoUsbDevice) {
  const fs::path root = fs::path(m_dir.Path()) / "usb2" / "sys";
  const Tty uart = {"a built-in UART", "platform/serial8250/tty/ttyS1", "platform/serial8250",
                    "16\n", milliseconds(0)};
  const dev_t number = LayOut(root, uart, 7);

  EXPECT_EQ(tty_latency::OfDevice(number, root.string()), milliseconds(0));
}

}  // namespace
