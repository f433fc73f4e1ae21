#include "programmer/CBoardRun.h"

#include "KestrinVersion.h"
#include "platform/HostName.h"
#include "platform/SharedTexts.h"
#include "programmer/RunTable.h"

RecordContext RecordContext::Of(const std::string& imagePath) {
  return {ImageFacts::OfFile(imagePath), HostName(), kestrin::kVersion};
}

std::shared_ptr<const CWordImage> CBoardRun::LoadImage(const std::string& path, IPrompts& prompts) {
  CCoffLoader loader(prompts);
  loader.m_strPath = path;
  if (loader.Load() != 1) {
    prompts.Message(shared_texts::kCouldNotStart, MessageKind::Warning, "");
    return nullptr;
  }
  return std::make_shared<const CWordImage>(loader.m_wordImage);
}

CBoardRun::CBoardRun(int board, BoardLine line, SerialLineOpener opener, ISettingsStore& settings,
                     std::optional<PassWordAnswer> answer, IBoardMessages& messages,
                     CSerialCommPort::NewsHandler news)
    : m_line(std::move(line)),
      m_prompts(board, std::move(answer), messages),
      m_port(m_prompts, std::move(opener)),
      m_programmer(m_prompts, settings) {
  m_port.SetNewsHandler(std::move(news));
}

CBoardRun::~CBoardRun() {
  m_programmer.Stop();
}

int CBoardRun::Start(RunRequest request) {
  request.port = &m_port;
  request.portNumber = m_line.portNumber;
  request.portName = m_line.name;
  m_bStarted = true;
  m_startedAt = std::chrono::system_clock::now();
  m_started = Clock::now();
  if (m_programmer.Start(request) == 1) {
    return 1;
  }
  m_bStartFailed = true;
  NoteEnd();
  m_prompts.Message(shared_texts::kCouldNotStart, MessageKind::Warning, "");
  return 0;
}

bool CBoardRun::Running() const {
  return m_bStarted && !m_bStartFailed && !m_bInterrupted && m_programmer.m_nFinished == 0;
}

void CBoardRun::AfterStep() {
  if (!Running()) {
    NoteEnd();
  }
}

void CBoardRun::Interrupt() {
  if (!Running()) {
    return;
  }
  m_programmer.Stop();
  m_bInterrupted = true;
  NoteEnd();
}

void CBoardRun::NoteEnd() {
  if (!m_ended) {
    m_ended = Clock::now();
  }
}

RunResult CBoardRun::Result() const {
  if (m_bInterrupted) {
    return RunResult::Interrupted;
  }
  if (m_prompts.SucceededShown()) {
    return RunResult::Succeeded;
  }
  return m_prompts.DialogCancelled() && !m_bStartFailed ? RunResult::Cancelled : RunResult::Failed;
}

std::string CBoardRun::EndText() const {
  const RunResult result = Result();
  const std::string said = run_table::OneLine(m_prompts.Said());
  return result == RunResult::Succeeded || said.empty() ? ResultName(result)
                                                        : ResultName(result) + (": " + said);
}

// The lock passwords are programmed by the image's last block, so only a run that got through
// every block has written them.
RunRecord CBoardRun::Record(const RecordContext& context) const {
  RunRecord record;
  record.start = m_startedAt;
  record.durationSeconds =
      std::chrono::duration<double>(m_ended.value_or(Clock::now()) - m_started).count();
  record.host = context.host;
  record.version = context.version;
  record.port = m_line.name;
  record.devicePath = m_line.devicePath;
  record.usbSerial = m_line.usbSerial;
  if (m_programmer.m_nDin != 0) {
    record.din = m_programmer.m_nDin;
  }
  if (m_programmer.m_nDeviceRow != 0) {
    record.deviceRow = m_programmer.m_nDeviceRow;
  }
  record.image = context.image;
  record.sectorMask = m_programmer.SectorMaskSent();
  record.result = Result();
  record.passwordsProgrammed =
      m_programmer.LockSectionAppended() && record.result == RunResult::Succeeded;
  record.message = m_prompts.Said();
  record.detail = m_prompts.SaidDetail();
  return record;
}
