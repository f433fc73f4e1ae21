/*
 * Works out a tty's added delay from where sysfs places its device number. OfDevice resolves the
 * number's link to the real device directory, OnUsb looks for a bus in that path, and TimerOf
 * reads the driver's setting for the adapters found there.
 */
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "serial/TtyLatency.h"
#include "serial/UsbLatency.h"

namespace tty_latency {
namespace {

namespace fs = std::filesystem;

// A device below a USB host controller's root hub ("usb1") sits on the bus, whatever its driver.
bool OnUsb(const fs::path& device) {
  return std::any_of(device.begin(), device.end(), [](const fs::path& part) {
    const std::string name = part.string();
    // "usb1" matches; a bare "usb" or a name such as "usbmisc" does not.
    return name.size() > 3 && name.compare(0, 3, "usb") == 0 &&
           std::all_of(name.begin() + 3, name.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
  });
}

// The driver's setting in milliseconds (1 to 255 on FTDI's chips).
std::chrono::milliseconds TimerOf(const fs::path& setting) {
  std::ifstream in(setting);
  long milliseconds = -1;
  // A missing file, text that is no number and a value outside 0 to 255 all end in the default
  // timer.
  if (in >> milliseconds && milliseconds >= 0 && milliseconds <= 255) {
    return std::chrono::milliseconds(milliseconds);
  }
  return usb_latency::kDefaultTimer;
}

}  // namespace

std::chrono::milliseconds OfDevice(dev_t device, const std::string& sysfs) {
  const fs::path node = fs::path(sysfs) / "dev" / "char" /
                        (std::to_string(major(device)) + ":" + std::to_string(minor(device)));
  std::error_code noNode;
  std::error_code noRoot;
  const fs::path real = fs::canonical(node, noNode);
  const fs::path root = fs::canonical(sysfs, noRoot);
  if (noNode || noRoot) {
    return kPseudoTerminal;
  }
  // Only the part below the sysfs root is searched, so a folder named like a bus above that root
  // cannot count.
  if (!OnUsb(real.lexically_relative(root))) {
    return std::chrono::milliseconds(0);
  }
  return usb_latency::OfAdapter(TimerOf(real / "device" / "latency_timer"));
}

}  // namespace tty_latency
