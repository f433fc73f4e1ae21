#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/CScriptHost.h"
#include "sim/CSimBoard.h"
#include "support/TempDir.h"

namespace simtest {

// Generous bound for an answer from a board at full speed; only a silent board waits it out.
inline constexpr int kAnswerMs = 5000;
// How long a board that should stay silent is given to prove it wrong.

// Names parameterised cases after their `name` field.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// A board at full speed with the Algos tree it expects, and a scripted host that walks a run
// with the programs read back from that tree.
class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_home.Path().empty());
    std::string error;
    ASSERT_TRUE(sim::WriteAlgosTree(m_home.Path(), error)) << error;
  }
  void TearDown() override {
    m_host.Close();
    m_board.reset();
  }

  void StartBoard(sim::BoardConfig config) {
    m_board = std::make_unique<sim::CSimBoard>(std::move(config));
    std::string error;
    ASSERT_TRUE(m_board->Start(error)) << error;
  }
  sim::BoardConfig Config(uint16_t din = 0x0510) const {
    sim::BoardConfig config;
    config.din = din;
    config.baud = 0;
    return config;
  }
  void OpenHost() { ASSERT_TRUE(m_host.Open(m_board->DevicePath())) << m_host.Error(); }

  sim::CScriptHost::Program Program(const std::string& relative) const {
    sim::CScriptHost::Program program;
    std::string error;
    EXPECT_TRUE(sim::CScriptHost::LoadProgram(m_home.Path() + relative, program, error)) << error;
    return program;
  }
  static std::string Folder(uint16_t din) { return (din & 0xFFF0) == 0x0810 ? "VX7E" : "VX7G"; }
  std::vector<uint8_t> Kernel() const {
    return sim::CScriptHost::KernelStream(Program("Algos/VX7G/Kernel/Kernel.out"));
  }
  std::vector<uint8_t> Algorithm(uint16_t din, const std::string& name) const {
    return sim::CScriptHost::AlgorithmStream(
        Program("Algos/" + Folder(din) + "/" + name + "/" + name + ".out"));
  }
  static std::vector<uint8_t> Security(uint16_t din, uint16_t sectors,
                                       const std::vector<uint16_t>& unlock) {
    std::vector<uint16_t> words = {sectors};
    if ((din & 0xFFF0) != 0x0510) {
      words.insert(words.end(), unlock.begin(), unlock.end());
    }
    return sim::CScriptHost::Words(words);
  }

  // Sync, kernel and packet: the flash kernel waits for the sector command.
  void ToSecurity(uint16_t din) {
    ASSERT_NO_FATAL_FAILURE(OpenHost());
    ASSERT_TRUE(m_host.Sync()) << m_host.Error();
    ASSERT_TRUE(m_host.SendEchoed(Kernel())) << m_host.Error();
    uint16_t reported = 0;
    ASSERT_TRUE(m_host.ReadPacket(reported)) << m_host.Error();
    ASSERT_EQ(reported, din);
  }
  // The Clear or Erase algorithm downloaded and run; its status byte.
  uint8_t RunAlgorithm(uint16_t din, const std::string& name) {
    uint8_t status = 0xEE;
    EXPECT_TRUE(m_host.SendEchoed(Algorithm(din, name))) << m_host.Error();
    EXPECT_TRUE(m_host.ReadStatus(status)) << m_host.Error();
    return status;
  }
  // Everything up to a running Program algorithm, all statuses 0.
  void ToBlocks(uint16_t din, uint16_t sectors,
                const std::vector<uint16_t>& unlock = {0, 0, 0, 0}) {
    ASSERT_NO_FATAL_FAILURE(ToSecurity(din));
    ASSERT_TRUE(m_host.SendEchoed(Security(din, sectors, unlock))) << m_host.Error();
    ASSERT_EQ(RunAlgorithm(din, "Clear"), 0);
    ASSERT_EQ(RunAlgorithm(din, "Erase"), 0);
    ASSERT_TRUE(m_host.SendEchoed(Algorithm(din, "Program"))) << m_host.Error();
  }
  uint8_t SendBlock(uint16_t address, const std::vector<uint16_t>& words) {
    uint8_t status = 0xEE;
    EXPECT_TRUE(m_host.SendEchoed(sim::CScriptHost::Block(address, words))) << m_host.Error();
    EXPECT_TRUE(m_host.ReadStatus(status)) << m_host.Error();
    return status;
  }
  // Nothing more comes from the board: once the session is over, the board has sent nothing
  // that the host has not read. Ends the run.
  void ExpectSilence() {
    const sim::Report run = EndRun();
    EXPECT_EQ(run.bytesSent, m_host.BytesRead()) << m_board->Summary();
  }
  sim::Report EndRun() {
    m_host.Close();
    EXPECT_TRUE(m_board->WaitIdle(kAnswerMs));
    return m_board->LastRun();
  }

  TempDir m_home;
  std::unique_ptr<sim::CSimBoard> m_board;
  sim::CScriptHost m_host;
};

}  // namespace simtest
