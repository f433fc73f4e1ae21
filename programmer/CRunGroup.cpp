#include "programmer/CRunGroup.h"

#include <algorithm>
#include <utility>

#include "coff/CCoffLoader.h"
#include "programmer/CBoardPrompts.h"
#include "programmer/CSingleBoardMessages.h"

std::shared_ptr<const LoadedImage> CRunGroup::LoadImage(const std::string& path, IPrompts& prompts,
                                                        const std::function<bool()>& stopped) {
  CSingleBoardMessages told(prompts);
  return LoadImage(path, told, stopped);
}

std::shared_ptr<const LoadedImage> CRunGroup::LoadImage(const std::string& path,
                                                        IBoardMessages& messages,
                                                        const std::function<bool()>& stopped) {
  const FileBytes file = FileBytes::Read(path, stopped);
  if (file.stopped) {
    return nullptr;
  }
  CBoardPrompts prompts(IBoardMessages::kWholeRun, messages);
  prompts.HoldForStart();
  CCoffLoader loader(prompts);
  if (loader.LoadBytes(file) != 1) {
    prompts.StartFailed();
    return nullptr;
  }
  prompts.StartPassed();
  return std::make_shared<const LoadedImage>(LoadedImage{loader.m_wordImage, ImageFacts::Of(file)});
}

CRunGroup::CRunGroup(ISettingsStore& settings, IBoardMessages& messages)
    : m_settings(settings), m_messages(messages) {}

// The boards' ports close (and their workers end) with the boards.
CRunGroup::~CRunGroup() = default;

void CRunGroup::Add(BoardLine line, SerialLineOpener opener, CSerialCommPort* port) {
  m_pending.push_back({std::move(line), std::move(opener), port});
}

// A stop asked for while the shared file was read still starts every board, each of which
// then stops at once: every board gets its record, as interrupted.
int CRunGroup::Start(const RunRequest& request, const CSerialCommPort::NewsHandler& news) {
  m_request = request;
  m_context = RecordContext::Of(request.userFilePath);
  if (m_pending.size() > 1 && !m_request.userImage && !LoadSharedImage() && !Stopped()) {
    m_pending.clear();
    return 0;
  }
  for (Pending& pending : m_pending) {
    const int board = static_cast<int>(m_boards.size());
    m_boards.push_back(std::make_unique<CBoardRun>(board, std::move(pending.line),
                                                   std::move(pending.opener), m_settings,
                                                   m_messages, news, pending.port));
    m_boards.back()->Start(m_request);
  }
  m_pending.clear();
  return Running() ? 1 : 0;
}

// A board of one loads its own file, after the kernel, as a run of one always has.
bool CRunGroup::LoadSharedImage() {
  m_request.userImage = LoadImage(m_request.userFilePath, m_messages, m_request.stopped);
  return m_request.userImage != nullptr;
}

bool CRunGroup::Stopped() const {
  return m_request.stopped && m_request.stopped();
}

void CRunGroup::Step() {
  // By index: a nested step may not add boards, but the loop must not hold an iterator across
  // a step that runs an event loop.
  for (std::size_t board = 0; board < m_boards.size(); ++board) {
    if (m_boards[board]->Running()) {
      m_boards[board]->Step();
    }
  }
}

CRunGroup::Clock::time_point CRunGroup::NextStepAt() const {
  Clock::time_point next = Clock::time_point::max();
  for (const auto& board : m_boards) {
    if (board->Running()) {
      next = std::min(next, board->NextStepAt());
    }
  }
  return next;
}

bool CRunGroup::Running() const {
  return std::any_of(m_boards.begin(), m_boards.end(),
                     [](const auto& board) { return board->Running(); });
}

void CRunGroup::Interrupt() {
  for (const auto& board : m_boards) {
    board->Interrupt();
  }
}

const BoardLine& CRunGroup::Line(std::size_t board) const {
  return m_boards.at(board)->Line();
}

BoardProgress CRunGroup::Progress(std::size_t board) const {
  return m_boards.at(board)->Progress();
}

std::optional<BoardOutcome> CRunGroup::Outcome(std::size_t board) const {
  return m_boards.at(board)->Outcome();
}

std::vector<RunRecord> CRunGroup::Records() const {
  std::vector<RunRecord> records;
  for (const auto& board : m_boards) {
    records.push_back(board->Record(m_context));
  }
  return records;
}
