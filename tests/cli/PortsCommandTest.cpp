/*
 * Gives the ports command a fixed list of two ports in place of the system's and reads its printed
 * lines in order, to check that a location appears only for the port that has one.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/CPortsCommand.h"
#include "platform/CMemorySettingsStore.h"

namespace {

// The engineer copies a port's place from this list into a station's job.
TEST(PortsCommandTest, APortsPlaceIsShownBesideItsNameWhereTheSystemKnowsIt) {
  SerialDeviceInfo placed;
  placed.path = "COM7";
  placed.product = "USB Serial Port (COM7)";
  placed.locationPaths = {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(2)",
                          "ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)#ACPI(HS02)"};
  SerialDeviceInfo unplaced;
  unplaced.path = "COM1";
  CMemorySettingsStore settings;
  std::ostringstream out;
  std::ostringstream err;
  CPortsCommand ports(settings, out, err, [&] {
    return std::vector<SerialDeviceInfo>{unplaced, placed};
  });
  ASSERT_EQ(ports.Execute(CliOptions{}), 0) << err.str();
  std::istringstream lines(out.str());
  std::string line;
  std::getline(lines, line);
  // The first line read is passed over; this one belongs to COM1, which has no location paths, and
  // COM7 follows in the order of the supplied list.
  std::getline(lines, line);
  EXPECT_EQ(line.find("location"), std::string::npos) << line;
  std::getline(lines, line);
  EXPECT_EQ(line.rfind("  COM7", 0), 0u) << line;
  EXPECT_NE(line.find("  location PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(2)"),
            std::string::npos)
      << line;
  // COM7 has two location paths, and the second must not be printed.
  EXPECT_EQ(line.find("ACPI("), std::string::npos) << "one place a port, the first" << line;
}

}  // namespace
