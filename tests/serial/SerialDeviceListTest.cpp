/*
 * Checks how CSerialDeviceList finds serial devices, using a made-up /dev and /sys in a temporary
 * directory instead of the machine's own. The helpers lay out plain files and symbolic links the
 * way the kernel and udev would, and each test then compares what List or Find returns. The list
 * takes both roots as arguments, so the result does not depend on the hardware present.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "serial/CSerialDeviceList.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// A machine of our own: device nodes under dev/ and what the kernel tells under sys/.
class SerialDeviceListTest : public ::testing::Test {
 protected:
  // With an empty path, Dev() and Sys() would become relative and the helpers would write into the
  // working directory.
  void SetUp() override { ASSERT_FALSE(m_dir.Path().empty()); }

  fs::path Dev() const { return fs::path(m_dir.Path()) / "dev"; }
  fs::path Sys() const { return fs::path(m_dir.Path()) / "sys"; }

  void Node(const std::string& name) {
    fs::create_directories(Dev());
    // An ordinary empty file plays the device node, so these tests hold only while the list does
    // not insist on a character device.
    std::ofstream(Dev() / name);
  }
  static void Text(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
  }
  // Links sys/class/tty/<name>/device to sys/devices/<devicePath>, bound to driver.
  void SysTty(const std::string& name, const std::string& devicePath, const std::string& driver) {
    // The driver's name is carried by the last part of the driver link's target, as in sysfs. Call
    // this once per device in a test: creating a link that already exists throws.
    const fs::path device = Sys() / "devices" / devicePath;
    fs::create_directories(device);
    fs::create_directories(Sys() / "bus" / "drivers" / driver);
    fs::create_directory_symlink(Sys() / "bus" / "drivers" / driver, device / "driver");
    fs::create_directories(Sys() / "class" / "tty" / name);
    fs::create_directory_symlink(device, Sys() / "class" / "tty" / name / "device");
  }
  void ById(const std::string& link, const std::string& target) {
    fs::create_directories(Dev() / "serial" / "by-id");
    // The link is relative, as udev makes them: from dev/serial/by-id, ../../ttyUSB0 leads to
    // dev/ttyUSB0. The target need not exist, which is how a stale link is made.
    fs::create_symlink(fs::path("../..") / target, Dev() / "serial" / "by-id" / link);
  }

  TempDir m_dir;
};

TEST_F(SerialDeviceListTest, ListsAdaptersAndRealOnBoardPortsWithWhatTheKernelKnows) {
  // The names after ttyACM0 must be left out: tty0 and console are not serial ports, and ttyS and
  // ttySX lack the number.
  for (const char* name : {"ttyS0", "ttyS1", "ttyS10", "ttyS2", "ttyUSB0", "ttyACM0", "tty0",
                           "ttyS", "ttySX", "console"}) {
    Node(name);
  }
  for (const char* uart : {"ttyS0", "ttyS10", "ttyS2"}) {
    Text(Sys() / "class" / "tty" / uart / "type", "4");
  }
  Text(Sys() / "class" / "tty" / "ttyS1" / "type", "0");  // no UART behind it
  SysTty("ttyUSB0", "usb1/1-1/1-1:1.0/ttyUSB0", "ftdi_sio");
  // The USB details sit in usb1/1-1, two levels above the directory that the tty's device link
  // leads to, so they are found only by climbing from there.
  Text(Sys() / "devices" / "usb1" / "1-1" / "idVendor", "0403");
  Text(Sys() / "devices" / "usb1" / "1-1" / "idProduct", "6001");
  Text(Sys() / "devices" / "usb1" / "1-1" / "manufacturer", "FTDI");
  Text(Sys() / "devices" / "usb1" / "1-1" / "product", "FT232R USB UART");
  ById("usb-FTDI_FT232R_USB_UART_A1-if00-port0", "ttyUSB0");

  const std::vector<SerialDeviceInfo> devices = CSerialDeviceList(Dev(), Sys()).List();

  std::vector<std::string> paths;
  for (const SerialDeviceInfo& device : devices) {
    paths.push_back(fs::path(device.path).filename().string());
  }
  // Numbers are ordered by value, so ttyS2 comes before ttyS10. ttyS1 is missing because its type
  // is 0, while ttyACM0 is listed although nothing under sys/ describes it.
  EXPECT_EQ(paths, (std::vector<std::string>{"ttyACM0", "ttyS0", "ttyS2", "ttyS10", "ttyUSB0"}));
  ASSERT_EQ(devices.size(), 5u);
  const SerialDeviceInfo& usb = devices.back();
  EXPECT_EQ(fs::path(usb.byIdPath).filename(), "usb-FTDI_FT232R_USB_UART_A1-if00-port0");
  EXPECT_EQ(usb.driver, "ftdi_sio");
  EXPECT_EQ(usb.vendorId, "0403");
  EXPECT_EQ(usb.productId, "6001");
  EXPECT_EQ(usb.manufacturer, "FTDI");
  EXPECT_EQ(usb.product, "FT232R USB UART");
  // Entry 0 is ttyACM0, which has neither a sysfs entry nor a by-id link; unknown details stay
  // empty and do not drop the device.
  EXPECT_EQ(devices[0].vendorId, "");
  EXPECT_EQ(devices[0].byIdPath, "");
}

TEST_F(SerialDeviceListTest, DeviceKnownOnlyByItsStableNameIsListed) {
  Node("ttyXRUSB0");
  // This link alone qualifies the device: its name is in none of the families used above and sys/
  // says nothing about it.
  ById("usb-Exar_XR21V1410-if00", "ttyXRUSB0");

  const std::vector<SerialDeviceInfo> devices = CSerialDeviceList(Dev(), Sys()).List();

  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(fs::path(devices[0].path).filename(), "ttyXRUSB0");
  EXPECT_EQ(fs::path(devices[0].byIdPath).filename(), "usb-Exar_XR21V1410-if00");
}

// A record names the adapter a board was on by its USB serial number, whichever name of the
// device the user gave.
TEST_F(SerialDeviceListTest, FindsADeviceByAnyOfItsNamesWithItsUsbSerialNumber) {
  Node("ttyUSB0");
  Node("ttyS0");
  Text(Sys() / "class" / "tty" / "ttyS0" / "type", "4");
  SysTty("ttyUSB0", "usb1/1-1/1-1:1.0/ttyUSB0", "ftdi_sio");
  Text(Sys() / "devices" / "usb1" / "1-1" / "idVendor", "0403");
  Text(Sys() / "devices" / "usb1" / "1-1" / "serial", "A1B2C3");
  ById("usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0", "ttyUSB0");
  const CSerialDeviceList list(Dev(), Sys());

  for (const fs::path& name :
       {Dev() / "ttyUSB0",
        Dev() / "serial" / "by-id" / "usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0"}) {
    const std::optional<SerialDeviceInfo> found = list.Find(name.string());
    ASSERT_TRUE(found.has_value()) << name;
    // Whichever name was asked for, path gives the node itself and not the link.
    EXPECT_EQ(fs::path(found->path).filename(), "ttyUSB0");
    EXPECT_EQ(found->serialNumber, "A1B2C3");
  }
  const std::optional<SerialDeviceInfo> onBoard = list.Find((Dev() / "ttyS0").string());
  ASSERT_TRUE(onBoard.has_value());
  // An on-board port has no USB parent, so it is found with an empty serial number, unlike a
  // missing node, which gives no value at all.
  EXPECT_EQ(onBoard->serialNumber, "");
  EXPECT_FALSE(list.Find((Dev() / "ttyUSB9").string()).has_value());
  Node("pts5");  // a device of no serial family: not one of the list
  EXPECT_FALSE(list.Find((Dev() / "pts5").string()).has_value());
}

TEST_F(SerialDeviceListTest, MachineWithoutSerialDevicesGivesAnEmptyList) {
  // Neither dev/ nor sys/ has been created yet, so missing directories must count as no devices
  // and not as an error.
  EXPECT_TRUE(CSerialDeviceList(Dev(), Sys()).List().empty());
  Node("tty0");
  ById("usb-gone-if00", "ttyUSB7");  // a stale link to nothing
  EXPECT_TRUE(CSerialDeviceList(Dev(), Sys()).List().empty());
}

}  // namespace
