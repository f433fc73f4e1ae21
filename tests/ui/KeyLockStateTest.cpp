/*
 * Checks how a folder of keyboard lights is turned into on, off or unknown for each lock. The
 * fixture builds that folder in a temporary directory, and State reads it with a new object at
 * every call.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <string>
#include <vector>

#include "ui/CKeyLockState.h"

namespace {

using Lock = CKeyLockState::Lock;

class KeyLockStateTest : public ::testing::Test {
 protected:
  // With a null brightness the light's folder is made but holds no brightness file.
  void Light(const std::string& name, const char* brightness) {
    const std::string dir = m_dir.path().toStdString() + "/" + name;
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir)));
    if (brightness != nullptr) {
      std::ofstream(dir + "/brightness") << brightness;
    }
  }
  std::optional<bool> State(Lock lock) const {
    return CKeyLockState(m_dir.path().toStdString()).IsOn(lock);
  }
  QTemporaryDir m_dir;
};

TEST_F(KeyLockStateTest, ReadsEachLockFromTheKeyboardLights) {
  Light("input3::capslock", "1\n");
  Light("input3::numlock", "0\n");
  Light("input3::scrolllock", "0\n");
  EXPECT_EQ(State(Lock::Caps), std::optional<bool>(true));
  EXPECT_EQ(State(Lock::Num), std::optional<bool>(false));
  EXPECT_EQ(State(Lock::Scroll), std::optional<bool>(false));
}

TEST_F(KeyLockStateTest, AnyKeyboardWithItsLightOnCounts) {
  // One light is off and the other on, and the answer is on; 255 shows that on is not only the
  // value 1.
  Light("input3::numlock", "0");
  Light("input9::numlock", "255");
  EXPECT_EQ(State(Lock::Num), std::optional<bool>(true));
}

TEST_F(KeyLockStateTest, UnknownWhenNoKeyboardShowsTheLight) {
  // A light that is lit but belongs to no lock.
  Light("phy0-led", "1");
  Light("input3::capslock", nullptr);  // no readable brightness
  EXPECT_EQ(State(Lock::Caps), std::nullopt);
  EXPECT_EQ(State(Lock::Scroll), std::nullopt);
  EXPECT_EQ(CKeyLockState("/nonexistent/leds").IsOn(Lock::Num), std::nullopt);
}

}  // namespace
