/*
 * Builds a programming setup from a temporary folder and in-memory lines, then offers steps that
 * carry a run to a chosen state. The constructor writes the kernel, algorithm and user files and
 * prepares one line per run; StartRun starts the programmer on the port and gives the far end of
 * its line to m_target. The Pass functions build on each other, from Synchronise up to
 * ReachBlocks, and expect the state that the step before them left.
 */
#include "ProgrammerFixture.h"

#include <filesystem>
#include <utility>

#include "platform/Paths.h"
#include "platform/SettingsNames.h"
#include "serial/CMemoryLine.h"
#include "support/TestPasswords.h"

namespace {

coffwriter::File Program(std::vector<coffwriter::Section> sections, uint32_t entry) {
  coffwriter::File file;
  file.entryPoint = entry;
  file.sections = std::move(sections);
  return file;
}

}  // namespace

ProgrammerFixture::ProgrammerFixture() : m_home(m_homeDir.Path()) {
  EXPECT_FALSE(m_home.empty());
  // Points the install path at the temporary home, where WriteCoff puts the files below.
  m_settings.Write(SettingsScope::Machine, settings_names::kMachineKey,
                   settings_names::kInstallPath, m_home);
  WriteCoff("Algos\\VX7G\\Kernel\\Kernel.out",
            Program({Code(0x0000, {0x1111, 0x2222, 0x3333}), Code(0x0100, {0x4444})}, 0x0000));
  for (const char* folder : {"VX7G", "VX7E"}) {
    const std::string base = std::string("Algos\\") + folder + "\\";
    WriteCoff(base + "Clear\\Clear.out", Program({Code(0x0200, {0xC1C1, 0xC2C2})}, 0x0200));
    WriteCoff(base + "Erase\\Erase.out", Program({Code(0x0200, {0xE1E1})}, 0x0200));
    WriteCoff(base + "Program\\Program.out",
              Program({Code(0x0200, {0xA1A1, 0xA2A2, 0xA3A3})}, 0x0200));
  }
  m_userPath = m_home + "user.out";
  WriteUserFile({Code(0x1000, {0x0102, 0x0304, 0x0506})});

  std::vector<std::unique_ptr<CMemoryLine>> lines;
  for (int n = 0; n < kRuns; ++n) {
    auto line = std::make_unique<CMemoryLine>();
    // Peer and raw pointer are taken before the move, after which line is null. Both queues keep
    // the order of lines, because PlayTheTarget pairs a run with the front of each.
    m_peers.push_back(line->Peer());
    m_lines.push_back(line.get());
    lines.push_back(std::move(line));
  }
  m_port =
      std::make_unique<CSerialCommPort>(m_prompts, CMemoryLine::OpenerHanding(std::move(lines)));
  m_programmer = std::make_unique<CFlashProgrammer>(m_prompts, m_settings);
  m_prompts.OnMessage([this] { m_statesAtMessages.push_back(m_programmer->Progress().state); });
}

ProgrammerFixture::~ProgrammerFixture() {
  // Ends the run while every member is alive: m_target and m_statesAtMessages, which the message
  // hook appends to, are destroyed before m_programmer.
  m_programmer->Stop();
}

coffwriter::Section ProgrammerFixture::Code(uint16_t address, std::vector<uint16_t> words) {
  coffwriter::Section section;
  section.name = ".text";
  section.virtualAddress = address;
  section.words = std::move(words);
  return section;
}

// Consecutive values make a lost or shifted word visible; past 0xFFFF they wrap to 0.
std::vector<uint16_t> ProgrammerFixture::Ramp(std::size_t count, uint16_t first) {
  std::vector<uint16_t> words(count);
  for (std::size_t n = 0; n < count; ++n) {
    words[n] = static_cast<uint16_t>(first + n);
  }
  return words;
}

// Low byte first: 0xBEEF becomes EF BE.
std::vector<uint8_t> ProgrammerFixture::WordBytes(std::initializer_list<int> words) {
  std::vector<uint8_t> bytes;
  for (const int word : words) {
    bytes.push_back(static_cast<uint8_t>(word & 0xFF));
    bytes.push_back(static_cast<uint8_t>((word >> 8) & 0xFF));
  }
  return bytes;
}

// For 0x0510 the bytes are 01 00 10 05 01 00.
std::vector<uint8_t> ProgrammerFixture::DinPacket(uint16_t din) {
  return WordBytes({1, din, 1});
}

PassWordAnswer ProgrammerFixture::AllSectors() {
  return DistinctPasswords();
}

void ProgrammerFixture::WriteCoff(const std::string& backslashPath, const coffwriter::File& file) {
  const std::string path = paths::UnderHome(m_home, backslashPath);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ASSERT_TRUE(coffwriter::WriteFile(path, file)) << path;
}

