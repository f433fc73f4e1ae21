#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/CCliAnswer.h"
#include "cli/CCliOptions.h"
#include "cli/CTraceFile.h"
#include "cli/ICliRunView.h"
#include "platform/ISettingsStore.h"
#include "programmer/CBoardRun.h"
#include "programmer/CRunGroup.h"
#include "programmer/CRunRecordLog.h"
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

// One `kestrin-cli program` run: checks what the options name before any port is opened (the
// lines, the passwords, the trace and the log), then programs every board the options name as
// one run group, stepped on port events and deadlines (or every 10 ms with --fixed-tick) until
// each board's run is over; writes a record per board to the log, and turns the outcomes into
// the exit status (cli/ExitStatus.h).
class CCliRun {
 public:
  // settingsFiles: the files the settings store reads; the trace and the log must never be one
  // of them.
  CCliRun(const CliOptions& options, ISettingsStore& settings, CliConsole console,
          std::vector<std::string> settingsFiles);

  // Ctrl+C and SIGTERM stop the run with every port closed (status 130).
  int Execute();

 private:
  bool Prepare(std::string& error);
  std::vector<BoardLine> Lines() const;
  bool LinesDistinct(std::string& error) const;
  static bool Refuses(const std::string& what, const std::string& path,
                      const std::vector<std::string>& reads, std::string& error);
  bool TraceIsLog(std::string& error) const;
  std::vector<std::string> FilesTheRunReads() const;
  std::optional<std::string> Home() const;
  SerialLineOpener MakeOpener(const BoardLine& board);
  RunRequest Request() const;
  std::unique_ptr<ICliRunView> MakeView() const;
  int Program();
  void HintHome(const std::vector<RunRecord>& records) const;
  static int Drive(CStepLoop& loop, CRunGroup& group, ICliRunView& view);
  static int EndInterrupted(CRunGroup& group, ICliRunView& view);
  static int StatusOf(const std::vector<RunRecord>& records);
  int ReportLost(int status);

  const CliOptions& m_options;
  ISettingsStore& m_settings;
  CliConsole m_console;
  std::vector<std::string> m_settingsFiles;
  std::vector<BoardLine> m_lines;
  CCliAnswer m_answer;
  std::unique_ptr<CTraceFile> m_trace;
  std::unique_ptr<CRunRecordLog> m_log;
};
