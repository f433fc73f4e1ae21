#include "programmer/CStation.h"

#include <algorithm>

CStation::CStation(const CStationSetup& setup, ISettingsStore& settings, LineOpenerOf openerOf,
                   CSerialCommPort::NewsHandler news)
    : m_setup(setup),
      m_settings(settings),
      m_openerOf(std::move(openerOf)),
      m_news(std::move(news)) {}

CStation::~CStation() {
  Stop();
}

bool CStation::Open(std::string& error) {
  const StationJob& job = m_setup.Job();
  if (!m_log.Open(job.recordFile, error)) {
    error = "the job's record " + job.recordFile + " cannot be opened: " + error;
    return false;
  }
  for (const std::string& slot : job.slotNames) {
    m_slots.push_back(
        std::make_unique<CStationSlot>(slot, m_settings, m_setup.Plan(), m_openerOf(slot), m_news));
  }
  m_started = Clock::now();
  return true;
}

// A halt takes the idle slots at the next step, so that the owner has drawn how the last
// boards ended before their slots say "stopped".
void CStation::Step() {
  if (m_halting) {
    HaltIdleSlots();
  }
  for (const std::unique_ptr<CStationSlot>& slot : m_slots) {
    if (!slot) {
      continue;
    }
    slot->Step();
    for (const RunRecord& record : slot->TakeRecords()) {
      m_log.Write(record);
    }
    m_halting = m_halting || slot->Stopped();
  }
}

void CStation::HaltIdleSlots() {
  for (const std::unique_ptr<CStationSlot>& slot : m_slots) {
    if (slot && slot->Snapshot().phase != CStationSlot::Phase::Working) {
      slot->Interrupt();
    }
  }
}

// An idle slot of a halting station is due at once: nothing else may come to step it (a slot
// waiting for a unit id has no port to tell news).
CStation::Clock::time_point CStation::NextStepAt() const {
  const bool haltDue =
      m_halting && std::any_of(m_slots.begin(), m_slots.end(), [](const auto& slot) {
        return slot && !slot->Stopped() && slot->Snapshot().phase != CStationSlot::Phase::Working;
      });
  if (haltDue) {
    return Clock::now();
  }
  Clock::time_point next = Clock::time_point::max();
  for (const std::unique_ptr<CStationSlot>& slot : m_slots) {
    next = slot ? std::min(next, slot->NextStepAt()) : next;
  }
  return next;
}

bool CStation::Ended() const {
  return !m_ended.empty() || std::all_of(m_slots.begin(), m_slots.end(),
                                         [](const auto& slot) { return slot->Stopped(); });
}

// Each slot goes as it is interrupted, so its port is closed before the next one's.
void CStation::Stop() {
  if (!m_ended.empty() || m_slots.empty()) {
    return;
  }
  for (std::unique_ptr<CStationSlot>& slot : m_slots) {
    slot->Interrupt();
    m_ended.push_back(slot->Snapshot());
    slot.reset();
  }
  m_stopped = Clock::now();
}

const std::string& CStation::SlotName(size_t index) const {
  return m_setup.Job().slotNames.at(index);
}

CStationSlot::View CStation::View(size_t index) const {
  return m_ended.empty() ? m_slots.at(index)->Snapshot() : m_ended.at(index);
}

// A scanner may add spaces around the label's text; they are not part of the id.
std::optional<size_t> CStation::GiveUnitId(const std::string& scanned, std::string& error) {
  const size_t first = scanned.find_first_not_of(" \t\r\n");
  const std::string id =
      first == std::string::npos
          ? std::string()
          : scanned.substr(first, scanned.find_last_not_of(" \t\r\n") + 1 - first);
  if (id.empty()) {
    error = "an empty unit id is no unit id; scan the board's label again";
    return std::nullopt;
  }
  for (size_t i = 0; i < m_slots.size() && m_ended.empty(); ++i) {
    if (!m_slots[i]->Stopped() && m_slots[i]->Snapshot().needsUnitId) {
      m_slots[i]->GiveUnitId(id);
      return i;
    }
  }
  error = "no slot is waiting for a unit id; scan it again when a board is done";
  return std::nullopt;
}

double CStation::BoardsPerHour() const {
  int boards = 0;
  for (size_t i = 0; i < Slots(); ++i) {
    const CStationSlot::View view = View(i);
    boards += view.passed + view.failed;
  }
  const Clock::time_point end = m_ended.empty() ? Clock::now() : m_stopped;
  const double hours = std::chrono::duration<double>(end - m_started).count() / 3600.0;
  return hours > 0 ? boards / hours : 0.0;
}
