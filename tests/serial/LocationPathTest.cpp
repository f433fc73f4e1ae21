/*
 * Checks how a slot given as a Windows location path, a chain of NAME(value) parts joined by #, is
 * turned into the port plugged in there. Is decides whether a text has that form, PortAt looks for
 * the one present device that lists the path, and PortOfSlot joins the two, passing other slot
 * names through unchanged. An empty result means no port, whether nothing matches or two devices
 * do.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/LocationPath.h"

namespace {

const char kPlace[] = "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(2)";

SerialDeviceInfo Port(const std::string& name, std::vector<std::string> locations) {
  SerialDeviceInfo device;
  device.path = name;
  device.locationPaths = std::move(locations);
  return device;
}

TEST(LocationPath, OnlyPlacesReadAsLocationPaths) {
  struct Case {
    const char* name;
    bool place;
  };
  // Several of the refused texts are one slip away from a path: an empty part, a missing name, an
  // open bracket, a second bracket or a trailing space.
  const Case cases[] = {
      {kPlace, true},
      {"ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)#ACPI(HS02)", true},
      {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)#USBMI(0)", true},
      {"pciroot(0)#pci(1400)", true},
      {"USB(2)", true},
      {"COM5", false},
      {"\\\\.\\COM12", false},
      {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0", false},
      {"C:\\Program Files (x86)\\port", false},
      {"PCIROOT(0)#", false},
      {"#USB(2)", false},
      {"PCIROOT(0)##USB(2)", false},
      {"(0)#USB(2)", false},
      {"USB(2", false},
      {"USB(2)(3)", false},
      {"USB(2) ", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(location_path::Is(c.name), c.place) << c.name;
  }
}

TEST(LocationPath, APlaceStandsForThePortPluggedThereNow) {
  const std::vector<SerialDeviceInfo> present = {
      Port("COM3", {}),
      Port("COM7", {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(1)"}),
      Port("COM9", {kPlace, "ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)#ACPI(HS02)"}),
  };
  EXPECT_EQ(location_path::PortAt(kPlace, present), "COM9");
  // Upper and lower case count as equal when places are compared.
  EXPECT_EQ(location_path::PortAt("pciroot(0)#pci(1400)#usbroot(0)#usb(1)#usb(2)", present),
            "COM9");
  EXPECT_EQ(
      location_path::PortAt("ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)#ACPI(HS02)", present),
      "COM9");
  // This is the beginning of both adapters' paths, so whole paths have to be equal; a match on the
  // beginning would pick one of them.
  EXPECT_EQ(location_path::PortAt("PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)", present), "")
      << "the hub above two adapters is neither";
  EXPECT_EQ(location_path::PortAt("PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(4)", present), "")
      << "nothing plugged there now";
  EXPECT_EQ(location_path::PortAt(kPlace, {}), "");
}

TEST(LocationPath, APlaceTwoPortsClaimStandsForNeither) {
  const std::vector<SerialDeviceInfo> present = {Port("COM4", {kPlace}), Port("COM5", {kPlace})};
  EXPECT_EQ(location_path::PortAt(kPlace, present), "");
}

TEST(LocationPath, ASlotIsAskedForTheDevicesPresentOnlyWhenItIsAPlace) {
  int asked = 0;
  std::vector<SerialDeviceInfo> present;
  // Captures by reference, so the port pushed later is seen, and counts its calls: the first two
  // lookups add none and the two for kPlace add one each.
  const auto list = [&] {
    ++asked;
    return present;
  };
  EXPECT_EQ(location_path::PortOfSlot("COM5", list), "COM5");
  EXPECT_EQ(location_path::PortOfSlot("/dev/serial/by-path/x", list), "/dev/serial/by-path/x");
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(location_path::PortOfSlot(kPlace, list), "") << "an empty slot until plugged";
  present.push_back(Port("COM11", {kPlace}));
  EXPECT_EQ(location_path::PortOfSlot(kPlace, list), "COM11") << "asked again at each attempt";
  EXPECT_EQ(asked, 2);
}

}  // namespace
