#include "programmer/CStationSlot.h"

#include "programmer/ProgrammerState.h"

// A slot's board messages are kept, not shown: a failure's first message is the slot's line,
// and messages of a board that never answered (an empty slot, a line gone while knocking) are
// no failure at all. Called from the port's worker as well.
class CStationSlot::Messages : public IBoardMessages {
 public:
  explicit Messages(const PassWordAnswer& answer) : m_answer(answer) {}
  void BoardMessage(int, const std::string& text, MessageKind kind, const std::string&) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (kind == MessageKind::Error && m_first.empty()) {
      m_first = text;
    }
  }
  std::optional<PassWordAnswer> AskSectorsAndPasswords(int, const PassWordRequest&) override {
    return m_answer;
  }
  void BoardPlanned(int, const RunPlan&) override {}
  std::string First() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_first;
  }

 private:
  const PassWordAnswer& m_answer;
  std::mutex m_mutex;
  std::string m_first;
};

namespace {

// An operator watches the whole board, not each step's own 0 to 100 (a clear shows 0 until its
// status comes): the steps before the blocks are fixed marks, and the blocks fill the rest by
// the words sent. A board held (a dialog) or stopping keeps what it showed.
int WholeBoardPercent(const BoardProgress& progress, int shown) {
  if (progress.state > PS_DONE) {
    return shown;
  }
  if (progress.state < PS_SEND_CLEAR) {
    return 5;
  }
  if (progress.state < PS_SEND_ERASE) {
    return 15;
  }
  if (progress.state < PS_SEND_BLOCK) {
    return 30;
  }
  return progress.state == PS_DONE ? 100 : 30 + progress.percent * 70 / 100;
}

}  // namespace

CStationSlot::CStationSlot(std::string name, ISettingsStore& settings, const StationPlan& plan,
                           SerialLineOpener opener, CSerialCommPort::NewsHandler news)
    : m_name(std::move(name)),
      m_settings(settings),
      m_plan(plan),
      m_opener(std::move(opener)),
      m_news(std::move(news)),
      m_nextAttempt(Clock::now()) {
  m_view.needsUnitId = m_plan.scanUnitId;
}

CStationSlot::~CStationSlot() {
  Interrupt();
}

void CStationSlot::Step() {
  if (Stopped()) {
    return;
  }
  if (m_group) {
    StepRun();
  } else if (!m_view.needsUnitId && Clock::now() >= m_nextAttempt) {
    StartAttempt();
  }
}

void CStationSlot::GiveUnitId(const std::string& id) {
  m_unitId = id;
  m_view.unitId = id;
  m_view.needsUnitId = false;
}

CStationSlot::Clock::time_point CStationSlot::NextStepAt() const {
  if (Stopped() || (!m_group && m_view.needsUnitId)) {
    return Clock::time_point::max();
  }
  return m_group ? m_group->NextStepAt() : m_nextAttempt;
}

// The number is the board's before it answers: it is part of the image the run is started
// with. A slot that finds no board gives it back.
void CStationSlot::StartAttempt() {
  std::string error;
  LoadedImage image = *m_plan.image;
  if (m_plan.numberAt) {
    m_reserved = m_plan.numbers->Reserve(error);
    if (!m_reserved) {
      Stop(error);
      return;
    }
    image.words = ImageWithNumber(image.words, *m_plan.numberAt,
                                  EncodeNumber(m_plan.numberRule, *m_reserved));
  }
  m_messages = std::make_unique<Messages>(m_plan.answer);
  m_group = std::make_unique<CRunGroup>(m_settings, *m_messages);
  BoardLine line;
  line.name = m_name;
  line.devicePath = m_name;
  m_group->Add(line, m_opener);
  RunRequest request;
  request.userFilePath = m_plan.imagePath;
  request.userImage = std::make_shared<const LoadedImage>(std::move(image));
  request.home = m_plan.home;
  request.waitForBoard = m_plan.knock;
  m_answered = false;
  if (m_group->Start(request, m_news) != 1) {
    Finish();
  }
}

void CStationSlot::StepRun() {
  m_group->Step();
  const BoardProgress progress = m_group->Progress(0);
  // Seen between two steps: a run that fails while knocking goes on to PS_STOP, not here.
  if (!m_answered && progress.state >= PS_SEND_KERNEL && progress.state <= PS_DONE) {
    m_answered = true;
    m_view.phase = Phase::Working;
    m_view.number = m_reserved;
    m_view.message.clear();
  }
  m_view.percent = WholeBoardPercent(progress, m_view.percent);
  m_view.status = progress.status;
  if (!m_group->Running()) {
    Finish();
  }
}

// A board that never answered was no board: its number goes back, nothing is counted or
// recorded, and the slot knocks again soon.
void CStationSlot::Finish() {
  const std::optional<BoardOutcome> outcome = m_group->Outcome(0);
  const bool passed = m_answered && outcome && outcome->result == RunResult::Succeeded;
  if (m_answered) {
    RunRecord record = m_group->Records().front();
    record.slot = m_name;
    record.serialNumber = m_reserved;
    record.unitId = m_unitId;
    m_records.push_back(record);
    m_unitId.reset();
    m_view.needsUnitId = m_plan.scanUnitId;
    ++(passed ? m_view.passed : m_view.failed);
    m_view.phase = passed ? Phase::Passed : Phase::Failed;
    m_view.message = passed ? "" : (outcome ? outcome->message : m_messages->First());
  }
  if (!passed) {
    GiveBack();
  }
  m_reserved.reset();
  m_group.reset();
  m_messages.reset();
  m_nextAttempt = Clock::now() + (m_answered ? m_plan.knock : m_plan.retry);
}

void CStationSlot::GiveBack() {
  std::string error;
  if (m_reserved && !m_plan.numbers->Return(*m_reserved, error)) {
    Stop(error);
  }
}

void CStationSlot::Stop(const std::string& why) {
  m_view.phase = Phase::Stopped;
  m_view.message = why;
}

// The board in work is neither counted nor recorded, and its number goes back.
void CStationSlot::Interrupt() {
  if (m_group) {
    m_group->Interrupt();
    GiveBack();
    m_reserved.reset();
    m_group.reset();
    m_messages.reset();
  }
  if (!Stopped()) {
    Stop("");
  }
}

CStationSlot::View CStationSlot::Snapshot() const {
  return m_view;
}

std::vector<RunRecord> CStationSlot::TakeRecords() {
  std::vector<RunRecord> records;
  records.swap(m_records);
  return records;
}
