#include "cli/CStationCommand.h"

#include <cstdio>

#include "cli/CCliAnswer.h"
#include "cli/CFirstMessage.h"
#include "cli/CInterruptWatch.h"
#include "cli/ExitStatus.h"
#include "coff/CCoffLoader.h"
#include "programmer/CStationJob.h"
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
    m_interrupted = true;
    m_waiter.Notify();
  });
  return Serve();
}

// Everything the station can refuse is refused here, before any port opens.
bool CStationCommand::Prepare(const std::string& jobPath, std::string& error) {
  if (!CStationJob::Read(jobPath, m_job, error)) {
    return false;
  }
  const FileBytes file = FileBytes::Read(m_job.imagePath);
  if (!CStationJob::CheckImage(m_job, file, error) || !PlaceNumber(file, error) || !Answer(error)) {
    return false;
  }
  if (m_job.scanUnitId) {
    error = "the job asks for a scanned unit id before each board; kestrin-cli cannot ask for one";
    return false;
  }
  if (!m_log.Open(m_job.recordFile, error)) {
    error = "the job's record " + m_job.recordFile + " cannot be opened: " + error;
    return false;
  }
  m_plan.imagePath = m_job.imagePath;
  return true;
}

bool CStationCommand::PlaceNumber(const FileBytes& file, std::string& error) {
  CFirstMessage prompts;
  CCoffLoader loader(prompts);
  loader.m_bReadSymbols = m_job.number && !m_job.number->symbol.empty();
  if (loader.LoadBytes(file) != 1) {
    error = "the job's image " + m_job.imagePath + " cannot be loaded: " + prompts.Text();
    return false;
  }
  m_plan.image =
      std::make_shared<const LoadedImage>(LoadedImage{loader.m_wordImage, ImageFacts::Of(file)});
  if (!m_job.number) {
    return true;
  }
  std::string why;
  m_plan.numberAt = ::PlaceNumber(*m_job.number, loader.SymbolTable(), loader.m_wordImage, why);
  if (!m_plan.numberAt) {
    error = "the job's field \"number\" cannot be placed: " + why;
    return false;
  }
  m_plan.numberRule = *m_job.number;
  m_numbers = MakeNumberSource(*m_job.number);
  m_plan.numbers = m_numbers.get();
  return true;
}

// The answer a bench gives kestrin-cli program, from the job's sectors and lock.
bool CStationCommand::Answer(std::string& error) {
  CliOptions options;
  options.sectors = m_job.sectors;
  options.passwordsFile = m_job.lock == JobLock::PasswordsFile ? m_job.passwordsFile : "";
  options.skipPassword = m_job.lock == JobLock::None;
  CCliAnswer answer;
  const CCliAnswer::Console console{m_console.in, m_console.err, false};
  if (!answer.Read(options, m_settings, console, error) || !answer.Answer()) {
    return false;
  }
  m_plan.answer = *answer.Answer();
  return true;
}

int CStationCommand::Serve() {
  const auto started = std::chrono::steady_clock::now();
  for (const std::string& slot : m_job.slots) {
    m_slots.push_back(std::make_unique<CStationSlot>(
        slot, m_settings, m_plan, DeviceLineOpener([slot](int) { return SlotDevice(slot); }),
        [this] { m_waiter.Notify(); }));
    m_shown.emplace_back();
  }
  bool stopped = false;
  while (!m_interrupted) {
    auto next = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    StepSlots(next);
    for (const auto& slot : m_slots) {
      stopped = stopped || slot->Stopped();
    }
    if (stopped && StopIdleSlots()) {
      break;
    }
    m_waiter.WaitUntil(next);
  }
  std::vector<CStationSlot::View> views;
  for (std::unique_ptr<CStationSlot>& slot : m_slots) {
    slot->Interrupt();
    views.push_back(slot->Snapshot());
    slot.reset();  // its port closed now, before the totals
  }
  Totals(views, std::chrono::steady_clock::now() - started);
  return stopped && !m_interrupted ? exit_status::kFailed : exit_status::kSucceeded;
}

// Once one slot has stopped the station (its numbers used up, say), no slot starts another
// board, but a board in work is finished: stopped halfway it would be left half erased. True
// when every slot has stopped.
bool CStationCommand::StopIdleSlots() {
  bool all = true;
  for (const auto& slot : m_slots) {
    if (slot->Snapshot().phase != CStationSlot::Phase::Working) {
      slot->Interrupt();
    }
    all = all && slot->Stopped();
  }
  return all;
}

void CStationCommand::StepSlots(std::chrono::steady_clock::time_point& next) {
  for (size_t i = 0; i < m_slots.size(); ++i) {
    CStationSlot& slot = *m_slots[i];
    slot.Step();
    for (const RunRecord& record : slot.TakeRecords()) {
      m_log.Write(record);
    }
    Show(i, slot.Snapshot());
    next = std::min(next, slot.NextStepAt());
  }
}

void CStationCommand::Show(size_t index, const CStationSlot::View& view) {
  const std::string line = Line(view);
  if (line != m_shown[index]) {
    m_shown[index] = line;
    m_console.out << m_job.slots[index] << ": " << line << std::endl;
  }
}

void CStationCommand::Totals(const std::vector<CStationSlot::View>& views,
                             std::chrono::steady_clock::duration elapsed) const {
  int boards = 0;
  m_console.out << "station ended\n";
  for (size_t i = 0; i < views.size(); ++i) {
    const CStationSlot::View& view = views[i];
    boards += view.passed + view.failed;
    m_console.out << m_job.slots[i] << ": " << view.passed << " passed, " << view.failed
                  << " failed\n";
  }
  const double hours = std::chrono::duration<double>(elapsed).count() / 3600.0;
  char rate[64];
  std::snprintf(rate, sizeof rate, "%.0f boards per hour", hours > 0 ? boards / hours : 0.0);
  m_console.out << boards << " boards, " << rate << '\n';
  if (!m_log.Lost().empty()) {
    m_console.err << "kestrin-cli: not every record was written: " << m_log.Lost() << '\n';
  }
}
