/*
 * Runs a list of simulated boards as one unit and merges what they say into two shared sinks. The
 * constructor copies each board's configuration and hooks its callbacks, so a board's line passes
 * through the group, gains its label and reaches the output or the problem sink. Start and StopAll
 * work through the boards in order. Finish stops them first and only then reads their reports and
 * flash.
 */
#include "sim/CBoardGroup.h"

#include "sim/CSimFlash.h"
#include "sim/FlashVerify.h"

namespace sim {

CBoardGroup::CBoardGroup(const CSimOptions& options, Lines out, Lines problems)
    : m_options(options), m_out(std::move(out)), m_problems(std::move(problems)) {
  for (size_t i = 0; i < options.Boards().size(); ++i) {
    BoardConfig config = options.Boards()[i];
    std::string label = Label(i);
    // The callbacks capture this, so the group must stay at one address while its boards live.
    config.onRunEnd = [this, label](const std::string& line) { m_out(label + line); };
    config.onProblem = [this, label](const std::string& line) { m_problems(label + line); };
    config.onSlot = [this, i](const SlotChange& change) { TellSlot(i, change); };
    m_boards.push_back(std::make_unique<CSimBoard>(std::move(config)));
  }
}

CBoardGroup::~CBoardGroup() {
  StopAll();
}

void CBoardGroup::StopAll() {
  for (std::unique_ptr<CSimBoard>& board : m_boards) {
    board->Stop();
  }
}

// Counts the configured boards, not m_boards, because the constructor calls it while m_boards is
// still filling. Of two boards, index 0 gives "board=1 ".
std::string CBoardGroup::Label(size_t index) const {
  return m_options.Boards().size() == 1 ? "" : "board=" + std::to_string(index + 1) + " ";
}

bool CBoardGroup::Start(std::string& error) {
  for (size_t i = 0; i < m_boards.size(); ++i) {
    if (!m_boards[i]->Start(error)) {
      error = Label(i) + error;
      // Board i itself did not start, so only those before it are stopped.
      for (size_t started = 0; started < i; ++started) {
        m_boards[started]->Stop();
      }
      return false;
    }
  }
  return true;
}

std::vector<std::string> CBoardGroup::DevicePaths() const {
  std::vector<std::string> paths;
  for (const std::unique_ptr<CSimBoard>& board : m_boards) {
    paths.push_back(board->DevicePath());
  }
  return paths;
}

bool CBoardGroup::AllHungUp() const {
  for (const std::unique_ptr<CSimBoard>& board : m_boards) {
    if (!board->HungUp()) {
      return false;
    }
  }
  return true;
}

void CBoardGroup::WriteFlashFile(size_t index) const {
  std::string error;
  if (!m_boards[index]->WriteFlashFile(m_options.FlashOutOf(index), error)) {
    m_problems(Label(index) + error);
  }
}

// A pulled board's flash is gone with it, so it is written as it leaves: FILE.plugN.
void CBoardGroup::TellSlot(size_t index, const SlotChange& change) const {
  std::string plug = std::to_string(change.plug);
  if (change.kind == SlotChange::Kind::Plugged) {
    m_out(Label(index) + "plugged plug=" + plug + " " + change.devicePath);
    return;
  }
  m_out(Label(index) + "pulled plug=" + plug);
  if (m_options.FlashOut().empty()) {
    return;
  }
  // The change carries the flash as plain words; they go into a flash of the same device to use
  // its file writer.
  CSimFlash flash(RowOf(m_options.Boards()[index].din));
  for (size_t address = 0; address < change.flash.size(); ++address) {
    flash.Set(static_cast<uint32_t>(address), change.flash[address]);
  }
  std::string error;
  if (!flash.WriteFile(m_options.FlashOutOf(index) + ".plug" + plug, error)) {
    m_problems(Label(index) + error);
  }
}

void CBoardGroup::WriteFlashFiles() const {
  if (m_options.FlashOut().empty()) {
    m_problems("no --flash-out file to write the flash to");
    return;
  }
  for (size_t i = 0; i < m_boards.size(); ++i) {
    WriteFlashFile(i);
  }
}

bool CBoardGroup::Finish() {
  StopAll();
  bool allHold = true;
  for (size_t i = 0; i < m_boards.size(); ++i) {
    const CSimBoard& board = *m_boards[i];
    Report last = board.LastRun();
    // A run that the host closed or a hang-up ended has had its summary already; run 0 means no
    // session was opened.
    if (last.run > 0 && !last.hostClosed && !last.hungUp) {
      m_out(Label(i) + board.Summary());
    }
    if (!m_options.FlashOut().empty()) {
      WriteFlashFile(i);
    }
    std::string line;
    if (!m_options.VerifyPath().empty()) {
      // Called before the && below, so a failure on one board does not skip the check of the next.
      bool holds = VerifyFlash(board, m_options.VerifyPath(), line);
      m_out(Label(i) + line);
      allHold = allHold && holds;
    }
  }
  return allHold;
}

}  // namespace sim
