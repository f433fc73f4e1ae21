#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CFlashProgrammerTestPeer.h"
#include "ScriptedTarget.h"
#include "platform/CMemorySettingsStore.h"
#include "programmer/CFlashProgrammer.h"
#include "serial/CMemoryLine.h"
#include "serial/CSerialCommPort.h"
#include "support/RecordingPrompts.h"
#include "support/TempDir.h"
#include "tools/CoffWriter.h"

// Recording prompts whose question can run a hook first, the way the dialog's nested loop keeps
// ticking while the user answers.
class DialogPrompts : public RecordingPrompts {
 public:
  std::optional<PassWordAnswer> AskSectorsAndPasswords(const PassWordRequest& request) override {
    if (m_onAsk) {
      m_onAsk();
    }
    return RecordingPrompts::AskSectorsAndPasswords(request);
  }
  void OnAsk(std::function<void()> hook) { m_onAsk = std::move(hook); }

 private:
  std::function<void()> m_onAsk;
};

// A programmer on an in-memory line whose target end the test plays, stepping ticks by hand.
// The home directory is a fresh temporary folder with small kernel and algorithm files; the
// user file is one short code section until a test writes another.
class ProgrammerFixture : public ::testing::Test {
 public:
  static coffwriter::Section Code(uint16_t address, std::vector<uint16_t> words);
  static std::vector<uint16_t> Ramp(std::size_t count, uint16_t first);
  static std::vector<uint8_t> WordBytes(std::initializer_list<int> words);
  static std::vector<uint8_t> DinPacket(uint16_t din);
  // Every sector; unlock passwords 1111..4444, lock passwords 5555..8888.
  static PassWordAnswer AllSectors();

 protected:
  static constexpr int kRuns = 6;  // lines prepared for the port, one per run

  ProgrammerFixture();
  ~ProgrammerFixture() override;

  void WriteCoff(const std::string& backslashPath, const coffwriter::File& file);
  void WriteUserFile(const std::vector<coffwriter::Section>& sections);

  // A run of the test's user file on COM1, each Step one 10 ms tick (the unit tests count
  // budgets in ticks); a test may change the request first.
  RunRequest Request();
  int StartRun();
  int StartRun(const RunRequest& request);
  // The test plays the far end of the line the port has just opened for a run.
  void PlayTheTarget();
  void Tick(int count = 1);
  int32_t State() const { return m_programmer->Progress().state; }
  std::vector<std::string> Texts() const { return m_prompts.Texts(); }

  // Scripts of a well-behaved target; each ends in the state it names.
  void Synchronise();                                                   // PS_SEND_KERNEL
  void PassKernel();                                                    // PS_IDENTIFY
  void PassIdentification(uint16_t din, const PassWordAnswer& answer);  // PS_CHECK_SECURITY_ECHO
  void PassSecurity();                                                  // PS_SEND_CLEAR
  void PassAlgorithm(int32_t sendState);    // the phase's echo done, PS_*_STATUS or PS_SEND_BLOCK
  void ReachBlocks(uint16_t din = 0x0510);  // PS_SEND_BLOCK
  // Takes the burst the host just sent and echoes it back unchanged.
  std::vector<uint8_t> EchoBurst();

  TempDir m_homeDir{"kestrin-prog-"};
  std::string m_home;
  std::string m_userPath;
  DialogPrompts m_prompts;
  CMemorySettingsStore m_settings;
  std::unique_ptr<CSerialCommPort> m_port;
  std::unique_ptr<CFlashProgrammer> m_programmer;
  std::deque<CMemoryLinePeer> m_peers;
  std::deque<CMemoryLine*> m_lines;  // the port owns them; each lives as long as its run
  CMemoryLine* m_line = nullptr;     // the current run's
  std::unique_ptr<ScriptedTarget> m_target;
  std::vector<int32_t> m_statesAtMessages;  // the programmer's state as each message was shown
};
