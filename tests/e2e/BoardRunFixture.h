#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/CMemorySettingsStore.h"
#include "programmer/CRunGroup.h"
#include "programmer/CSingleBoardMessages.h"
#include "serial/CSerialCommPort.h"
#include "sim/CSimBoard.h"
#include "support/RecordingPrompts.h"
#include "tools/CoffWriter.h"

namespace fault_catalog {
struct FaultCase;
}

// Recording prompts that give every question of a run the same answer, whatever earlier runs
// left unasked.
class AnsweringPrompts : public RecordingPrompts {
 public:
  std::optional<PassWordAnswer> AskSectorsAndPasswords(const PassWordRequest& request) override {
    RecordingPrompts::AskSectorsAndPasswords(request);  // records the request
    return m_answer;
  }
  void AnswerEvery(std::optional<PassWordAnswer> answer) { m_answer = std::move(answer); }

 private:
  std::optional<PassWordAnswer> m_answer;
};

// A run of one board against a simulated board over a real pseudo-terminal. COM1 maps to the
// current board's device, so one port serves several boards in turn; each run is a run group of
// one that borrows it, stepped by the test thread's step loop in the mode the test chose (event
// mode unless it says otherwise), each budget at its real length.
class BoardRunFixture : public ::testing::Test {
 public:
  // Unlock passwords 1111..4444, lock passwords 5555..8888, every sector.
  static PassWordAnswer Passwords();
  static coffwriter::Section Code(uint16_t address, std::vector<uint16_t> words);
  static std::vector<uint16_t> Ramp(std::size_t count, uint16_t first);

 protected:
  BoardRunFixture();
  ~BoardRunFixture() override;

  // A board with this configuration on a fresh pseudo-terminal. The host's line stands for a USB
  // adapter with the board's latency timer when it has one, as it would on a real adapter.
  void StartBoard(sim::BoardConfig config);
  void WriteUserFile(const std::vector<coffwriter::Section>& sections);

  // Starts a run and steps it until it has finished; false when it did not start or did not
  // finish within a generous bound.
  bool Run();

  // One run against a board with the case's fault: it must end with the case's messages, the
  // last one shown in PS_STOP (a loader's, before it, inside the identification step), and a
  // closed port. Afterwards the Algos tree is whole again.
  void RunFaultCase(const fault_catalog::FaultCase& c);

  // The host's end of the current board's line.
  std::unique_ptr<ISerialLine> OpenLine(int port, std::string& reason);

  // The flash holds exactly these words (address -> word) and is erased everywhere else.
  void ExpectFlash(const std::map<uint32_t, uint16_t>& words, uint32_t flashWords) const;

  StepMode m_mode = StepMode::Event;
  std::string m_home;
  std::string m_userPath;
  std::string m_devicePath;
  std::chrono::milliseconds m_adapterTimer{0};  // of the adapter the board's line stands for
  AnsweringPrompts m_prompts;
  CMemorySettingsStore m_settings;
  CSingleBoardMessages m_messages{m_prompts};
  CSerialCommPort m_port;
  std::unique_ptr<CRunGroup> m_run;  // the last run
  std::unique_ptr<sim::CSimBoard> m_board;
  std::vector<int32_t> m_statesAtMessages;  // the board's state as each message was shown
};

// The same tests in both step modes.
class BoardRunInBothModes : public BoardRunFixture, public ::testing::WithParamInterface<StepMode> {
 protected:
  BoardRunInBothModes() { m_mode = GetParam(); }
};

std::string ModeName(const ::testing::TestParamInfo<StepMode>& info);
