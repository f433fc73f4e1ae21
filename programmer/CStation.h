#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ISettingsStore.h"
#include "programmer/CRunRecordLog.h"
#include "programmer/CStationSetup.h"
#include "programmer/CStationSlot.h"

// A running production station: its slots, the record of every board, and the totals. Its
// owner steps it on one thread (the command line's loop, the window's timer) whenever a slot's
// port has news or NextStepAt() has come, and draws the slots' views; the rules of the loop
// (records written as boards finish, a slot that stops halts the station once its boards in
// work are done, unit ids given to the slot that waits for one) live here, once.
class CStation {
 public:
  using Clock = std::chrono::steady_clock;
  // The line of a slot's port, by the slot's name.
  using LineOpenerOf = std::function<SerialLineOpener(const std::string& slot)>;

  // setup and settings outlive the station. news is called on a port's worker thread when a
  // slot should be stepped before NextStepAt().
  CStation(const CStationSetup& setup, ISettingsStore& settings, LineOpenerOf openerOf,
           CSerialCommPort::NewsHandler news);
  ~CStation();

  // Opens the job's record, before any port; false with the reason, nothing opened.
  bool Open(std::string& error);
  void Step();
  Clock::time_point NextStepAt() const;
  // A slot stopped the station (its numbers used up, a number that could not go back): from
  // then on no slot starts another board, but a board in work is finished, since stopped
  // halfway it would be left half erased.
  bool Halting() const { return m_halting; }
  // Every slot has stopped, or Stop() was called: the owner ends the station.
  bool Ended() const;
  // Every board in work is interrupted and its number given back; every port is closed.
  void Stop();

  size_t Slots() const { return m_slots.size(); }
  const std::string& SlotName(size_t index) const;
  CStationSlot::View View(size_t index) const;
  // The scanned id goes to the first slot that waits for one; which slot took it, or none with
  // the reason (an empty id, no slot waiting).
  std::optional<size_t> GiveUnitId(const std::string& id, std::string& error);
  double BoardsPerHour() const;
  // Why a record was not written, or empty when every one was.
  const std::string& Lost() const { return m_log.Lost(); }

 private:
  void HaltIdleSlots();

  const CStationSetup& m_setup;
  ISettingsStore& m_settings;
  LineOpenerOf m_openerOf;
  CSerialCommPort::NewsHandler m_news;
  CRunRecordLog m_log;
  std::vector<std::unique_ptr<CStationSlot>> m_slots;
  std::vector<CStationSlot::View> m_ended;  // each slot's view as Stop() left it
  bool m_halting = false;
  Clock::time_point m_started;
  Clock::time_point m_stopped;
};
