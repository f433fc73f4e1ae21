/*
 * Runs the programmer against a simulated board and judges the outcome from the recorded messages,
 * the port and the flash. A test writes the user file, starts a board, sets the answer for the
 * dialog and then calls Run(). StartBoard() leaves the device path and the adapter timer in
 * members and OpenLine() reads them when the port is opened, which lets one port serve a new board
 * in each run.
 */
#include "BoardRunFixture.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <utility>

#include "FaultCatalog.h"
#include "platform/Paths.h"
#include "platform/SettingsNames.h"
#include "programmer/CStepLoop.h"
#include "serial/DeviceLine.h"
#include "support/TestPasswords.h"
#include "support/UsbAdapterLine.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kRunLimit{60};  // liveness only; runs take well under a second

std::string MakeTempHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kestrin-e2e-XXXXXX").string();
  // mkdtemp replaces the X's in the string's own buffer, so pattern holds the real name
  // afterwards.
  const char* made = ::mkdtemp(pattern.data());
  EXPECT_NE(made, nullptr);
  return pattern + "/";
}

}  // namespace

// The line opener captures this and looks up the device only when called, so the port can be built
// before a board exists.
BoardRunFixture::BoardRunFixture()
    : m_home(MakeTempHome()),
      m_userPath(m_home + "user.out"),
      m_port(m_prompts, [this](int port, std::string& reason) { return OpenLine(port, reason); }) {
  m_settings.Write(SettingsScope::Machine, settings_names::kMachineKey,
                   settings_names::kInstallPath, m_home);
  std::string error;
  EXPECT_TRUE(sim::WriteAlgosTree(m_home, error)) << error;
  m_prompts.OnMessage([this] { m_statesAtMessages.push_back(m_run->Progress(0).state); });
}

BoardRunFixture::~BoardRunFixture() {
  // The run goes first, because it borrows the port that is connected to the board.
  m_run.reset();
  m_board.reset();
  std::error_code ignored;
  std::filesystem::remove_all(m_home, ignored);
}

PassWordAnswer BoardRunFixture::Passwords() {
  return DistinctPasswords();
}

coffwriter::Section BoardRunFixture::Code(uint16_t address, std::vector<uint16_t> words) {
  coffwriter::Section section;
  section.name = ".text";
  section.virtualAddress = address;
  section.words = std::move(words);
  return section;
}

std::vector<uint16_t> BoardRunFixture::Ramp(std::size_t count, uint16_t first) {
  std::vector<uint16_t> words(count);
  for (std::size_t n = 0; n < count; ++n) {
    // Steps of 3 make neighbouring words differ: Ramp(3, 0x1000) gives 0x1000, 0x1003, 0x1006.
    // Values past 0xFFFF wrap.
    words[n] = static_cast<uint16_t>(first + 3 * n);
  }
  return words;
}

void BoardRunFixture::StartBoard(sim::BoardConfig config) {
  // Read before config is moved from below.
  m_adapterTimer = std::chrono::milliseconds(config.latencyMs);
  m_board = std::make_unique<sim::CSimBoard>(std::move(config));
  std::string error;
  ASSERT_TRUE(m_board->Start(error)) << error;
  m_devicePath = m_board->DevicePath();
}

std::unique_ptr<ISerialLine> BoardRunFixture::OpenLine(int port, std::string& reason) {
  std::unique_ptr<ISerialLine> line =
      DeviceLineOpener([this](int) { return m_devicePath; })(port, reason);
  if (!line || m_adapterTimer == std::chrono::milliseconds(0)) {
    return line;
  }
  return std::make_unique<UsbAdapterLine>(std::move(line), m_adapterTimer);
}

void BoardRunFixture::WriteUserFile(const std::vector<coffwriter::Section>& sections) {
  coffwriter::File file;
  file.entryPoint = 0x0100;
  file.sections = sections;
  ASSERT_TRUE(coffwriter::WriteFile(m_userPath, file));
}

std::string ModeName(const ::testing::TestParamInfo<StepMode>& info) {
  return info.param == StepMode::Event ? "Event" : "FixedTick";
}

bool BoardRunFixture::Run() {
  RunRequest request;
  request.userFilePath = m_userPath;
  request.mode = m_mode;
  CStepLoop loop(m_mode);
  BoardLine line;
  line.name = "COM1";
  line.devicePath = m_devicePath;
  // Frees the old group before the new one is built, so that two groups never borrow the port at
  // once.
  m_run.reset();
  m_run = std::make_unique<CRunGroup>(m_settings, m_messages);
  m_run->Add(line, {}, &m_port);
  const bool started = m_run->Start(request, loop.NewsHandler()) == 1;
  const Clock::time_point deadline = Clock::now() + kRunLimit;
  while (started && loop.Step(*m_run) && Clock::now() < deadline) {
    loop.Wait(*m_run);
  }
  // Taken before Interrupt(), so that a run cut off at the time limit is not counted as finished.
  const bool finished = !m_run->Running();
  m_run->Interrupt();  // only does something when the run ran out of time
  // The port outlives the local step loop, so no handler from this run may stay on it.
  m_port.SetNewsHandler({});
  return started && finished;
}

void BoardRunFixture::RunFaultCase(const fault_catalog::FaultCase& c) {
  m_prompts.Clear();
  m_statesAtMessages.clear();
  if (c.missingFile != nullptr) {
    std::filesystem::remove(paths::UnderHome(m_home, c.missingFile));
  }
  sim::BoardConfig config;
  config.din = c.din;
  config.baud = 0;
  // Applied after the defaults, so a case can override the device code and baud set above.
  c.fault(config);
  ASSERT_NO_FATAL_FAILURE(StartBoard(config));
  m_prompts.AnswerEvery(c.answer);

  ASSERT_TRUE(Run());

  EXPECT_EQ(m_prompts.Texts(), c.messages) << m_board->Summary();
  // The calls to back() and front() below need at least one entry.
  ASSERT_FALSE(m_statesAtMessages.empty());
  EXPECT_EQ(m_statesAtMessages.back(), PS_STOP);
  if (m_statesAtMessages.size() > 1) {
    EXPECT_EQ(m_statesAtMessages.front(), PS_HOLD) << "a loader's message inside the step";
  }
  EXPECT_EQ(m_port.IsOpen(), 0);
  std::string error;
  ASSERT_TRUE(sim::WriteAlgosTree(m_home, error)) << error;
}

void BoardRunFixture::ExpectFlash(const std::map<uint32_t, uint16_t>& words,
                                  uint32_t flashWords) const {
  int wrong = 0;
  for (uint32_t address = 0; address < flashWords && wrong < 10; ++address) {
    const auto found = words.find(address);
    // An address missing from the map must hold 0xFFFF, the erased value, so stray writes show up
    // too. The loop ends after ten wrong words, which bounds the output.
    const uint16_t expected = found == words.end() ? 0xFFFF : found->second;
    const uint16_t held = m_board->FlashWord(address);
    if (held != expected) {
      ADD_FAILURE() << std::hex << "flash 0x" << address << " holds 0x" << held << ", expected 0x"
                    << expected;
      ++wrong;
    }
  }
}
