#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "coff/CWordImage.h"
#include "platform/ISettingsStore.h"
#include "programmer/CRunGroup.h"
#include "programmer/IBoardMessages.h"
#include "programmer/INumberSource.h"
#include "programmer/LoadedImage.h"
#include "programmer/RunRecord.h"
#include "serial/CSerialCommPort.h"

// What every slot of a station shares: the job's image and answer, decided once before any
// port opens. The number source is shared too (its file lock orders the slots as it orders
// processes). Everything must outlive the slots.
struct StationPlan {
  std::string imagePath;
  std::shared_ptr<const LoadedImage> image;
  std::optional<uint16_t> numberAt;  // none: the job writes no number
  NumberRule numberRule;
  INumberSource* numbers = nullptr;
  PassWordAnswer answer;
  std::optional<std::string> home;
  std::chrono::milliseconds knock{300};  // how often a waiting slot knocks
  std::chrono::milliseconds retry{500};  // how soon an empty slot (no device) is tried again
  bool scanUnitId = false;               // each board needs a unit id before the slot knocks
};

// One slot of a production station, stepped by the station's loop on one thread: it waits for
// a board (knocking slowly, silent while nothing answers), programs it as a run of one with the
// board's own number in its image, records it, and waits for the next. A board that has been
// programmed, passed or failed, no longer answers the knock (its boot loader ran once), so it
// is never programmed twice; the next answer is the next board. A board's number is kept when
// it passed and given back when it failed or never answered. When the plan asks for unit ids,
// the slot knocks only once it has been given the next board's id, which that board's record
// keeps and uses up.
class CStationSlot {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Phase { Waiting, Working, Passed, Failed, Stopped };
  struct View {
    Phase phase = Phase::Waiting;
    int percent = 0;      // of the whole board in work
    std::string status;   // the board's status while it works: "Erasing device flash ...", say
    std::string message;  // a failure's, or why the slot stopped
    std::optional<uint64_t> number;
    std::optional<std::string> unitId;  // the board's in work, else the last one's or the next's
    bool needsUnitId = false;           // the slot knocks only once it is given one
    int passed = 0;
    int failed = 0;
  };

  CStationSlot(std::string name, ISettingsStore& settings, const StationPlan& plan,
               SerialLineOpener opener, CSerialCommPort::NewsHandler news);
  ~CStationSlot();

  void Step();
  Clock::time_point NextStepAt() const;
  void Interrupt();  // the board in work stops, its port closed; the slot stops
  View Snapshot() const;
  bool Stopped() const { return m_view.phase == Phase::Stopped; }
  // When the plan asks for unit ids: the next board's, used up when that board has passed or
  // failed. id is not empty.
  void GiveUnitId(const std::string& id);
  // The records of the boards finished since the last call.
  std::vector<RunRecord> TakeRecords();

 private:
  class Messages;

  void StartAttempt();
  void StepRun();
  void Finish();
  void GiveBack();
  void Stop(const std::string& why);

  const std::string m_name;
  ISettingsStore& m_settings;
  const StationPlan& m_plan;
  SerialLineOpener m_opener;
  CSerialCommPort::NewsHandler m_news;
  std::unique_ptr<Messages> m_messages;
  std::unique_ptr<CRunGroup> m_group;
  bool m_answered = false;  // the board in work has answered the knock
  std::optional<uint64_t> m_reserved;
  std::optional<std::string> m_unitId;  // the next (or the in-work) board's
  Clock::time_point m_nextAttempt;
  View m_view;
  std::vector<RunRecord> m_records;
};
