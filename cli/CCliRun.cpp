#include "cli/CCliRun.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "cli/CCliPrompts.h"
#include "cli/CGangPrinter.h"
#include "cli/CInterruptWatch.h"
#include "cli/CTraceLine.h"
#include "cli/ExitStatus.h"
#include "cli/Terminal.h"
#include "platform/HomeDirectory.h"
#include "platform/Paths.h"
#include "platform/SharedTexts.h"
#include "programmer/RunFiles.h"
#include "serial/ComPorts.h"
#include "serial/DeviceLine.h"
#include "serial/SerialDevices.h"

namespace {

// How the user named a line on the command line.
std::string Given(const CliOptions::Line& line) {
  return line.device.empty() ? "--port " + std::to_string(line.port) : "--device " + line.device;
}

}  // namespace

CCliRun::CCliRun(const CliOptions& options, ISettingsStore& settings, CliConsole console,
                 std::vector<std::string> settingsFiles)
    : m_options(options),
      m_settings(settings),
      m_console(console),
      m_settingsFiles(std::move(settingsFiles)) {}

int CCliRun::Execute() {
  std::string error;
  if (!Prepare(error)) {
    m_console.err << "kestrin-cli: " << error << '\n';
    return exit_status::kBadUsage;
  }
  return ReportLost(Program());
}

// Nothing is created, changed or opened until everything the options name has been checked:
// the trace and the log are refused before the passwords are asked for, and created only
// after. The log goes first: opening it never truncates, so a trace that then fails leaves at
// most a log this run created, which is taken away again.
bool CCliRun::Prepare(std::string& error) {
  m_lines = Lines();
  if (!LinesDistinct(error)) {
    return false;
  }
  if (!m_options.trace.empty() || !m_options.log.empty()) {
    const std::vector<std::string> reads = FilesTheRunReads();
    if (Refuses("trace", m_options.trace, reads, error) ||
        Refuses("log", m_options.log, reads, error) || TraceIsLog(error)) {
      return false;
    }
  }
  const CCliAnswer::Console console{m_console.in, m_console.err, m_console.inIsTerminal};
  if (!m_answer.Read(m_options, m_settings, console, error)) {
    return false;
  }
  std::error_code ignored;
  const bool logExisted =
      m_options.log.empty() || std::filesystem::exists(paths::FromUtf8(m_options.log), ignored);
  if (!m_options.log.empty()) {
    m_log = std::make_unique<CRunRecordLog>();
    if (!m_log->Open(m_options.log, error)) {
      return false;
    }
  }
  if (m_options.trace.empty()) {
    return true;
  }
  m_trace = std::make_unique<CTraceFile>();
  if (m_trace->Open(m_options.trace, error)) {
    return true;
  }
  if (!logExisted) {
    m_log.reset();
    std::filesystem::remove(paths::FromUtf8(m_options.log), ignored);
  }
  return false;
}

// What each line names, resolved through the COM mapping; for a log, with the adapter's USB
// serial number where the system knows it.
std::vector<BoardLine> CCliRun::Lines() const {
  std::vector<BoardLine> lines;
  for (const CliOptions::Line& given : m_options.lines) {
    BoardLine line;
    line.name = given.device.empty() ? "COM" + std::to_string(given.port) : given.device;
    line.devicePath =
        given.device.empty() ? com_ports::DeviceOf(m_settings, given.port) : given.device;
    line.portNumber = given.device.empty() ? given.port : 1;
    if (!m_options.log.empty()) {
      line.usbSerial = UsbSerialNumber(line.devicePath);
    }
    lines.push_back(line);
  }
  return lines;
}

// Two boards on one line would each take the other's bytes; a COM number and a device path,
// or two names of one device, count as one line.
bool CCliRun::LinesDistinct(std::string& error) const {
  for (std::size_t second = 1; second < m_lines.size(); ++second) {
    for (std::size_t first = 0; first < second; ++first) {
      const std::string& device = m_lines[second].devicePath;
      if (!com_ports::SameLine(device, m_lines[first].devicePath)) {
        continue;
      }
      const std::string a = Given(m_options.lines[first]);
      const std::string b = Given(m_options.lines[second]);
      error = a + " and " + b + " are the same line" + (a == b ? "" : " (" + device + ")") +
              "; give each board a line of its own";
      return false;
    }
  }
  return true;
}

