#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/CCliAnswer.h"
#include "cli/CGangPrinter.h"
#include "platform/ISettingsStore.h"
#include "programmer/CBoardRun.h"
#include "programmer/CRunRecordLog.h"
#include "programmer/CStepLoop.h"
#include "programmer/RunRequest.h"

struct CliConsole;

// A `kestrin-cli program` run of several boards at once, once the options have been checked:
// the file is loaded once, every board runs on its own line with its own port and programmer,
// all of them stepped from this one thread, and each answered with the one answer. A board's
// failure ends that board's run only. The run ends with a table of every board and, with a
// log, a record of each.
class CCliGangRun {
 public:
  // request: what every board runs (the file, the home directory, the step mode). log may be
  // null; it, the answer, the settings and the console's streams must outlive the run.
  CCliGangRun(std::vector<BoardLine> lines, RunRequest request, ISettingsStore& settings,
              const CliConsole& console, const CCliAnswer& answer, CRunRecordLog* log);

  // The exit status; Ctrl+C and SIGTERM stop every board with every port closed.
  int Execute();

 private:
  bool LoadImage(CGangPrinter& printer);
  void StartBoards(CStepLoop& loop, CGangPrinter& printer);
  int Drive(CStepLoop& loop, CGangPrinter& printer);
  void Show(CGangPrinter& printer, bool final);
  void Finish(CGangPrinter& printer);
  int Status() const;

  std::vector<BoardLine> m_lines;
  RunRequest m_request;
  ISettingsStore& m_settings;
  const CliConsole& m_console;
  const CCliAnswer& m_answer;
  CRunRecordLog* m_log;
  RecordContext m_context;
  std::vector<std::unique_ptr<CBoardRun>> m_boards;
};
