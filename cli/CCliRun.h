#pragma once

#include <fstream>
#include <iosfwd>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "cli/CCliOptions.h"
#include "cli/CProgressPrinter.h"
#include "platform/IPrompts.h"
#include "platform/ISettingsStore.h"
#include "programmer/CFlashProgrammer.h"
#include "programmer/CStepLoop.h"
#include "serial/ISerialLine.h"

// One `kestrin-cli program` run: checks what the options name before any port is opened, then
// steps the programmer (on port events and deadlines, or every 10 ms with --fixed-tick) until it
// finishes, and turns the outcome into the exit status.
class CCliRun {
 public:
  enum ExitStatus {
    kSucceeded = 0,
    kFailed = 1,
    kBadUsage = 2,
    kCancelled = 3,
    kInterrupted = 130
  };

  CCliRun(const CliOptions& options, ISettingsStore& settings, std::istream& in, std::ostream& out,
          std::ostream& err, bool terminal);

  // Ctrl+C and SIGTERM stop the run with the port closed (status 130).
  int Execute();

 private:
  bool ReadPasswords(std::string& error);
  bool OpenTrace(std::string& error);
  SerialLineOpener MakeOpener() const;
  RunRequest Request(CSerialCommPort& port) const;
  int Drive(CStepLoop& loop, CFlashProgrammer& programmer, CProgressPrinter& progress);

  const CliOptions& m_options;
  ISettingsStore& m_settings;
  std::istream& m_in;
  std::ostream& m_out;
  std::ostream& m_err;
  bool m_terminal;
  std::optional<PassWordAnswer> m_answer;
  std::set<uint16_t> m_secretWords;
  std::unique_ptr<std::ofstream> m_trace;
};
