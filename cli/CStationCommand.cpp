/*
 * Runs a station from a job file until it ends by itself or the user interrupts it. Prepare() must
 * succeed first, as it builds the station that the rest uses. Serve() then loops: it steps the
 * station, prints the slots whose line changed, and sleeps until the next step is due. The
 * station's callback and the interrupt watch both wake that sleep through the same waiter. After
 * the loop the station is stopped before the totals are read.
 */
#include "cli/CStationCommand.h"

#include <cstdio>

#include <algorithm>

#include "cli/CInterruptWatch.h"
#include "cli/ExitStatus.h"
#include "serial/DeviceLine.h"
#include "serial/SlotDevice.h"

namespace {

std::string Counts(const CStationSlot::View& view) {
  return " (" + std::to_string(view.passed) + " passed, " + std::to_string(view.failed) +
         " failed)";
}

std::string Number(const CStationSlot::View& view) {
  return view.number ? ", number " + std::to_string(*view.number) : "";
}

// One line for the slot as it stands; the message's lines joined, so a slot stays one line.
std::string Line(const CStationSlot::View& view) {
  // A copy, because the line breaks and tabs are replaced in it while the view stays as it is.
  std::string message = view.message;
  for (char& c : message) {
    c = (c == '\n' || c == '\t') ? ' ' : c;
  }
  switch (view.phase) {
    case CStationSlot::Phase::Waiting:
      return "waiting for a board" + Counts(view);
    case CStationSlot::Phase::Working:
      return "working" + Number(view);
    case CStationSlot::Phase::Passed:
      return "PASSED" + Number(view) + Counts(view);
    case CStationSlot::Phase::Failed:
      return "FAILED" + Number(view) + ": " + message + Counts(view);
    case CStationSlot::Phase::Stopped:
      return "stopped" + (message.empty() ? "" : ": " + message) + Counts(view);
  }
  return {};
}

}  // namespace

CStationCommand::CStationCommand(ISettingsStore& settings, CliConsole console)
    : m_settings(settings), m_console(console) {}

int CStationCommand::Execute(const std::string& jobPath) {
  std::string error;
  if (!Prepare(jobPath, error)) {
    m_console.err << "kestrin-cli: " << error << '\n';
    return exit_status::kBadUsage;
  }
  CInterruptWatch watch([this] {
    // Set before the notification, so that the loop finds the flag when it wakes.
    m_interrupted = true;
    m_waiter.Notify();
  });
  return Serve();
}

// Everything the station can refuse is refused here, before any port opens.
bool CStationCommand::Prepare(const std::string& jobPath, std::string& error) {
  if (!m_setup.Prepare(jobPath, m_settings, error)) {
    return false;
  }
  if (m_setup.Job().scanUnitId) {
    error = "the job asks for a scanned unit id before each board; kestrin-cli cannot ask for one";
    return false;
  }
  m_station = std::make_unique<CStation>(
      m_setup, m_settings,
      [](const std::string& slot) {
        // The slot name is captured by value because the opener outlives this call. The device is
        // looked up each time the inner function runs, not once here, and the number it is handed
        // is ignored.
        return DeviceLineOpener([slot](int) { return SlotDevice(slot); });
      },
      [this] { m_waiter.Notify(); });
  // Each slot starts with empty text, which no phase's line equals, so the first pass of the loop
  // prints every slot.
  m_shown.assign(m_setup.Job().slotNames.size(), std::string());
  return m_station->Open(error);
}

int CStationCommand::Serve() {
  while (!m_interrupted && !m_station->Ended()) {
    m_station->Step();
    for (size_t i = 0; i < m_station->Slots(); ++i) {
      Show(i, m_station->View(i));
    }
    // Sleeps until the station's next step, but for one second at most: a step due in 200 ms wakes
    // it after 200 ms, one due in 5 s after 1 s.
    m_waiter.WaitUntil(
        std::min(CStation::Clock::now() + std::chrono::seconds(1), m_station->NextStepAt()));
  }
  // Read before Stop(), so that the exit status rests on the state in which the loop left the
  // station.
  const bool halted = m_station->Halting();
  m_station->Stop();  // every port closed now, before the totals
  Totals();
  // An interrupt is an ordinary way to end a station, so it gives success even if the station was
  // halting at that moment.
  return halted && !m_interrupted ? exit_status::kFailed : exit_status::kSucceeded;
}

void CStationCommand::Show(size_t index, const CStationSlot::View& view) {
  const std::string line = Line(view);
  // The loop comes by at least about once a second, so printing only changed lines keeps an idle
  // station from repeating itself.
  if (line != m_shown[index]) {
    m_shown[index] = line;
    m_console.out << m_station->SlotName(index) << ": " << line << std::endl;
  }
}

void CStationCommand::Totals() const {
  int boards = 0;
  m_console.out << "station ended\n";
  for (size_t i = 0; i < m_station->Slots(); ++i) {
    const CStationSlot::View view = m_station->View(i);
    // Only boards with a result count: 12 passed and 1 failed in a slot add 13, and a board still
    // being worked on adds nothing.
    boards += view.passed + view.failed;
    m_console.out << m_station->SlotName(i) << ": " << view.passed << " passed, " << view.failed
                  << " failed\n";
  }
  char rate[64];
  std::snprintf(rate, sizeof rate, "%.0f boards per hour", m_station->BoardsPerHour());
  m_console.out << boards << " boards, " << rate << '\n';
  if (!m_station->Lost().empty()) {
    m_console.err << "kestrin-cli: not every record was written: " << m_station->Lost() << '\n';
  }
}