// The trace and the log must never replace what the run reads; compared by identity, so hard
// and symbolic links count. An option not given refuses nothing.
bool CCliRun::Refuses(const std::string& what, const std::string& path,
                      const std::vector<std::string>& reads, std::string& error) {
  if (path.empty()) {
    return false;
  }
  // Windows would open the device: a log named COM5.jsonl would go down the line to the board.
  if (paths::NamesDevice(path)) {
    error = "the ";
    error.append(what).append(" file ").append(path).append(" names the device ");
    error.append(paths::DosDeviceName(path)).append(", not a file; give the ").append(what);
    error.append(" a file of its own");
    return true;
  }
  const std::optional<std::string> read = run_files::Among(path, reads);
  if (read) {
    error = "the " + what + " file " + path + " is " + *read + ", which this run reads; give the " +
            what + " a file of its own";
  }
  return read.has_value();
}

// The trace empties its file and the log only appends: one file for both would lose the
// records of every earlier run.
bool CCliRun::TraceIsLog(std::string& error) const {
  const std::string& trace = m_options.trace;
  const std::string& log = m_options.log;
  if (trace.empty() || log.empty() || !run_files::SameDestination(trace, log)) {
    return false;
  }
  error = "the trace file " + trace + " and the log file " + log +
          " are the same file; give each a file of its own";
  return true;
}

std::vector<std::string> CCliRun::FilesTheRunReads() const {
  std::vector<std::string> files = m_settingsFiles;
  files.push_back(m_options.file);
  for (const BoardLine& line : m_lines) {
    files.push_back(line.devicePath);
  }
  if (m_options.passwordsFile == "-") {
    files.push_back(terminal::InputName());  // `--passwords - <p.txt` reads p.txt
  } else if (!m_options.passwordsFile.empty()) {
    files.push_back(m_options.passwordsFile);
  }
  if (const std::optional<std::string> home = Home()) {
    const std::vector<std::string> algos = run_files::UnderAlgos(*home);
    files.insert(files.end(), algos.begin(), algos.end());
  }
  return files;
}

// --home, else the "Install Path" setting; none when neither names a folder (the run then stops
// before it reads anything under it).
std::optional<std::string> CCliRun::Home() const {
  if (!m_options.home.empty()) {
    return paths::WithFinalSeparator(m_options.home);
  }
  std::string home;
  const char* failure = nullptr;
  return home_directory::Read(m_settings, home, failure) ? std::optional(home) : std::nullopt;
}

SerialLineOpener CCliRun::MakeOpener(const BoardLine& board) {
  const std::string device = board.devicePath;
  SerialLineOpener open = DeviceLineOpener([device](int) { return device; });
  if (!m_trace) {
    return open;
  }
  CTraceFile* trace = m_trace.get();
  return [open, trace](int port, std::string& reason) {
    std::unique_ptr<ISerialLine> line = open(port, reason);
    if (line) {
      line =
          std::make_unique<CTraceLine>(std::move(line), trace->Stream(),
                                       [trace](const std::string& why) { trace->NoteLost(why); });
    }
    return line;
  };
}

// What every board's run is started from; each board adds its own port.
RunRequest CCliRun::Request() const {
  RunRequest request;
  request.userFilePath = m_options.file;
  if (!m_options.home.empty()) {
    request.home = Home();
  }
  request.mode = m_options.fixedTick ? StepMode::FixedTick : StepMode::Event;
  request.dryRun = m_options.dryRun;
  return request;
}

// Lines redrawn in place need the terminal to show them all: with more boards than it has rows,
// moving up over them would reach into the scrollback and garble it, so each board's status
// is printed as a plain line instead.
std::unique_ptr<ICliRunView> CCliRun::MakeView() const {
  const int columns = m_console.errIsTerminal ? terminal::ErrorColumns() : 0;
  if (m_lines.size() == 1) {
    return std::make_unique<CCliPrompts>(m_console.out, m_console.err, m_console.errIsTerminal,
                                         columns, m_answer.Answer(), m_answer.LockNotice());
  }
  std::vector<std::string> labels;
  for (const BoardLine& line : m_lines) {
    labels.push_back(line.name);
  }
  const int rows = m_console.errIsTerminal ? terminal::ErrorRows() : 0;
  const bool inPlace = m_console.errIsTerminal && (rows == 0 || labels.size() < std::size_t(rows));
  return std::make_unique<CGangPrinter>(m_console.out, m_console.err, inPlace, columns, labels,
                                        m_answer.Answer(), m_answer.LockNotice());
}

