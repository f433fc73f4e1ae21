/*
 * Runs the built simulator as a child process and checks what its user meets: printed lines, exit
 * codes, links, flash files and the effect of signals. SimProcess owns the child and the pipes of
 * its two outputs. A serving test reads the device line first, which shows that the program is up,
 * then talks to the board through a script host, reads the summary, sends a signal and waits for
 * the exit. What is left on the outputs is read after that.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "SimHarness.h"
#include "tools/CoffWriter.h"

// POSIX leaves this declaration to the program. It passes the test's own environment on to the
// child.
extern char** environ;

namespace simtest {
namespace {

// kestrin-sim as a child process, with its output read line by line under bounded waits.
class SimProcess {
 public:
  // Kills a child that a failed test left running and reaps it, so that no zombie stays behind.
  // After Wait has reaped the child the pid is -1, and no signal goes to a number that may belong
  // to another process by then.
  ~SimProcess() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    ::close(m_out);
    ::close(m_err);
  }

  bool Start(const std::vector<std::string>& arguments) {
    int out[2];
    int err[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child. The copies made on 1 and 2
    // below do not inherit the flag and stay open there.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> all = {KESTRIN_SIM_PATH};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of all, so the loop must take references, and all must
    // not change before the spawn.
    for (std::string& argument : all) {
      argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // posix_spawn returns the error number itself, 0 for success.
    int started = ::posix_spawn(&m_pid, KESTRIN_SIM_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // The parent's write ends are closed by now. Were they open, the pipes would never report
    // their end after the child exits.
    m_out = out[0];
    m_err = err[0];
    return started == 0;
  }

  // The next line of standard output, or "" after timeoutMs.
  std::string Line(int timeoutMs = kAnswerMs) {
    // One deadline covers all the reads, so output that trickles in without a line end cannot
    // stretch the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      // Looks at the buffered text first, since one read may have brought several lines.
      size_t end = m_outText.find('\n');
      if (end != std::string::npos) {
        std::string line = m_outText.substr(0, end);
        m_outText.erase(0, end + 1);
        return line;
      }
      if (!ReadSome(m_out, m_outText, deadline)) {
        return "";
      }
    }
  }

  // Waits for the exit; the exit code, or -1 when it does not come within timeoutMs.
  int Wait(int timeoutMs = kAnswerMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        // Marks the child as reaped, for the destructor.
        m_pid = -1;
        // A child ended by a signal gives 128 plus its number, as in a shell: SIGKILL, 9, gives
        // 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  // Everything left on both outputs; call after Wait.
  std::string Out() {
    // The text stays in the buffer, so a second call returns it again. Lines already taken by Line
    // are not in it.
    Drain(m_out, m_outText);
    return m_outText;
  }
  std::string Err() {
    Drain(m_err, m_errText);
    return m_errText;
  }
  void Signal(int signal) { ::kill(m_pid, signal); }

 private:
  // Appends what one read brings. False means the deadline has passed, the read failed or the
  // other end is closed.
  static bool ReadSome(int fd, std::string& text, std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    // The time left is checked first because poll takes a negative timeout as a wait without end.
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      return false;
    }
    char buffer[4096];
    long got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) {
      return false;
    }
    text.append(buffer, static_cast<size_t>(got));
    return true;
  }
  static void Drain(int fd, std::string& text) {
    // Normally the end of the pipe stops the loop; the deadline covers a pipe that something still
    // holds open.
    auto soon = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMs);
    while (ReadSome(fd, text, soon)) {
    }
  }

  pid_t m_pid = -1;
  int m_out = -1;
  int m_err = -1;
  std::string m_outText;
  std::string m_errText;
};

bool Exists(const std::string& path) {
  struct stat info;
  // lstat looks at the link itself. With stat, a link left behind after its device has gone would
  // pass for removed.
  return ::lstat(path.c_str(), &info) == 0;
}

TEST(SimProgramTest, HelpListsTheOptions) {
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--help"}));
  EXPECT_EQ(sim.Wait(), 0);
  std::string out = sim.Out();
  // rfind from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(out.rfind("Usage: kestrin-sim", 0), 0u) << out;
  EXPECT_NE(out.find("--hang-up STREAM:N"), std::string::npos);
}

// The exit code tells two kinds of failure apart: 2 for arguments that are refused, 1 for a file
// or directory that cannot be used.
struct RefusalCase {
  const char* name;
  std::vector<std::string> arguments;
  int exitCode;
  const char* error;
};

class SimProgramRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SimProgramRefusalTest, ExitsWithAReason) {
  SimProcess sim;
  ASSERT_TRUE(sim.Start(GetParam().arguments));
  // Waits before reading, so that both outputs are complete.
  EXPECT_EQ(sim.Wait(), GetParam().exitCode);
  EXPECT_NE(sim.Err().find(GetParam().error), std::string::npos) << sim.Err();
  EXPECT_EQ(sim.Out(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, SimProgramRefusalTest,
    ::testing::Values(
        RefusalCase{"unknownOption", {"--frobnicate"}, 2, "unknown option --frobnicate"},
        RefusalCase{"badValue", {"--din", "zz"}, 2, "invalid value 'zz' for --din"},
        RefusalCase{"missingStartFile",
                    {"--program-from", "/nonexistent/app.out"},
                    1,
                    "cannot open /nonexistent/app.out"},
        RefusalCase{"unwritableAlgos", {"--write-algos", "/proc/kestrin"}, 1, "cannot create"}),
    CaseName<RefusalCase>);

TEST(SimProgramTest, WritesTheAlgosTreeAndExits) {
  TempDir home;
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--write-algos", home.Path() + "home"}));
  EXPECT_EQ(sim.Wait(), 0);
  EXPECT_TRUE(Exists(home.Path() + "home/Algos/VX7G/Kernel/Kernel.out"));
  EXPECT_TRUE(Exists(home.Path() + "home/Algos/VX7E/Program/Program.out"));
  EXPECT_EQ(sim.Out(), "");
}

// A run through the link, the flash on request, and a clean end on SIGTERM.
TEST(SimProgramTest, ServesRunsThroughItsLinkAndCleansUpOnTerm) {
  TempDir dir;
  std::ofstream(dir.Path() + "lock") << "1111 2222 3333 beef\n";
  const std::string link = dir.Path() + "ttyKESTRIN";
  const std::string flash = dir.Path() + "flash.txt";
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--baud", "0", "--din", "0520", "--link", link, "--flash-out", flash,
                         "--lock-file", dir.Path() + "lock"}));
  std::string device = sim.Line();
  ASSERT_EQ(device.rfind("/dev/", 0), 0u) << device << sim.Err();
  // readlink writes no terminating zero. The zeroed buffer, offered one byte short, supplies it.
  char target[256] = {};
  ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), device);

  sim::CScriptHost host;
  ASSERT_TRUE(host.Open(link)) << host.Error();
  ASSERT_TRUE(host.Sync()) << host.Error();
  // Closing the line ends the run, which makes the program print its summary. It stops at the
  // kernel phase, as the sync was answered but no kernel byte followed.
  host.Close();
  std::string summary = sim.Line();
  EXPECT_EQ(summary.rfind("run=1 reached=kernel din=0x0520 line=ok sync=1 ", 0), 0u) << summary;

  sim.Signal(SIGUSR1);
  std::string written;
  // Nothing on the output tells when the file has been written, so it is read again every 10 ms,
  // for about five seconds at most.
  for (int i = 0; i < 500 && written.find("0040: ") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(flash);
    written.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The four lock words lie at 0x0040, and the word after them is still erased.
  EXPECT_NE(written.find("0040: 1111 2222 3333 BEEF FFFF"), std::string::npos);

  ::unlink(flash.c_str());
  // The file has just been removed, so finding it after the exit proves a second write.
  sim.Signal(SIGTERM);
  EXPECT_EQ(sim.Wait(), 0);
  EXPECT_FALSE(Exists(link));
  EXPECT_TRUE(Exists(flash)) << "written again at exit";
  EXPECT_EQ(sim.Err(), "");
  EXPECT_EQ(sim.Out().find("1111"), std::string::npos) << "passwords never shown";
}

// Several boards: one device line each in board order, a link and a flash file each, every
// summary line marked with its board, and all of it gone again on SIGTERM.
TEST(SimProgramTest, ServesSeveralBoardsEachOnItsOwnLine) {
  TempDir dir;
  const std::string link = dir.Path() + "b";
  const std::string flash = dir.Path() + "flash";
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--boards", "3", "--baud", "0", "--link", link, "--flash-out", flash,
                         "--board", "2", "--no-sync-answer"}));
  std::vector<std::string> devices;
  for (int board = 1; board <= 3; ++board) {
    devices.push_back(sim.Line());
    ASSERT_EQ(devices.back().rfind("/dev/", 0), 0u) << devices.back() << sim.Err();
    char target[256] = {};
    ASSERT_GT(::readlink((link + std::to_string(board)).c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), devices.back());
  }
  EXPECT_NE(devices[0], devices[1]);
  EXPECT_NE(devices[1], devices[2]);

  // An order other than the boards' own shows that a summary follows the board that was used. Each
  // host closes before the next one opens, so one summary is due at a time.
  for (int board : {3, 1, 2}) {
    sim::CScriptHost host;
    ASSERT_TRUE(host.Open(link + std::to_string(board))) << host.Error();
    ASSERT_TRUE(host.Write({0x0D}));
    if (board != 2) {
      EXPECT_EQ(host.Read(1, kAnswerMs), std::vector<uint8_t>{0xAA}) << board;
    }
    host.Close();
    std::string summary = sim.Line();
    // Board 2 counts the sync byte although it does not answer it, and so stays in the boot phase.
    std::string expected = "board=" + std::to_string(board) +
                           " run=1 reached=" + (board == 2 ? "boot" : "kernel") +
                           " din=0x0510 line=ok sync=1 ";
    EXPECT_EQ(summary.rfind(expected, 0), 0u) << summary;
    EXPECT_NE(summary.find(board == 2 ? " faults=no-sync-answer " : " faults=none "),
              std::string::npos)
        << summary;
  }

  sim.Signal(SIGTERM);
  EXPECT_EQ(sim.Wait(), 0);
  for (int board = 1; board <= 3; ++board) {
    EXPECT_FALSE(Exists(link + std::to_string(board))) << board;
    EXPECT_TRUE(Exists(flash + std::to_string(board))) << board;
  }
  EXPECT_EQ(sim.Err(), "");
}

TEST(SimProgramTest, SaysAtExitWhetherTheFlashHoldsAProgram) {
  TempDir dir;
  coffwriter::File file;
  coffwriter::Section text;
  text.name = ".text";
  text.virtualAddress = 0x0100;
  text.words = {0x1234, 0x5678};
  file.sections.push_back(text);
  const std::string program = dir.Path() + "app.out";
  ASSERT_TRUE(coffwriter::WriteFile(program, file));
  // Without --program-from the flash starts erased and differs from the file, which gives exit
  // code 3.
  for (bool holds : {true, false}) {
    SimProcess sim;
    std::vector<std::string> arguments = {"--verify", program};
    if (holds) {
      arguments.insert(arguments.end(), {"--program-from", program});
    }
    ASSERT_TRUE(sim.Start(arguments));
    ASSERT_FALSE(sim.Line().empty()) << sim.Err();
    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(), holds ? 0 : 3);
    // The pipe keeps what the child wrote before it exited, so the verdict can still be read here.
    std::string verdict = sim.Line();
    EXPECT_EQ(verdict.rfind(holds ? "flash holds " + program : "flash differs from " + program, 0),
              0u)
        << verdict;
  }
}

TEST(SimProgramTest, EndsAfterHangingUpAndReportsTheHostsLineSettings) {
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--baud", "0", "--hang-up", "run:0"}));
  std::string device = sim.Line();
  ASSERT_FALSE(device.empty()) << sim.Err();
  sim::CScriptHost host;
  // Sets a speed other than the expected 38400, to provoke the warning checked at the end.
  ASSERT_TRUE(host.Open(device, [](termios& line) { cfsetspeed(&line, B9600); })) << host.Error();
  ASSERT_TRUE(host.Write({0x0D}));
  EXPECT_TRUE(host.Read(1, kAnswerMs).empty());
  EXPECT_TRUE(host.LineDead());
  // No signal is needed: the program ends by itself once its only board has hung up. The warning
  // about the line does not change the exit code.
  EXPECT_EQ(sim.Wait(), 0);
  std::string summary = sim.Line();
  EXPECT_NE(summary.find(" line=speed=9600 "), std::string::npos) << summary;
  EXPECT_NE(summary.find(" faults=hang-up:run:0 "), std::string::npos) << summary;
  EXPECT_NE(summary.find(" end=hung-up"), std::string::npos) << summary;
  EXPECT_NE(sim.Err().find("the host's line is not 38400 8N1 raw without flow control: speed=9600"),
            std::string::npos)
      << sim.Err();
}

}  // namespace
}  // namespace simtest
