#include "cli/CCliRun.h"

#include "cli/CCliPrompts.h"
#include "cli/CInterruptWatch.h"
#include "cli/CTraceLine.h"
#include "cli/RunFiles.h"
#include "cli/Terminal.h"
#include "platform/HomeDirectory.h"
#include "platform/Paths.h"
#include "platform/SharedTexts.h"
#include "serial/CSerialCommPort.h"
#include "serial/ComPorts.h"
#include "serial/DeviceLine.h"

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
    return kBadUsage;
  }
  return ReportTrace(Run());
}

// Nothing is created, changed or opened until everything the options name has been checked:
// the trace is refused before the passwords are asked for, and created only after.
bool CCliRun::Prepare(std::string& error) {
  if (!m_options.trace.empty() && CTraceFile::Refuses(m_options.trace, FilesTheRunReads(), error)) {
    return false;
  }
  const CCliAnswer::Console console{m_console.in, m_console.err, m_console.inIsTerminal};
  if (!m_answer.Read(m_options, m_settings, console, error)) {
    return false;
  }
  if (m_options.trace.empty()) {
    return true;
  }
  m_trace = std::make_unique<CTraceFile>();
  return m_trace->Open(m_options.trace, error);
}

std::vector<std::string> CCliRun::FilesTheRunReads() const {
  std::vector<std::string> files = m_settingsFiles;
  files.push_back(m_options.file);
  files.push_back(DevicePath());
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

std::string CCliRun::DevicePath() const {
  return m_options.device.empty() ? com_ports::DeviceOf(m_settings, m_options.port)
                                  : m_options.device;
}

SerialLineOpener CCliRun::MakeOpener() {
  const std::string device = m_options.device;
  ISettingsStore& settings = m_settings;
  SerialLineOpener open = DeviceLineOpener([device, &settings](int port) {
    return device.empty() ? com_ports::DeviceOf(settings, port) : device;
  });
  if (!m_trace) {
    return open;
  }
  CTraceFile* trace = m_trace.get();
  const std::set<uint16_t> secrets = m_answer.SecretWords();
  return [open, trace, secrets](int port, std::string& reason) {
    std::unique_ptr<ISerialLine> line = open(port, reason);
    if (line) {
      line =
          std::make_unique<CTraceLine>(std::move(line), trace->Stream(), secrets,
                                       [trace](const std::string& why) { trace->NoteLost(why); });
    }
    return line;
  };
}

// The port's name in messages is what the user gave: the device path, or COMn.
RunRequest CCliRun::Request(CSerialCommPort& port) const {
  RunRequest request;
  request.userFilePath = m_options.file;
  request.port = &port;
  request.portNumber = m_options.device.empty() ? m_options.port : 1;
  request.portName = m_options.device;
  if (!m_options.home.empty()) {
    request.home = Home();
  }
  request.mode = m_options.fixedTick ? StepMode::FixedTick : StepMode::Event;
  return request;
}

int CCliRun::Run() {
  CStepLoop loop(m_options.fixedTick ? StepMode::FixedTick : StepMode::Event);
  const CInterruptWatch interrupts([&loop] { loop.Interrupt(); });
  CProgressPrinter progress(m_console.err, m_console.errIsTerminal);
  CCliPrompts prompts(m_console.out, m_console.err, progress, m_answer.Answer(),
                      m_answer.LockNotice());
  CSerialCommPort port(prompts, MakeOpener());
  port.SetNewsHandler(loop.NewsHandler());
  CFlashProgrammer programmer(prompts, m_settings);
  loop.Add(programmer);
  if (programmer.Start(Request(port)) == 0) {
    prompts.Message(shared_texts::kCouldNotStart, MessageKind::Warning, "");
    return kFailed;
  }
  const int driven = Drive(loop, programmer, progress);
  if (driven != kSucceeded) {
    return driven;
  }
  if (prompts.DialogCancelled()) {
    return kCancelled;
  }
  return prompts.SucceededShown() ? kSucceeded : kFailed;
}

int CCliRun::Drive(CStepLoop& loop, CFlashProgrammer& programmer, CProgressPrinter& progress) {
  while (loop.Step()) {
    progress.Update(programmer.m_szStatus, programmer.m_nPercentDone);
    loop.Wait();
    if (loop.Interrupted()) {
      programmer.Stop();
      progress.Break();
      m_console.err << "Interrupted; the port is closed.\n";
      return kInterrupted;
    }
  }
  progress.Update(programmer.m_szStatus, programmer.m_nPercentDone, true);
  progress.Break();
  return kSucceeded;
}

// A board that was programmed stays programmed whatever became of its trace; a script that
// keeps traces as records must still learn that this one is incomplete.
int CCliRun::ReportTrace(int status) {
  const std::string lost = m_trace ? m_trace->Lost() : std::string();
  if (lost.empty()) {
    return status;
  }
  m_console.err << "kestrin-cli: the trace file " << m_trace->Path()
                << " could not be written in full (" << lost << ")"
                << (status == kSucceeded ? "; the board was programmed" : "") << '\n';
  return status == kSucceeded ? kTraceLost : status;
}
