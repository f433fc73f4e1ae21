/*
 * Runs station slots against simulated boards that are plugged and pulled on their own cycle, and
 * checks that the serial numbers given out are accounted for. SetUp loads the example image,
 * places the number in it, builds the counter and the plan that the slots share, and starts the
 * boards. The test's thread then steps the slots and collects their records, sleeping on m_waiter
 * until a slot is due or notifies. The first test reconciles three sources: the records, the
 * counter's file and the flash of pulled boards. The second opens one slot by its place and lets a
 * port appear there later.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "coff/CCoffLoader.h"
#include "platform/CMemorySettingsStore.h"
#include "platform/SettingsNames.h"
#include "programmer/CNumberCounter.h"
#include "programmer/CStationSlot.h"
#include "programmer/CStepWaiter.h"
#include "serial/DeviceLine.h"
#include "serial/LocationPath.h"
#include "sim/CSimBoard.h"
#include "support/RecordingPrompts.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char* const kImage = KESTRIN_SOURCE_DIR "/examples/station/board.out";
constexpr int kSlots = 4;
// Counted from 0, so this is the slot whose path ends in slot3.
constexpr int kFailingSlot = 2;  // its boards fail at their second block
constexpr int kBoards = 20;
constexpr uint16_t kSerialAt = 0x3F00;

// Four slots of simulated boards that come and go, one slot's boards all failing, and a
// station that programs each with its own number from one counter.
class StationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sim::WriteAlgosTree(m_dir.Path(), error)) << error;
    m_settings.Write(SettingsScope::Machine, settings_names::kMachineKey,
                     settings_names::kInstallPath, m_dir.Path());
    ASSERT_NO_FATAL_FAILURE(LoadImage());
    for (int slot = 0; slot < kSlots; ++slot) {
      ASSERT_NO_FATAL_FAILURE(PlugBoards(slot));
    }
  }
  void LoadImage() {
    RecordingPrompts prompts;
    CCoffLoader loader(prompts);
    loader.m_strPath = kImage;
    // PlaceNumber finds the number's address by symbol, so the loader has to keep the symbol
    // table.
    loader.m_bReadSymbols = true;
    ASSERT_EQ(loader.Load(), 1);
    m_rule.symbol = "_board_serial";
    // Two words of BCD hold eight digits at four bits each, which Bcd reads back from the flash.
    m_rule.words = 2;
    m_rule.format = NumberFormat::Bcd;
    m_rule.counterFile = m_dir.Path() + "serial.counter";
    m_rule.start = 1000;
    m_rule.last = 9999;
    std::string why;
    m_plan.numberAt = PlaceNumber(m_rule, loader.SymbolTable(), loader.m_wordImage, why);
    // The first test reads the numbers back at kSerialAt, so an image built with the symbol
    // elsewhere must stop here and not show up later as wrong numbers.
    ASSERT_EQ(m_plan.numberAt, kSerialAt) << why;
    m_image = loader.m_wordImage;
    m_counter = std::make_unique<CNumberCounter>(m_rule);
    m_plan.imagePath = kImage;
    m_plan.image =
        std::make_shared<const LoadedImage>(LoadedImage{m_image, ImageFacts::Unread(kImage)});
    m_plan.numberRule = m_rule;
    // The plan gets a bare pointer; m_counter is declared before m_plan and so outlives it.
    m_plan.numbers = m_counter.get();
    m_plan.answer.m_bFlagS2 = 0;
    m_plan.answer.m_bFlagS3 = 0;
    m_plan.knock = 100ms;
    m_plan.retry = 100ms;
  }
  void PlugBoards(int slot) {
    sim::BoardConfig config;
    config.baud = 0;
    config.linkPath = m_dir.Path() + "slot" + std::to_string(slot + 1);
    config.plugCycle = sim::PlugCycle{300, 200};
    if (slot == kFailingSlot) {
      // Index 1 is the second block, so a failing board has already taken one block when it
      // reports the error.
      config.faults.status = sim::StatusCodeFault{{sim::StatusOf::Block, 1}, 0x02};
    }
    config.onSlot = [this](const sim::SlotChange& change) {
      if (change.kind == sim::SlotChange::Kind::Pulled) {
        // The test body reads m_pulled while the boards are still cycling, so both sides take
        // m_mutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pulled.push_back(change.flash);
      }
    };
    m_boards.push_back(std::make_unique<sim::CSimBoard>(config));
    std::string error;
    ASSERT_TRUE(m_boards.back()->Start(error)) << error;
  }
  void RunStation() {
    std::vector<std::unique_ptr<CStationSlot>> slots;
    for (int slot = 0; slot < kSlots; ++slot) {
      const std::string path = m_dir.Path() + "slot" + std::to_string(slot + 1);
      slots.push_back(std::make_unique<CStationSlot>(path, m_settings, m_plan,
                                                     DeviceLineOpener([path](int) { return path; }),
                                                     [this] { m_waiter.Notify(); }));
    }
    const Clock::time_point limit = Clock::now() + 120s;  // liveness only
    // One round steps all four slots, so the total can pass kBoards before it is looked at again;
    // the test therefore asks for at least that many records.
    while (Finished(slots) < kBoards && Clock::now() < limit) {
      Clock::time_point next = Clock::now() + 50ms;
      for (auto& slot : slots) {
        slot->Step();
        std::vector<RunRecord> done = slot->TakeRecords();
        m_records.insert(m_records.end(), done.begin(), done.end());
        next = std::min(next, slot->NextStepAt());
        ASSERT_FALSE(slot->Stopped()) << slot->Snapshot().message;
      }
      m_waiter.WaitUntil(next);
    }
    // Slots may still hold a number for a board to come. The interrupt makes them give it back,
    // which the first test's accounting relies on.
    for (auto& slot : slots) {
      slot->Interrupt();
    }
  }
  // Steps slot alone until done says so or the time is up.
  void StepUntil(CStationSlot& slot, Clock::duration most, const std::function<bool()>& done) {
    const Clock::time_point limit = Clock::now() + most;
    // The condition is asked before each step, the first included, so one that already holds steps
    // nothing.
    while (!done() && Clock::now() < limit) {
      slot.Step();
      std::vector<RunRecord> finished = slot.TakeRecords();
      m_records.insert(m_records.end(), finished.begin(), finished.end());
      m_waiter.WaitUntil(std::min(Clock::now() + 50ms, slot.NextStepAt()));
    }
  }
  static int Finished(const std::vector<std::unique_ptr<CStationSlot>>& slots) {
    int finished = 0;
    for (const auto& slot : slots) {
      finished += slot->Snapshot().passed + slot->Snapshot().failed;
    }
    return finished;
  }
  // Reads from the top digit down, high word first: high 0x0000 and low 0x1000 give four zeros,
  // then 1, 0, 0, 0, so 1000.
  static uint64_t Bcd(uint16_t low, uint16_t high) {
    uint64_t number = 0;
    for (int nibble = 7; nibble >= 0; --nibble) {
      const uint16_t word = nibble >= 4 ? high : low;
      number = number * 10 + ((word >> (4 * (nibble % 4))) & 0xF);
    }
    return number;
  }
  // Compares just the addresses the image's records cover. The flash must reach past the last of
  // them, as std::equal checks no bound on its second range.
  bool HoldsTheImage(const std::vector<uint16_t>& flash) const {
    for (const CWordImage::Record& record : m_image) {
      if (!std::equal(record.words.begin(), record.words.end(), flash.begin() + record.address)) {
        return false;
      }
    }
    return true;
  }

  TempDir m_dir{"station-"};
  CMemorySettingsStore m_settings;
  NumberRule m_rule;
  CWordImage m_image;
  std::unique_ptr<CNumberCounter> m_counter;
  StationPlan m_plan;
  CStepWaiter m_waiter;
  std::vector<std::unique_ptr<sim::CSimBoard>> m_boards;
  std::mutex m_mutex;
  std::vector<std::vector<uint16_t>> m_pulled;
  std::vector<RunRecord> m_records;
};

TEST_F(StationTest, BoardsPassThroughFourSlotsEachWithANumberOfItsOwn) {
  RunStation();
  ASSERT_GE(m_records.size(), static_cast<size_t>(kBoards));
  std::set<uint64_t> kept;
  std::vector<uint64_t> failedNumbers;
  for (const RunRecord& record : m_records) {
    ASSERT_TRUE(record.slot && record.serialNumber);
    const bool failingSlot =
        *record.slot == m_dir.Path() + "slot" + std::to_string(kFailingSlot + 1);
    EXPECT_EQ(record.result == RunResult::Succeeded, !failingSlot) << record.message;
    if (record.result == RunResult::Succeeded) {
      EXPECT_TRUE(kept.insert(*record.serialNumber).second)
          << "given twice: " << *record.serialNumber;
    } else {
      failedNumbers.push_back(*record.serialNumber);
    }
  }
  EXPECT_FALSE(failedNumbers.empty());
  // Nothing lost and nothing twice: the numbers boards kept and those the counter holds again
  // (failed boards', and those of slots still waiting at the end) are every number it gave.
  std::ifstream state(m_rule.counterFile);
  const nlohmann::json counter = nlohmann::json::parse(state);
  std::set<uint64_t> back;
  for (const nlohmann::json& number : counter["returned"]) {
    back.insert(number.get<uint64_t>());
  }
  std::set<uint64_t> given = kept;
  for (uint64_t number : back) {
    EXPECT_TRUE(given.insert(number).second) << number << " is both kept and returned";
  }
  ASSERT_FALSE(given.empty());
  // The numbers are distinct, so a smallest of 1000 and a largest of 1000 + size - 1 leave no gap.
  // With 20 kept and 4 returned, the largest is 1023 and the counter's next is 1024.
  EXPECT_EQ(*given.begin(), 1000u);
  EXPECT_EQ(*given.rbegin(), 1000u + given.size() - 1);
  EXPECT_EQ(counter["next"].get<uint64_t>(), 1000u + given.size());
  // A failed board's number went to a later board, or is back in the counter for the next.
  for (size_t i = 0; i < m_records.size(); ++i) {
    if (m_records[i].result == RunResult::Succeeded) {
      continue;
    }
    const uint64_t number = *m_records[i].serialNumber;
    // The search starts one past record i, as the record itself would always match.
    const bool givenAgain =
        std::any_of(m_records.begin() + static_cast<std::ptrdiff_t>(i) + 1, m_records.end(),
                    [number](const RunRecord& later) { return later.serialNumber == number; });
    EXPECT_TRUE(givenAgain || back.count(number)) << number;
  }
  // Every board that left its slot with a number holds the image and the number a passed
  // board's record names, and no two hold the same.
  std::lock_guard<std::mutex> lock(m_mutex);
  std::set<uint64_t> inFlash;
  for (const std::vector<uint16_t>& flash : m_pulled) {
    // 0xFFFF is erased flash, which no BCD number can look like, and an incomplete image belongs
    // to a board whose programming did not finish; neither says anything about the numbers kept.
    if (flash[kSerialAt] == 0xFFFF || !HoldsTheImage(flash)) {
      continue;
    }
    const uint64_t number = Bcd(flash[kSerialAt], flash[kSerialAt + 1]);
    EXPECT_TRUE(kept.count(number)) << number;
    EXPECT_TRUE(inFlash.insert(number).second) << "two boards hold " << number;
  }
  // Each slot may still hold one passed board that was not pulled yet, so up to four kept numbers
  // can be absent from m_pulled.
  EXPECT_GE(inFlash.size() + kSlots, kept.size());
}

// A slot named by where its adapter is plugged stands for whatever port is there at each
// attempt: while nothing is, it is an empty slot (no message, no record, no number kept), and
// once an adapter is plugged there its boards are programmed and recorded under the place.
TEST_F(StationTest, ASlotNamedByItsPlaceWaitsSilentlyUntilAnAdapterIsPluggedThere) {
  const std::string place = "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(2)";
  std::atomic<bool> plugged{false};
  // Evaluated anew at each call, so setting plugged later changes what the same slot finds. The
  // port it then reports is slot1, whose boards pass.
  const auto present = [&] {
    SerialDeviceInfo adapter;
    adapter.path = m_dir.Path() + "slot1";
    adapter.locationPaths = {place};
    return plugged ? std::vector<SerialDeviceInfo>{adapter} : std::vector<SerialDeviceInfo>{};
  };
  CStationSlot slot(place, m_settings, m_plan, DeviceLineOpener([&](int) {
                      return location_path::PortOfSlot(place, present);
                    }),
                    [this] { m_waiter.Notify(); });
  bool quiet = true;
  StepUntil(slot, 1500ms, [&] {
    const CStationSlot::View view = slot.Snapshot();
    // Once quiet turns false it stays so and ends the stepping; otherwise the slot is watched for
    // the full 1500 ms, many times the plan's 100 ms retry.
    quiet = quiet && view.phase == CStationSlot::Phase::Waiting && view.message.empty();
    return !quiet;
  });
  EXPECT_TRUE(quiet) << slot.Snapshot().message;
  EXPECT_TRUE(m_records.empty());
  NumberStock stock;
  std::string error;
  ASSERT_TRUE(m_counter->Peek(stock, error)) << error;
  EXPECT_EQ(stock.next, 1000u) << "the empty slot's numbers went back";

  plugged = true;
  StepUntil(slot, 60s, [&] { return slot.Snapshot().passed > 0 || slot.Stopped(); });
  slot.Interrupt();
  ASSERT_EQ(slot.Snapshot().passed, 1) << slot.Snapshot().message;
  ASSERT_EQ(m_records.size(), 1u);
  EXPECT_EQ(m_records[0].slot, place);
  EXPECT_EQ(m_records[0].result, RunResult::Succeeded) << m_records[0].message;
  // The empty wait used up no number, so the first board still gets the rule's start value, 1000.
  EXPECT_EQ(m_records[0].serialNumber, 1000u);
}

}  // namespace
