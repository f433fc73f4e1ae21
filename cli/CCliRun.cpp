#include "cli/CCliRun.h"

#include <cstring>
#include <fstream>

#include "cli/CCliPrompts.h"
#include "cli/CInterruptWatch.h"
#include "cli/CPasswordsFile.h"
#include "cli/CTraceLine.h"
#include "platform/DefaultPassword.h"
#include "platform/SharedTexts.h"
#include "programmer/HexToWord.h"
#include "serial/CComPortMap.h"
#include "serial/CSerialCommPort.h"
#include "serial/DeviceLine.h"

namespace {

uint16_t WordOf(const std::string& text) {
  return HexToWord(("0x" + text).c_str());
}

}  // namespace

CCliRun::CCliRun(const CliOptions& options, ISettingsStore& settings, std::istream& in,
                 std::ostream& out, std::ostream& err, bool terminal)
    : m_options(options),
      m_settings(settings),
      m_in(in),
      m_out(out),
      m_err(err),
      m_terminal(terminal) {}

bool CCliRun::ReadPasswords(std::string& error) {
  PasswordsFromFile fromFile;
  if (!m_options.passwordsFile.empty()) {
    std::ifstream file;
    if (m_options.passwordsFile != "-") {
      file.open(m_options.passwordsFile);
      if (!file) {
        error = "cannot read the passwords file " + m_options.passwordsFile + ": " +
                std::strerror(errno);
        return false;
      }
    }
    std::istream& source = m_options.passwordsFile == "-" ? m_in : file;
    if (!CPasswordsFile::Parse(source, fromFile, error)) {
      return false;
    }
  }
  std::string fallback;
  if (!default_password::Read(m_settings, fallback, error)) {
    return false;
  }
  const std::array<std::string, 4> defaults{fallback, fallback, fallback, fallback};
  const std::array<std::string, 4> unlock = fromFile.unlock.value_or(defaults);
  const std::array<std::string, 4> lock = fromFile.lock.value_or(defaults);
  PassWordAnswer answer;
  answer.m_bFlagS0 = m_options.sectors[0];
  answer.m_bFlagS1 = m_options.sectors[1];
  answer.m_bFlagS2 = m_options.sectors[2];
  answer.m_bFlagS3 = m_options.sectors[3];
  answer.m_bFlagSamePass = m_options.samePassword ? 1 : 0;
  answer.m_bSkipSeperatePass = m_options.skipPassword ? 1 : 0;
  answer.m_strPass0 = unlock[0];
  answer.m_strPass1 = unlock[1];
  answer.m_strPass2 = unlock[2];
  answer.m_strPass3 = unlock[3];
  answer.m_strPass4 = lock[0];
  answer.m_strPass5 = lock[1];
  answer.m_strPass6 = lock[2];
  answer.m_strPass7 = lock[3];
  for (const std::string& text : unlock) {
    m_secretWords.insert(WordOf(text));
  }
  for (const std::string& text : lock) {
    m_secretWords.insert(WordOf(text));
  }
  if (!m_options.cancelAtDialog) {
    m_answer = answer;
  }
  return true;
}

bool CCliRun::OpenTrace(std::string& error) {
  if (m_options.trace.empty()) {
    return true;
  }
  m_trace = std::make_unique<std::ofstream>(m_options.trace, std::ios::trunc);
  if (!*m_trace) {
    error = "cannot write the trace file " + m_options.trace + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

SerialLineOpener CCliRun::MakeOpener() const {
  const std::string device = m_options.device;
  ISettingsStore& settings = m_settings;
  SerialLineOpener open = DeviceLineOpener([device, &settings](int port) {
    return device.empty() ? CComPortMap(settings).Path(port) : device;
  });
  if (!m_trace) {
    return open;
  }
  std::ofstream* trace = m_trace.get();
  const std::set<uint16_t> secrets = m_secretWords;
  return [open, trace, secrets](int port, std::string& reason) {
    std::unique_ptr<ISerialLine> line = open(port, reason);
    if (line) {
      line = std::make_unique<CTraceLine>(std::move(line), *trace, secrets);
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
    request.home = m_options.home.back() == '/' ? m_options.home : m_options.home + '/';
  }
  request.mode = m_options.fixedTick ? StepMode::FixedTick : StepMode::Event;
  return request;
}

int CCliRun::Drive(CStepLoop& loop, CFlashProgrammer& programmer, CProgressPrinter& progress) {
  while (loop.Step()) {
    progress.Update(programmer.m_szStatus, programmer.m_nPercentDone);
    loop.Wait();
    if (loop.Interrupted()) {
      programmer.Stop();
      progress.Break();
      m_err << "Interrupted; the port is closed.\n";
      return kInterrupted;
    }
  }
  progress.Update(programmer.m_szStatus, programmer.m_nPercentDone, true);
  progress.Break();
  return kSucceeded;
}

int CCliRun::Execute() {
  std::string error;
  if (!ReadPasswords(error) || !OpenTrace(error)) {
    m_err << "kestrin-cli: " << error << '\n';
    return kBadUsage;
  }
  CStepLoop loop(m_options.fixedTick ? StepMode::FixedTick : StepMode::Event);
  const CInterruptWatch interrupts([&loop] { loop.Interrupt(); });
  CProgressPrinter progress(m_err, m_terminal);
  CCliPrompts prompts(m_out, m_err, progress, m_answer);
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
