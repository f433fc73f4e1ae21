/*
 * Checks which device path a COM port number stands for. A number from 1 to 4 gives the path
 * stored for the user or, without one, a /dev/ttyS path whose number is one lower; the others
 * tried give an empty path. SetPath writes to the settings store and lookups follow it, so a map,
 * its resolver and a second map over the same store agree.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/CMemorySettingsStore.h"
#include "platform/SettingsNames.h"
#include "serial/CComPortMap.h"

namespace {

TEST(ComPortMapTest, UnsetPortsMapToTheFourOnBoardPortsAndOthersToNothing) {
  CMemorySettingsStore store;
  const CComPortMap map(store);
  const std::pair<int, std::string> cases[] = {
      {1, "/dev/ttyS0"}, {2, "/dev/ttyS1"}, {3, "/dev/ttyS2"}, {4, "/dev/ttyS3"},
      {0, ""},           {5, ""},           {-1, ""},
  };
  for (const auto& [port, path] : cases) {
    EXPECT_EQ(map.Path(port), path) << "COM" << port;
  }
}

TEST(ComPortMapTest, ChosenPathIsKeptInTheUsersPortsSettings) {
  CMemorySettingsStore store;
  CComPortMap map(store);
  // Taken before the path is chosen, so the check below shows that a resolver follows later
  // changes.
  const auto resolve = map.Resolver();

  ASSERT_TRUE(map.SetPath(2, "/dev/serial/by-id/usb-adapter-if00"));

  std::string stored;
  ASSERT_EQ(store.Read(SettingsScope::User, settings_names::kPortsSection, "COM2", stored),
            SettingsStatus::Ok);
  EXPECT_EQ(stored, "/dev/serial/by-id/usb-adapter-if00");
  EXPECT_EQ(CComPortMap(store).Path(2), "/dev/serial/by-id/usb-adapter-if00");
  EXPECT_EQ(resolve(2), "/dev/serial/by-id/usb-adapter-if00");
  EXPECT_EQ(map.Path(1), "/dev/ttyS0");
}

TEST(ComPortMapTest, MappingsThatCannotBeKeptAreRefused) {
  CMemorySettingsStore store;
  CComPortMap map(store);
  EXPECT_FALSE(map.SetPath(5, "/dev/ttyUSB0"));
  EXPECT_FALSE(map.SetPath(0, "/dev/ttyUSB0"));
  EXPECT_FALSE(map.SetPath(1, ""));
  EXPECT_EQ(map.Path(5), "");
  EXPECT_EQ(map.Path(1), "/dev/ttyS0");

  // A refused write must leave the old mapping in force, not a new one that the store does not
  // hold.
  store.RefuseWrites(SettingsScope::User);
  EXPECT_FALSE(map.SetPath(1, "/dev/ttyUSB0"));
  EXPECT_EQ(map.Path(1), "/dev/ttyS0");
}

}  // namespace
