#include "programmer/CBoardRun.h"

#include "KestrinVersion.h"
#include "platform/HostName.h"

RecordContext RecordContext::Of(const std::string& imagePath) {
  return {ImageFacts::Unread(imagePath), HostName(), kestrin::kVersion};
}

CBoardRun::CBoardRun(int board, BoardLine line, SerialLineOpener opener, ISettingsStore& settings,
                     IBoardMessages& messages, CSerialCommPort::NewsHandler news,
                     CSerialCommPort* port)
    : m_line(std::move(line)),
      m_prompts(board, messages),
      m_ownPort(m_prompts, std::move(opener)),
      m_port(port != nullptr ? *port : m_ownPort),
      m_programmer(m_prompts, settings) {
  m_port.SetNewsHandler(std::move(news));
  if (port != nullptr) {
    m_lenderPrompts = &m_port.UsePrompts(m_prompts);
  }
}

// The lender gets its port back closed, telling its own prompts again.
CBoardRun::~CBoardRun() {
  m_programmer.Stop();
  if (m_lenderPrompts != nullptr) {
    m_port.UsePrompts(*m_lenderPrompts);
  }
}

int CBoardRun::Start(RunRequest request) {
  request.port = &m_port;
  request.portNumber = m_line.portNumber;
  request.portName = m_line.name;
  request.onPlan = [this](const RunPlan& plan) { m_prompts.Planned(plan); };
  m_bStarted = true;
  m_startedAt = std::chrono::system_clock::now();
  m_started = Clock::now();
  m_prompts.HoldForStart();
  if (m_programmer.Start(request) == 1) {
    m_prompts.StartPassed();
    return 1;
  }
  NoteEnd();
  // A stop while the file was read is no failed start: what was said is told as it was.
  if (m_programmer.Result() == RunResult::Interrupted) {
    m_prompts.StartPassed();
  } else {
    m_prompts.StartFailed();
  }
  return 0;
}

void CBoardRun::Step() {
  m_programmer.Step();
  if (!Running()) {
    NoteEnd();
  }
}

// Stopped once Clear has begun, the board is left neither as it was nor programmed: the user is
// told, and the record keeps it as the board's message.
void CBoardRun::Interrupt() {
  if (!Running()) {
    return;
  }
  m_programmer.Stop();
  NoteEnd();
  if (m_programmer.ClearSent()) {
    m_prompts.Message(CFlashProgrammer::InterruptedAfterClear(), MessageKind::Warning, "");
  }
}

void CBoardRun::NoteEnd() {
  if (!m_ended) {
    m_ended = Clock::now();
  }
}

BoardProgress CBoardRun::Progress() const {
  BoardProgress progress = m_programmer.Progress();
  if (m_bStarted) {
    progress.elapsed = m_ended.value_or(Clock::now()) - m_started;
  }
  return progress;
}

std::optional<BoardOutcome> CBoardRun::Outcome() const {
  const std::optional<RunResult> result = m_programmer.Result();
  if (!m_bStarted || Running() || !result) {
    return std::nullopt;
  }
  return BoardOutcome{*result, m_prompts.Said(), m_prompts.SaidDetail(), m_programmer.Lock()};
}

// A board is recorded once its run is over; one still going when the record is taken has not
// finished, and counts as interrupted.
RunRecord CBoardRun::Record(const RecordContext& context) const {
  BoardOutcome outcome;
  outcome.result = RunResult::Interrupted;
  outcome = Outcome().value_or(outcome);
  const BoardProgress progress = Progress();
  RunRecord record;
  record.start = m_startedAt;
  record.durationSeconds = std::chrono::duration<double>(progress.elapsed).count();
  record.host = context.host;
  record.version = context.version;
  record.port = m_line.name;
  record.devicePath = m_line.devicePath;
  record.usbSerial = m_line.usbSerial;
  if (progress.din != 0) {
    record.din = progress.din;
  }
  if (progress.deviceRow != 0) {
    record.deviceRow = progress.deviceRow;
  }
  record.image = m_programmer.ImageRead().value_or(context.image);
  record.sectorMask = m_programmer.SectorMaskSent();
  record.plan = m_programmer.Plan();
  record.result = outcome.result;
  record.passwordsProgrammed = outcome.lock == LockState::SentConfirmed;
  record.lock = outcome.lock;
  record.message = outcome.message;
  record.detail = outcome.detail;
  return record;
}