void ProgrammerFixture::WriteUserFile(const std::vector<coffwriter::Section>& sections) {
  // The entry point stays 0x1000 wherever the sections lie, even for a section at 0x8000.
  ASSERT_TRUE(coffwriter::WriteFile(m_userPath, Program(sections, 0x1000)));
}

RunRequest ProgrammerFixture::Request() {
  RunRequest request;
  request.userFilePath = m_userPath;
  request.port = m_port.get();
  request.portNumber = 1;
  request.mode = StepMode::FixedTick;
  return request;
}

int ProgrammerFixture::StartRun() {
  return StartRun(Request());
}

// Takes a line from the queues only when Start returned 1, so a refused start leaves them as they
// were for a later run.
int ProgrammerFixture::StartRun(const RunRequest& request) {
  const int started = m_programmer->Start(request);
  if (started == 1) {
    PlayTheTarget();
  }
  return started;
}

void ProgrammerFixture::PlayTheTarget() {
  m_line = m_lines.front();
  m_lines.pop_front();
  m_target = std::make_unique<ScriptedTarget>(std::move(m_peers.front()), *m_port);
  m_peers.pop_front();
}

void ProgrammerFixture::Tick(int count) {
  for (int n = 0; n < count; ++n) {
    m_programmer->Step();
  }
}

void ProgrammerFixture::Synchronise() {
  Tick();
  ASSERT_EQ(m_target->Receive(1), std::vector<uint8_t>{0x0D});
  ASSERT_NO_FATAL_FAILURE(m_target->Send({0xAA}));
  Tick();
  ASSERT_EQ(State(), PS_SEND_KERNEL);
}

void ProgrammerFixture::PassKernel() {
  // An ASSERT returns from its own function and no further, so the wrapper is needed to stop here
  // when Synchronise fails.
  ASSERT_NO_FATAL_FAILURE(Synchronise());
  Tick();
  ASSERT_EQ(State(), PS_WAIT_KERNEL_ECHO);
  ASSERT_NO_FATAL_FAILURE(EchoBurst());
  Tick();
  ASSERT_EQ(State(), PS_CHECK_KERNEL_ECHO);
  Tick();
  ASSERT_EQ(State(), PS_IDENTIFY);
}

void ProgrammerFixture::PassIdentification(uint16_t din, const PassWordAnswer& answer) {
  ASSERT_NO_FATAL_FAILURE(PassKernel());
  // Queued before the tick, because that one tick reads the packet, asks the question and sends
  // the security burst which PassSecurity then echoes.
  m_prompts.Answer(answer);
  ASSERT_NO_FATAL_FAILURE(m_target->Send(DinPacket(din)));
  Tick();
  ASSERT_EQ(State(), PS_CHECK_SECURITY_ECHO) << ::testing::PrintToString(Texts());
}

void ProgrammerFixture::PassSecurity() {
  ASSERT_NO_FATAL_FAILURE(EchoBurst());
  Tick();
  ASSERT_EQ(State(), PS_SEND_CLEAR);
}

// The end state is left to the caller because it differs: a status wait after clear and erase,
// PS_SEND_BLOCK straight after program.
void ProgrammerFixture::PassAlgorithm(int32_t sendState) {
  ASSERT_EQ(State(), sendState);
  Tick();
  ASSERT_NO_FATAL_FAILURE(EchoBurst());
  Tick();
}

void ProgrammerFixture::ReachBlocks(uint16_t din) {
  ASSERT_NO_FATAL_FAILURE(PassIdentification(din, AllSectors()));
  ASSERT_NO_FATAL_FAILURE(PassSecurity());
  ASSERT_NO_FATAL_FAILURE(PassAlgorithm(PS_SEND_CLEAR));
  ASSERT_NO_FATAL_FAILURE(m_target->Send({0x00}));
  Tick();
  ASSERT_NO_FATAL_FAILURE(PassAlgorithm(PS_SEND_ERASE));
  ASSERT_NO_FATAL_FAILURE(m_target->Send({0x00}));
  Tick();
  ASSERT_NO_FATAL_FAILURE(PassAlgorithm(PS_SEND_PROGRAM));
  ASSERT_EQ(State(), PS_SEND_BLOCK);
}

std::vector<uint8_t> ProgrammerFixture::EchoBurst() {
  // The programmer itself says how many bytes it expects back, such as 404 for a block of 200
  // words, so one helper serves the kernel, the algorithms and the blocks. Call it after the tick
  // that sent the burst.
  const uint32_t count = CFlashProgrammerTestPeer::EchoCount(*m_programmer);
  std::vector<uint8_t> burst = m_target->Receive(count);
  m_target->Send(burst);
  return burst;
}
