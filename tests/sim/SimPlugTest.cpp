/*
 * Pulls simulated boards out of a slot and plugs new ones in, while a host keeps using the same
 * link path. Clearing sector 0 marks a board: its word at 0x0100 then reads 0x0000, while a fresh
 * board reads 0xFFFF, so the tests can tell the two apart. A board leaves after its idle time or
 * through Pull, and the tests poll until the slot has changed. The slot's own reports are
 * collected under a mutex and compared with what the host and the link show.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SimHarness.h"

namespace simtest {
namespace {

constexpr int kIdleMs = 150;
// WaitFor looks every 10 ms, so an empty slot lasts for about ten looks. A time close to 10 ms
// could pass between two of them unseen.
constexpr int kAwayMs = 100;

// Boards that come and go behind one link, as on a production line.
class SimPlugTest : public SimTest {
 protected:
  sim::BoardConfig Cycling(int idleMs = kIdleMs) {
    sim::BoardConfig config = Config();
    config.linkPath = m_home.Path() + "slot";
    config.plugCycle = sim::PlugCycle{idleMs, kAwayMs};
    // The change is stored under the lock that Changes takes, so a report may arrive while the
    // test reads the list.
    config.onSlot = [this](const sim::SlotChange& change) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_changes.push_back(change);
    };
    return config;
  }
  // Through Clear of sector 0: every word there reads 0 afterwards.
  void ClearSectorZero() {
    // The steps build on each other and must keep this order. A failed ASSERT leaves only this
    // method, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(m_host.Open(m_home.Path() + "slot")) << m_host.Error();
    ASSERT_TRUE(m_host.Sync()) << m_host.Error();
    ASSERT_TRUE(m_host.SendEchoed(Kernel())) << m_host.Error();
    uint16_t din = 0;
    ASSERT_TRUE(m_host.ReadPacket(din)) << m_host.Error();
    ASSERT_TRUE(m_host.SendEchoed(Security(0x0510, 0x0001, {}))) << m_host.Error();
    ASSERT_EQ(RunAlgorithm(0x0510, "Clear"), 0);
  }
  bool WaitFor(const std::function<bool()>& condition) {
    for (int waited = 0; waited < kAnswerMs; waited += 10) {
      if (condition()) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Looks once more, for a condition that came true during the last sleep.
    return condition();
  }
  // Returns a copy, so that the caller can index it without holding the lock.
  std::vector<sim::SlotChange> Changes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_changes;
  }
  std::string LinkTarget() {
    // With an error code a missing link gives an empty path instead of an exception, so an empty
    // slot reads as "".
    std::error_code error;
    return std::filesystem::read_symlink(m_home.Path() + "slot", error).string();
  }

  std::mutex m_mutex;
  std::vector<sim::SlotChange> m_changes;
};

TEST_F(SimPlugTest, APulledBoardHangsUpTheHostAndAFreshOneTakesItsPlace) {
  ASSERT_NO_FATAL_FAILURE(StartBoard(Cycling()));
  const std::string first = LinkTarget();
  ASSERT_NO_FATAL_FAILURE(ClearSectorZero());
  EXPECT_EQ(m_board->FlashWord(0x0100), 0x0000);

  // The host keeps the line open and sends nothing more: the board leaves after its idle time.
  m_host.ReadSome(kAnswerMs);
  EXPECT_TRUE(m_host.LineDead());
  // Plugs counts the first board too, so 2 means that one replacement has come.
  ASSERT_TRUE(WaitFor([&] { return m_board->Plugs() == 2 && m_board->Plugged(); }));
  m_host.Close();

  EXPECT_NE(LinkTarget(), first);
  EXPECT_EQ(LinkTarget(), m_board->DevicePath());
  EXPECT_EQ(m_board->FlashWord(0x0100), 0xFFFF) << "a new board comes with its own flash";
  std::vector<sim::SlotChange> changes = Changes();
  // Only two changes are reported although there were two boards: the first board's arrival is not
  // among them.
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].kind, sim::SlotChange::Kind::Pulled);
  EXPECT_EQ(changes[0].plug, 1);
  EXPECT_EQ(changes[0].flash.at(0x0100), 0x0000) << "the pulled board's flash leaves with it";
  EXPECT_EQ(changes[1].kind, sim::SlotChange::Kind::Plugged);
  EXPECT_EQ(changes[1].devicePath, m_board->DevicePath());

  ASSERT_TRUE(m_host.Open(m_home.Path() + "slot")) << m_host.Error();
  EXPECT_TRUE(m_host.Sync()) << m_host.Error();
}

TEST_F(SimPlugTest, TheSlotIsEmptyWhileNoBoardIsIn) {
  ASSERT_NO_FATAL_FAILURE(StartBoard(Cycling()));
  m_board->Pull();
  ASSERT_TRUE(WaitFor([&] { return !m_board->Plugged(); }));
  EXPECT_EQ(LinkTarget(), "") << "the link goes with the board, as a by-path name does";
  EXPECT_FALSE(m_board->HungUp()) << "a board will come: the slot is not dead";
  ASSERT_TRUE(WaitFor([&] { return m_board->Plugged(); }));
  EXPECT_EQ(m_board->Plugs(), 2);
}

// A board answers its boot loader once per power-up: a host that closes the line after a run
// and knocks again finds the run's board silent, not ready to be programmed a second time.
TEST_F(SimPlugTest, ABoardAnswersItsBootLoaderOncePerPlugIn) {
  // A minute of idle time keeps the cycle from replacing the board while the test reopens the
  // line.
  ASSERT_NO_FATAL_FAILURE(StartBoard(Cycling(60000)));
  ASSERT_NO_FATAL_FAILURE(ClearSectorZero());
  m_host.Close();
  ASSERT_TRUE(m_board->WaitIdle(kAnswerMs));
  ASSERT_TRUE(m_host.Open(m_home.Path() + "slot")) << m_host.Error();
  EXPECT_FALSE(m_host.Sync());
  m_host.Close();

  m_board->Pull();
  ASSERT_TRUE(WaitFor([&] { return m_board->Plugs() == 2 && m_board->Plugged(); }));
  ASSERT_TRUE(m_host.Open(m_home.Path() + "slot")) << m_host.Error();
  EXPECT_TRUE(m_host.Sync()) << m_host.Error();
}

TEST_F(SimPlugTest, WithoutACycleAPulledSlotWaitsForAPlug) {
  // Uses the plain configuration, without a plug cycle, so nothing refills the slot by itself.
  sim::BoardConfig config = Config();
  config.linkPath = m_home.Path() + "slot";
  ASSERT_NO_FATAL_FAILURE(StartBoard(config));
  ASSERT_NO_FATAL_FAILURE(ClearSectorZero());
  m_board->Pull();
  m_host.ReadSome(kAnswerMs);
  EXPECT_TRUE(m_host.LineDead());
  m_host.Close();
  // This is as long as a cycling slot would take to lose a board and get the next one.
  std::this_thread::sleep_for(std::chrono::milliseconds(kIdleMs + kAwayMs));
  EXPECT_FALSE(m_board->Plugged());

  m_board->Plug();
  ASSERT_TRUE(WaitFor([&] { return m_board->Plugged(); }));
  EXPECT_EQ(m_board->FlashWord(0x0100), 0xFFFF);
  ASSERT_TRUE(m_host.Open(m_home.Path() + "slot")) << m_host.Error();
  EXPECT_TRUE(m_host.Sync()) << m_host.Error();
}

}  // namespace
}  // namespace simtest