int CCliRun::Program() {
  RunRequest request = Request();
  CStepLoop loop(request.mode);
  request.stopped = [&loop] { return loop.Interrupted(); };
  // Before any port's worker starts: only the watcher may take the signals.
  const CInterruptWatch interrupts([&loop] { loop.Interrupt(); });
  const std::unique_ptr<ICliRunView> view = MakeView();
  CRunGroup group(m_settings, *view);
  for (const BoardLine& line : m_lines) {
    group.Add(line, MakeOpener(line));
  }
  const int started = group.Start(request, loop.NewsHandler());
  const int driven = loop.Interrupted() ? EndInterrupted(group, *view)
                     : started == 1     ? Drive(loop, group, *view)
                                        : exit_status::kSucceeded;
  const std::vector<RunRecord> records = group.Records();
  if (m_log) {
    for (const RunRecord& record : records) {
      m_log->Write(record);
    }
  }
  view->RunFinished(records);
  HintHome(records);
  if (m_options.dryRun && driven != exit_status::kInterrupted) {
    m_console.err << "Dry run: stopped before anything was cleared; no flash was written.\n";
  }
  return driven == exit_status::kInterrupted ? driven : StatusOf(records);
}

// The run's own message names a registry key, which means nothing to a user of this program.
void CCliRun::HintHome(const std::vector<RunRecord>& records) const {
  const bool noHome = std::any_of(records.begin(), records.end(), [](const RunRecord& record) {
    return record.message == shared_texts::kNoInstallKey;
  });
  if (noHome) {
    m_console.err << "kestrin-cli: no home directory is set; set one with: kestrin-cli home DIR, "
                     "or give --home DIR to this run\n";
  }
}

int CCliRun::Drive(CStepLoop& loop, CRunGroup& group, ICliRunView& view) {
  while (loop.Step(group)) {
    view.ShowRun(group, false);
    loop.Wait(group);
    if (loop.Interrupted()) {
      return EndInterrupted(group, view);
    }
  }
  view.ShowRun(group, true);
  return exit_status::kSucceeded;
}

// Also for a stop that came while the file was still being read, before any board ran.
int CCliRun::EndInterrupted(CRunGroup& group, ICliRunView& view) {
  group.Interrupt();
  view.RunInterrupted(group);
  return exit_status::kInterrupted;
}

// Any failure fails the run, and so does a file that started no board; a run whose boards all
// stopped at the question was cancelled.
int CCliRun::StatusOf(const std::vector<RunRecord>& records) {
  int status = records.empty() ? exit_status::kFailed : exit_status::kSucceeded;
  for (const RunRecord& record : records) {
    const int own = exit_status::Of(record.result);
    if (own == exit_status::kFailed) {
      return own;
    }
    status = own == exit_status::kCancelled ? own : status;
  }
  return status;
}

// Boards that were programmed stay programmed whatever became of the trace or the log; a
// script that keeps them as records must still learn that one is incomplete.
int CCliRun::ReportLost(int status) {
  const char* programmed =
      m_lines.size() == 1 ? "; the board was programmed" : "; every board was programmed";
  const auto report = [&](const char* what, const std::string& path, const std::string& lost) {
    if (!lost.empty()) {
      m_console.err << "kestrin-cli: the " << what << " file " << path
                    << " could not be written in full (" << lost << ")"
                    << (status == exit_status::kSucceeded ? programmed : "") << '\n';
    }
  };
  const std::string traceLost = m_trace ? m_trace->Lost() : std::string();
  report("trace", m_trace ? m_trace->Path() : std::string(), traceLost);
  const std::string logLost = m_log ? m_log->Lost() : std::string();
  report("log", m_log ? m_log->Path() : std::string(), logLost);
  const bool lost = !traceLost.empty() || !logLost.empty();
  return lost && status == exit_status::kSucceeded ? exit_status::kWrittenInPart : status;
}
