#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/CCliAnswer.h"
#include "cli/CCliOptions.h"
#include "cli/CProgressPrinter.h"
#include "cli/CTraceFile.h"
#include "platform/ISettingsStore.h"
#include "programmer/CFlashProgrammer.h"
#include "programmer/CStepLoop.h"
#include "serial/ISerialLine.h"

// The streams a run talks to its user through, and whether they are terminals.
struct CliConsole {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool inIsTerminal = false;
  bool errIsTerminal = false;
};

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
    kTraceLost = 4,  // programmed, but the trace could not be written in full
    kInterrupted = 130
  };

  // settingsFiles: the files the settings store reads; the trace must never be one of them.
  CCliRun(const CliOptions& options, ISettingsStore& settings, CliConsole console,
          std::vector<std::string> settingsFiles);

  // Ctrl+C and SIGTERM stop the run with the port closed (status 130).
  int Execute();

 private:
  bool Prepare(std::string& error);
  std::vector<std::string> FilesTheRunReads() const;
  std::optional<std::string> Home() const;
  std::string DevicePath() const;
  SerialLineOpener MakeOpener();
  RunRequest Request(CSerialCommPort& port) const;
  int Run();
  int Drive(CStepLoop& loop, CFlashProgrammer& programmer, CProgressPrinter& progress);
  int ReportTrace(int status);

  const CliOptions& m_options;
  ISettingsStore& m_settings;
  CliConsole m_console;
  std::vector<std::string> m_settingsFiles;
  CCliAnswer m_answer;
  std::unique_ptr<CTraceFile> m_trace;
};
