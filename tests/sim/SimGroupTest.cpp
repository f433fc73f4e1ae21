#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "SimHarness.h"
#include "sim/CBoardGroup.h"
#include "sim/CSimOptions.h"
#include "tools/CoffWriter.h"

namespace simtest {
namespace {

// The boards of one process, from its command line, with the lines they print kept.
class SimGroupTest : public SimTest {
 protected:
  void TearDown() override {
    m_group.reset();
    SimTest::TearDown();
  }
  void MakeGroup(const std::vector<std::string>& arguments) {
    std::string error;
    ASSERT_TRUE(m_options.Parse(arguments, error)) << error;
    m_group = std::make_unique<sim::CBoardGroup>(
        m_options, [this](const std::string& line) { Keep(m_out, line); },
        [this](const std::string& line) { Keep(m_problems, line); });
  }
  void StartGroup(const std::vector<std::string>& arguments) {
    ASSERT_NO_FATAL_FAILURE(MakeGroup(arguments));
    std::string error;
    ASSERT_TRUE(m_group->Start(error)) << error;
  }
  // Sync, kernel, packet, sector command and the Clear algorithm; the Clear status.
  uint8_t ClearOn(size_t index, uint16_t din) {
    sim::CScriptHost host;
    EXPECT_TRUE(host.Open(m_group->DevicePaths()[index])) << host.Error();
    EXPECT_TRUE(host.Sync()) << host.Error();
    EXPECT_TRUE(host.SendEchoed(Kernel())) << host.Error();
    uint16_t reported = 0;
    EXPECT_TRUE(host.ReadPacket(reported)) << host.Error();
    EXPECT_EQ(reported, din);
    EXPECT_TRUE(host.SendEchoed(Security(din, 0x0001, {0, 0, 0, 0}))) << host.Error();
    EXPECT_TRUE(host.SendEchoed(Algorithm(din, "Clear"))) << host.Error();
    uint8_t status = 0xEE;
    EXPECT_TRUE(host.ReadStatus(status)) << host.Error();
    host.Close();
    EXPECT_TRUE(m_group->Board(index).WaitIdle(kAnswerMs));
    return status;
  }
  // The lines printed so far, once there are count of them (a summary follows the end of
  // its run on the board's thread), or after a bounded wait.
  std::vector<std::string> Out(size_t count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_printed.wait_for(lock, std::chrono::milliseconds(kAnswerMs),
                       [&] { return m_out.size() >= count; });
    return m_out;
  }
  void Keep(std::vector<std::string>& lines, const std::string& line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    lines.push_back(line);
    m_printed.notify_all();
  }

  sim::CSimOptions m_options;
  std::unique_ptr<sim::CBoardGroup> m_group;
  std::mutex m_mutex;
  std::condition_variable m_printed;
  std::vector<std::string> m_out;
  std::vector<std::string> m_problems;
};

bool Starts(const std::string& line, const std::string& start) {
  return line.rfind(start, 0) == 0;
}

// One process holds a board of each device row; the fault given to board 2 stays there.
TEST_F(SimGroupTest, AFaultGivenToOneBoardStaysOnIt) {
  ASSERT_NO_FATAL_FAILURE(
      StartGroup({"--boards", "3", "--baud", "0", "--board", "2", "--din", "0520", "--status",
                  "clear:85", "--board", "3", "--din", "0810"}));
  EXPECT_EQ(ClearOn(0, 0x0510), 0x00);
  EXPECT_EQ(ClearOn(1, 0x0520), 0x85);
  EXPECT_EQ(ClearOn(2, 0x0810), 0x00);

  std::vector<std::string> out = Out(3);
  std::sort(out.begin(), out.end());  // each board's thread prints its own
  ASSERT_EQ(out.size(), 3u);
  EXPECT_TRUE(Starts(out[0], "board=1 run=1 reached=clear din=0x0510 ")) << out[0];
  EXPECT_TRUE(Starts(out[1], "board=2 run=1 reached=clear din=0x0520 ")) << out[1];
  EXPECT_TRUE(Starts(out[2], "board=3 run=1 reached=clear din=0x0810 ")) << out[2];
  EXPECT_NE(out[0].find(" clear=0x00 "), std::string::npos) << out[0];
  EXPECT_NE(out[1].find(" clear=0x85 "), std::string::npos) << out[1];
  EXPECT_NE(out[1].find(" faults=status:clear:85 "), std::string::npos) << out[1];
  EXPECT_NE(out[2].find(" faults=none "), std::string::npos) << out[2];
  EXPECT_EQ(m_group->Board(0).FlashWord(0x0010), 0x0000);
  EXPECT_EQ(m_group->Board(1).FlashWord(0x0010), 0xFFFF) << "the faulty Clear did no work";
}

bool Exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every board has its own flash file and its own verdict; one board without the program
// makes the whole verdict a failure.
TEST_F(SimGroupTest, FinishWritesEachBoardsFileAndVerifiesEach) {
  coffwriter::File file;
  coffwriter::Section text;
  text.name = ".text";
  text.virtualAddress = 0x0100;
  text.words = {0x1234, 0x5678};
  file.sections.push_back(text);
  const std::string program = m_home.Path() + "app.out";
  ASSERT_TRUE(coffwriter::WriteFile(program, file));
  const std::string flash = m_home.Path() + "flash";
  ASSERT_NO_FATAL_FAILURE(StartGroup({"--boards", "3", "--baud", "0", "--flash-out", flash,
                                      "--verify", program, "--board", "1", "--program-from",
                                      program, "--board", "3", "--program-from", program}));
  EXPECT_FALSE(m_group->Finish());

  std::vector<std::string> out = Out(3);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], "board=1 flash holds " + program + " (2 words in 1 sections)");
  EXPECT_EQ(out[1],
            "board=2 flash differs from " + program + " at 0x0100: 0xffff, expected 0x1234");
  EXPECT_EQ(out[2], "board=3 flash holds " + program + " (2 words in 1 sections)");
  EXPECT_NE(ReadText(flash + "1").find("0100: 1234 5678 FFFF"), std::string::npos);
  EXPECT_NE(ReadText(flash + "2").find("0100: FFFF FFFF FFFF"), std::string::npos);
  EXPECT_NE(ReadText(flash + "3").find("0100: 1234 5678 FFFF"), std::string::npos);
  EXPECT_FALSE(Exists(flash)) << "no file under the bare name with several boards";
  EXPECT_TRUE(m_problems.empty());
}

// The boards start together or not at all: a board that cannot place its link stops the
// ones already started, and their links go with them.
TEST_F(SimGroupTest, StartsEveryBoardOrNone) {
  const std::string link = m_home.Path() + "tty";
  std::ofstream(link + "2") << "somebody's file";
  ASSERT_NO_FATAL_FAILURE(MakeGroup({"--boards", "3", "--baud", "0", "--link", link}));
  std::string error;
  EXPECT_FALSE(m_group->Start(error));
  EXPECT_EQ(error, "board=2 " + link + "2 exists and is not a symbolic link");
  EXPECT_FALSE(Exists(link + "1"));
  EXPECT_FALSE(Exists(link + "3"));
  EXPECT_EQ(ReadText(link + "2"), "somebody's file");
}

}  // namespace
}  // namespace simtest
