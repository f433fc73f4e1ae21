#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "cli/CCliRun.h"
#include "platform/ISettingsStore.h"
#include "programmer/CStation.h"
#include "programmer/CStationSetup.h"
#include "programmer/CStepWaiter.h"

// `kestrin-cli station JOB`: a production station from its job file, until Ctrl+C. Everything
// the job names is checked and the record opened before any port; then every slot waits for
// its boards, and each change of a slot is a line: waiting, working (with the board's number),
// passed, failed with its message, and the slot's counts. Ctrl+C ends it with every port closed
// and a line of totals per slot.
class CStationCommand {
 public:
  CStationCommand(ISettingsStore& settings, CliConsole console);

  // Exit status: 0 ended by the user, 1 a slot stopped the station (its numbers used up, say),
  // 2 the job or what it names is not sound (nothing was opened).
  int Execute(const std::string& jobPath);

 private:
  bool Prepare(const std::string& jobPath, std::string& error);
  int Serve();
  void Show(size_t index, const CStationSlot::View& view);
  void Totals() const;

  ISettingsStore& m_settings;
  CliConsole m_console;
  CStationSetup m_setup;
  CStepWaiter m_waiter;
  std::unique_ptr<CStation> m_station;
  std::atomic<bool> m_interrupted{false};
  std::vector<std::string> m_shown;  // each slot's last line
};
