/*
 * Starts kestrin-cli as a child process against a simulated board in the test's process, and
 * checks the exit status, both output streams, the files left behind and the board's flash. A test
 * that programs starts its board first, because the command line needs the device path. Home
 * folder, settings, logs and password files lie in one temporary folder per test, so its runs
 * share their settings. The statuses expected are 0 for success, 1 for failure, 2 for a refusal
 * before the port opens, 3 for a stop at the question, 4 for a programmed board with an incomplete
 * file and 130 for an interruption.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "sim/CSimBoard.h"
#include "support/ExecutedChild.h"
#include "support/FlashCheck.h"
#include "support/LineSettings.h"
#include "support/TempDir.h"
#include "tools/CoffWriter.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kRunLimit = 60s;  // liveness bound only; a run at full speed takes well under 1 s
// Compared byte for byte with standard output: the spelling, the space before "Terminating" and
// the tabs are all part of the expected text.
const std::string kSuccess =
    "Programming completed succesfully !\n Terminating programmer. \n\t\t\t\t\t\t\t\n";

// kestrin-cli as a user runs it, against a simulated board in this process, with settings in
// a folder of the test's own.
class CliRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sim::WriteAlgosTree(Home(), error)) << error;
  }

  // Can be called again in a loop: the new board is built, the assignment then destroys the old
  // one, and Start comes last, so the device path has to be asked for again afterwards. The config
  // is taken by value because its baud is overwritten here, whatever the caller had set.
  void StartBoard(sim::BoardConfig config) {
    config.baud = 0;
    m_board = std::make_unique<sim::CSimBoard>(std::move(config));
    std::string error;
    ASSERT_TRUE(m_board->Start(error)) << error;
  }

  // Ends with '/', as the folder's own path does, so that names can be appended directly, as in
  // Home() + "Algos/VX7G/Kernel/Kernel.out".
  std::string Home() const { return m_dir.Path() + "home/"; }

  // Gives the child settings stores inside the test's folder. What one call stores there, such as
  // a port mapping or a home folder, is found by the next call in the same test.
  std::unique_ptr<ChildProcess> Cli(std::vector<std::string> args, std::string input = "") {
    args.insert(args.begin(), KESTRIN_CLI);
    return std::make_unique<ChildProcess>(args, SettingsUnder(m_dir.Path()), input);
  }

  // A programming run of the example file with the options given after the device.
  std::unique_ptr<ChildProcess> Program(std::vector<std::string> options, std::string input = "") {
    // Needs a started board. --home is already on the line, and since it can be given only once, a
    // test of a run without it or with another one has to build its line with Cli.
    std::vector<std::string> args = {"program",  KESTRIN_SOURCE_DIR "/examples/blink.out",
                                     "--device", m_board->DevicePath(),
                                     "--home",   Home()};
    args.insert(args.end(), options.begin(), options.end());
    return Cli(args, input);
  }

  // A programming run whose standard input is a terminal.
  std::unique_ptr<ChildProcess> ProgramAtTerminal(std::vector<std::string> options) {
    std::vector<std::string> args = {KESTRIN_CLI,
                                     "program",
                                     KESTRIN_SOURCE_DIR "/examples/blink.out",
                                     "--device",
                                     m_board->DevicePath(),
                                     "--home",
                                     Home()};
    args.insert(args.end(), options.begin(), options.end());
    return std::make_unique<ChildProcess>(args, SettingsUnder(m_dir.Path()), "",
                                          ChildProcess::Input::Terminal);
  }

  // Types the line once the prompt is on standard error.
  static bool TypeAtPrompt(ChildProcess& cli, const std::string& prompt, const std::string& line) {
    // The search covers all of standard error so far, not only what is new, so a prompt must be
    // named by text that no earlier prompt contains: "Lock passwords" would match the first lock
    // question when the second is meant, hence "Lock passwords again". When the prompt does not
    // come, nothing is typed and false is returned.
    const bool asked =
        cli.ReadUntil([&] { return cli.Err().find(prompt) != std::string::npos; }, kRunLimit);
    if (asked) {
      cli.Type(line);
    }
    return asked;
  }

  // Declared before the board, so it is destroyed after it: a board may have its link inside this
  // folder.
  TempDir m_dir;
  std::unique_ptr<sim::CSimBoard> m_board;
};

// `cat` reading the device, as a terminal program left open would: it holds the device
// without a lock. Ended when the object goes.
ExecutedChild DeviceHolder(const std::string& device) {
  return ExecutedChild([&device] {
    // O_NOCTTY keeps the device from becoming the child's controlling terminal. With the device as
    // standard input and no arguments, cat just waits for bytes, and its name is the one the
    // refusal has to show. When open or dup2 fails, the function returns without an exec.
    const int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY);
    if (fd >= 0 && ::dup2(fd, STDIN_FILENO) == 0) {
      ::execl("/bin/cat", "cat", static_cast<char*>(nullptr));
    }
  });
}

// Stepped on events (the default) and on the fixed 10 ms tick alike.
const std::vector<std::vector<std::string>> kStepModes = {{}, {"--fixed-tick"}};

TEST_F(CliRunTest, ProgramsTheBoardAndPrintsTheSuccessMessageOnStandardOutput) {
  for (const std::vector<std::string>& mode : kStepModes) {
    SCOPED_TRACE(mode.empty() ? "event" : mode[0]);
    // A new board for each mode, so the second run cannot pass on the flash that the first one
    // wrote.
    StartBoard({});
    auto cli = Program(mode);
    ASSERT_EQ(cli->Wait(kRunLimit), 0) << cli->Err();
    EXPECT_EQ(cli->Out(), kSuccess);
    EXPECT_NE(cli->Err().find("Programming device  ...\n"), std::string::npos) << cli->Err();
    ExpectFlashHolds(*m_board, KESTRIN_SOURCE_DIR "/examples/blink.out");
  }
}

TEST_F(CliRunTest, FailuresPrintTheirMessageOnStandardErrorAndExitOne) {
  for (const std::vector<std::string>& mode : kStepModes) {
    SCOPED_TRACE(mode.empty() ? "event" : mode[0]);
    sim::BoardConfig config;
    config.faults.status = sim::StatusCodeFault{{sim::StatusOf::Clear, 0}, 0x85};
    StartBoard(config);
    auto cli = Program(mode);
    ASSERT_EQ(cli->Wait(kRunLimit), 1);
    EXPECT_EQ(cli->Out(), "");
    EXPECT_NE(
        cli->Err().find("Clear Algorithm failed to clear flash ! \t\t\t\nError code 0x0085\n"),
        std::string::npos)
        << cli->Err();
  }
}

TEST_F(CliRunTest, AStartFailureExitsOneAfterBothMessages) {
  StartBoard({});
  // Neither the option nor the settings name a home folder here; the tree SetUp wrote is on the
  // disk but nothing points to it.
  auto cli =
      Cli({"program", KESTRIN_SOURCE_DIR "/examples/blink.out", "--device", m_board->DevicePath()});
  ASSERT_EQ(cli->Wait(kRunLimit), 1);
  EXPECT_EQ(cli->Err(),
            "Failed to open the registry key for the install path\nCould not start Programmer !\n"
            "kestrin-cli: no home directory is set; set one with: kestrin-cli home DIR, or give "
            "--home DIR to this run\n");
  EXPECT_EQ(m_board->Runs(), 0);
}

TEST_F(CliRunTest, BadUsageExitsTwoWithItsReasonBeforeThePortIsOpened) {
  // The board runs although no command should reach it: Program needs its path, and its run count,
  // checked once after the loop, covers all the rows.
  StartBoard({});
  const std::string badPasswords = m_dir.Path() + "bad.txt";
  std::ofstream(badPasswords) << "unlock 1 2 3\n";
  const std::string missing = m_dir.Path() + "missing.txt";
  struct Case {
    std::vector<std::string> options;
    std::string reason;
  };
  const Case cases[] = {
      {{"--bogus"}, "kestrin-cli: unknown option --bogus\n"},
      {{"--passwords", badPasswords},
       "kestrin-cli: passwords file, line 1: expected four passwords of one to four hexadecimal "
       "digits\n"},
      {{"--passwords", missing},
       "kestrin-cli: cannot read the passwords file " + missing + ": No such file or directory\n"},
      {{"--password", "a5c3"}, "kestrin-cli: unknown option --password\n"},
      {{"--passwords", m_dir.Path()},
       "kestrin-cli: cannot read the passwords file " + m_dir.Path() +
           ": it is a folder; give the file that holds the unlock and lock lines\n"},
      {{"--sectors", ""},
       "kestrin-cli: --sectors takes a list of one or more sector numbers 0 to 3, for instance "
       "0,2\n"},
  };
  for (const Case& c : cases) {
    auto cli = Program(c.options);
    EXPECT_EQ(cli->Wait(kRunLimit), 2) << c.options.front();
    EXPECT_EQ(cli->Err().substr(0, c.reason.size()), c.reason);
    EXPECT_EQ(cli->Out(), "");
  }
  EXPECT_EQ(m_board->Runs(), 0);
}

TEST_F(CliRunTest, ACommandsHelpIsShownAndExitsZero) {
  auto cli = Cli({"program", "--help"});
  ASSERT_EQ(cli->Wait(kRunLimit), 0) << cli->Err();
  // rfind with position 0 can match only at the start, so this is a test for a prefix. The absence
  // of --map below shows that one command's help is printed and not that of all.
  EXPECT_EQ(cli->Out().rfind("kestrin-cli program FILE.out", 0), 0u) << cli->Out();
  EXPECT_NE(cli->Out().find("--passwords FILE"), std::string::npos);
  EXPECT_EQ(cli->Out().find("--map N PATH"), std::string::npos);
  EXPECT_EQ(cli->Err(), "");
}

TEST_F(CliRunTest, CancelAtTheDialogExitsThreeSayingItStopped) {
  StartBoard({});
  auto cli = Program({"--cancel-at-dialog"});
  ASSERT_EQ(cli->Wait(kRunLimit), 3);
  EXPECT_EQ(cli->Out(), "");
  EXPECT_NE(cli->Err().find("Stopped at the sectors and passwords question (--cancel-at-dialog); "
                            "nothing was written to the flash.\n"),
            std::string::npos)
      << cli->Err();
  EXPECT_EQ(m_board->LastRun().reached, sim::Phase::Identified);
  EXPECT_FALSE(m_board->LastRun().sectorCommand.has_value());
}

TEST_F(CliRunTest, InterruptDuringAWaitClosesThePortAndExits130) {
  sim::BoardConfig config;
  // The answer to Clear is held back for 30000 ms, which leaves the run waiting there. The test
  // signals only after the Clear message has appeared, as a signal sent right after the start
  // could come before that wait.
  config.faults.statusDelay = sim::StatusDelayFault{{sim::StatusOf::Clear, 0}, 30000};
  StartBoard(config);
  auto cli = Program({});
  ASSERT_TRUE(cli->ReadUntil(
      [&] { return cli->Err().find("Clearing device flash ...") != std::string::npos; }, kRunLimit))
      << cli->Err();
  cli->Signal(SIGINT);
  EXPECT_EQ(cli->Wait(kRunLimit), 130);
  // The board sees the host close its end: the port was closed, not abandoned.
  EXPECT_TRUE(m_board->WaitIdle(10000));
  EXPECT_TRUE(m_board->LastRun().hostClosed);
}

// Every byte of the trace, per direction, as written ("34", or "**" for a hidden one).
std::vector<std::string> TracedBytes(const std::string& trace, const std::string& direction) {
  std::ifstream in(trace);
  std::string line;
  // The bytes of all lines in one direction go into a single list, so a sequence that the trace
  // splits over two lines is still found by Holds.
  std::vector<std::string> bytes;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string stamp, way, byte;
    words >> stamp >> way;
    while (way == direction && words >> byte) {
      bytes.push_back(byte);
    }
  }
  return bytes;
}

bool Holds(const std::vector<std::string>& bytes, const std::vector<std::string>& run) {
  // The run has to stand together and in order: 34 12 is found in 0d 34 12, but not in 34 0d 12.
  return std::search(bytes.begin(), bytes.end(), run.begin(), run.end()) != bytes.end();
}

// The password words are hidden where the protocol carries them (the unlock words, the lock
// section, and each one's echo); data words that happen to equal them are shown as they are.
TEST_F(CliRunTest, TheTraceHidesPasswordWordsByTheirPlaceNotTheirValue) {
  sim::BoardConfig config;
  config.din = 0x0520;
  StartBoard(config);
  coffwriter::Section text;
  text.name = ".text";
  text.physicalAddress = text.virtualAddress = 0x0100;
  text.words = {0x1234, 0x0f1e, 0xbeef};  // an unlock and a lock password among them
  coffwriter::File file;
  file.sections = {text};
  const std::string program = m_dir.Path() + "equal.out";
  ASSERT_TRUE(coffwriter::WriteFile(program, file));
  const std::string trace = m_dir.Path() + "trace.txt";
  auto cli = Cli({"program", program, "--device", m_board->DevicePath(), "--home", Home(),
                  "--trace", trace, "--passwords", "-"},
                 "unlock 1234 5678 9abc def0\nlock 0f1e 2d3c 4b5a 6978\n");
  ASSERT_EQ(cli->Wait(kRunLimit), 0) << cli->Err();
  // The lock words went to 0040 to 0043 and the program's own 0f1e to 0101, one past its start at
  // 0100. The same value was therefore sent in two places, once to be hidden and once to be shown.
  EXPECT_EQ(m_board->FlashWord(0x0040), 0x0f1e);
  EXPECT_EQ(m_board->FlashWord(0x0043), 0x6978);
  EXPECT_EQ(m_board->FlashWord(0x0101), 0x0f1e);

  // Words travel low byte first, so 0x1234 is traced as 34 12. The data and the unlock words both
  // begin with 34 12, but go on with 1e 0f and 78 56, so only the complete sequences tell them
  // apart. Hiding by value would remove the data too, and hiding nothing would leave the other two
  // in the list.
  const std::vector<std::string> data = {"34", "12", "1e", "0f", "ef", "be"};
  const std::vector<std::string> unlock = {"34", "12", "78", "56", "bc", "9a", "f0", "de"};
  const std::vector<std::string> lock = {"1e", "0f", "3c", "2d", "5a", "4b", "78", "69"};
  for (const char* way : {"TX", "RX"}) {
    SCOPED_TRACE(way);
    const std::vector<std::string> bytes = TracedBytes(trace, way);
    // Without a trace of some length, the two checks for absence would pass on an empty list.
    ASSERT_GT(bytes.size(), 1000u);
    EXPECT_TRUE(Holds(bytes, data));
    EXPECT_FALSE(Holds(bytes, unlock));
    EXPECT_FALSE(Holds(bytes, lock));
    // Four unlock words and four lock words, two bytes each, and nothing else.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), "**"), 16);
  }
}

TEST_F(CliRunTest, PortsMapIsKeptInTheUserSettingsAndUsedByPort) {
  StartBoard({});
  auto map = Cli({"ports", "--map", "2", m_board->DevicePath()});
  ASSERT_EQ(map->Wait(kRunLimit), 0) << map->Err();
  auto list = Cli({"ports"});
  ASSERT_EQ(list->Wait(kRunLimit), 0);
  EXPECT_NE(list->Out().find("COM2  " + m_board->DevicePath()), std::string::npos) << list->Out();

  auto cli =
      Cli({"program", KESTRIN_SOURCE_DIR "/examples/blink.out", "--port", "2", "--home", Home()});
  EXPECT_EQ(cli->Wait(kRunLimit), 0) << cli->Err();
}

// Where the machine-wide settings cannot be written, `home` keeps the folder in the user's
// overlay of them, which runs read first. A later `home` that can write machine-wide would
// not take effect: it says so, and fails.
TEST_F(CliRunTest, HomeCommandSaysWhenAnOverlayReadFirstHidesTheNewHome) {
  // A regular file where a folder is needed makes the machine-wide store impossible to create, for
  // root as well, which removed permissions would not do.
  std::ofstream(m_dir.Path() + "a-file") << "";
  const std::string older = m_dir.Path() + "older/";
  std::filesystem::create_directories(older);
  // Built without Cli because its machine-wide store differs. The user store is the one Cli's runs
  // use too, so the overlay written here is what they read first.
  ChildProcess overlay({KESTRIN_CLI, "home", older},
                       {"KESTRIN_MACHINE_CONFIG_DIR=" + m_dir.Path() + "a-file/machine",
                        "KESTRIN_USER_CONFIG_DIR=" + m_dir.Path() + "user"},
                       "");
  ASSERT_EQ(overlay.Wait(kRunLimit), 0) << overlay.Err();
  auto home = Cli({"home", Home()});
  EXPECT_EQ(home->Wait(kRunLimit), 1);
  EXPECT_EQ(home->Out(), "");
  EXPECT_EQ(home->Err().rfind("kestrin-cli: " + Home() + " was stored, but runs will use " + older +
                                  ": the setting in ",
                              0),
            0u)
      << home->Err();
  auto shown = Cli({"home"});
  ASSERT_EQ(shown->Wait(kRunLimit), 0);
  EXPECT_EQ(shown->Out(), older + "\n");
}

TEST_F(CliRunTest, HomeCommandSetsTheInstallPathThatRunsUse) {
  StartBoard({});
  auto home = Cli({"home", Home()});
  ASSERT_EQ(home->Wait(kRunLimit), 0) << home->Err();
  auto cli =
      Cli({"program", KESTRIN_SOURCE_DIR "/examples/blink.out", "--device", m_board->DevicePath()});
  EXPECT_EQ(cli->Wait(kRunLimit), 0) << cli->Err();
}

// ---- The trace ------------------------------------------------------------------------------

// Each data line of a trace: its direction and its bytes.
struct TraceLine {
  std::string direction;
  std::vector<std::string> bytes;
};

// Keeps the lines apart and in the order of the file, unlike TracedBytes, so that the order of
// sending and receiving can be checked. Comment lines and empty ones are left out.
std::vector<TraceLine> ReadTrace(const std::string& path) {
  std::vector<TraceLine> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    std::istringstream words(line);
    std::string stamp, byte;
    TraceLine traced;
    words >> stamp >> traced.direction;
    while (words >> byte) {
      traced.bytes.push_back(byte);
    }
    lines.push_back(traced);
  }
  return lines;
}

// What a regular file holds; a device is not read.
std::string Contents(const std::string& path) {
  // The check follows symbolic links, so a link gives its target's text. A missing file gives the
  // same empty string as an empty one; where that matters, the test asks for existence separately.
  if (!std::filesystem::is_regular_file(path)) {
    return "";
  }
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(CliRunTest, TheTraceShowsTheSyncAnswerBeforeTheKernel) {
  StartBoard({});
  const std::string trace = m_dir.Path() + "trace.txt";
  auto cli = Program({"--trace", trace});
  ASSERT_EQ(cli->Wait(kRunLimit), 0) << cli->Err();
  const std::vector<TraceLine> lines = ReadTrace(trace);
  const auto answer = std::find_if(lines.begin(), lines.end(),
                                   [](const TraceLine& l) { return l.direction == "RX"; });
  ASSERT_NE(answer, lines.end());
  EXPECT_EQ(answer->bytes.front(), "aa");
  // Everything before the first received line must be sent sync bytes. Each line is compared with
  // a list of its own length filled with "0d", so a line of any length passes and a single other
  // byte fails.
  for (auto line = lines.begin(); line != answer; ++line) {
    EXPECT_EQ(line->direction, "TX");
    EXPECT_EQ(line->bytes, std::vector<std::string>(line->bytes.size(), "0d"))
        << "a byte other than the sync byte was sent before the answer came";
  }
  ASSERT_NE(answer + 1, lines.end());
  EXPECT_EQ((answer + 1)->direction, "TX");
}

// The trace must never replace what the run reads, however it is named.
TEST_F(CliRunTest, ATraceOntoAFileTheRunReadsIsRefusedAndTheFileKept) {
  StartBoard({});
  const std::string program = m_dir.Path() + "app.out";
  std::filesystem::copy_file(KESTRIN_SOURCE_DIR "/examples/blink.out", program);
  const std::string passwords = m_dir.Path() + "p.txt";
  std::ofstream(passwords) << "unlock 1 2 3 4\nlock 5 6 7 8\n";
  const std::string hardLink = m_dir.Path() + "hard.txt";
  std::filesystem::create_hard_link(passwords, hardLink);
  const std::string kernelLink = m_dir.Path() + "kernel-link";
  std::filesystem::create_symlink(Home() + "Algos/VX7G/Kernel/Kernel.out", kernelLink);
  const std::string settings = m_dir.Path() + "user/Quellmark/Velmaran/Kestrin.conf";
  std::filesystem::create_directories(m_dir.Path() + "user/Quellmark/Velmaran");
  std::ofstream(settings) << "[Settings]\nPath to File Opened Last=/tmp/\n";
  struct Case {
    std::string trace;
    std::string reads;  // what the refusal names
  };
  // The left name is given to --trace, the right one has to appear in the refusal. Comparing names
  // would miss the hard link, which is the passwords file under another name with no link to
  // follow, and the symbolic link, which leads to a kernel file that the command line does not
  // mention. The settings file is not on the command line either.
  const Case cases[] = {
      {program, program},    {passwords, passwords},
      {hardLink, passwords}, {kernelLink, Home() + "Algos/VX7G/Kernel/Kernel.out"},
      {settings, settings},  {m_board->DevicePath(), m_board->DevicePath()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    const std::string before = Contents(c.trace);
    auto cli = Cli({"program", program, "--device", m_board->DevicePath(), "--home", Home(),
                    "--passwords", passwords, "--trace", c.trace});
    EXPECT_EQ(cli->Wait(kRunLimit), 2);
    EXPECT_EQ(cli->Err(), "kestrin-cli: the trace file " + c.trace + " is " + c.reads +
                              ", which this run reads; give the trace a file of its own\n");
    EXPECT_EQ(Contents(c.trace), before);
  }

  // The passwords read from standard input, which is the file.
  ChildProcess redirected({"/bin/sh", "-c", "exec \"$0\" \"$@\" <\"$PASSWORDS\"", KESTRIN_CLI,
                           "program", program, "--device", m_board->DevicePath(), "--home", Home(),
                           "--passwords", "-", "--trace", passwords},
                          {"PASSWORDS=" + passwords}, "");
  // The program was told only "-", so it has to recognise the trace file by what descriptor 0
  // refers to; the refusal names it /dev/stdin.
  EXPECT_EQ(redirected.Wait(kRunLimit), 2);
  EXPECT_EQ(redirected.Err(), "kestrin-cli: the trace file " + passwords +
                                  " is /dev/stdin, which this run reads; give the trace a file of "
                                  "its own\n");
  EXPECT_EQ(Contents(passwords), "unlock 1 2 3 4\nlock 5 6 7 8\n");
  EXPECT_EQ(m_board->Runs(), 0);
}

TEST_F(CliRunTest, ATraceThatCannotBeWrittenIsRefusedBeforeThePortOpens) {
  StartBoard({});
  const std::string fifo = m_dir.Path() + "trace.fifo";  // nobody reads it: an open would wait
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string trace;
    std::string reason;
  };
  // /dev/full can be opened but refuses every write, so this row passes only if something is
  // written to the trace before the port opens. The FIFO must be refused rather than waited for: a
  // plain open for writing would block until a reader came.
  const Case cases[] = {
      {"/dev/full", "/dev/full: No space left on device"},
      {fifo, fifo + ": it is a FIFO that no program is reading"},
  };
  for (const Case& c : cases) {
    auto cli = Program({"--trace", c.trace});
    EXPECT_EQ(cli->Wait(kRunLimit), 2);
    EXPECT_EQ(cli->Err(), "kestrin-cli: cannot write the trace file " + c.reason + "\n");
  }
  EXPECT_EQ(m_board->Runs(), 0);
}

// A file size limit stands in for a disk that fills during the run: the header fits, the rest
// does not.
TEST_F(CliRunTest, ATraceLostDuringTheRunIsReportedAndTheRunSaysSo) {
  StartBoard({});
  const std::string trace = m_dir.Path() + "trace.txt";
  // sh -c takes the next word as $0 and the rest as "$@", and exec puts kestrin-cli in the shell's
  // place, so both the trap and the limit carry over to it. With SIGXFSZ ignored, a write beyond
  // the limit fails with "File too large" where the signal would otherwise kill the program.
  // ulimit -f counts blocks of 512 bytes in a POSIX shell, so 2 allows 1024 bytes.
  ChildProcess cli({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 2; exec \"$0\" \"$@\"", KESTRIN_CLI,
                    "program", KESTRIN_SOURCE_DIR "/examples/blink.out", "--device",
                    m_board->DevicePath(), "--home", Home(), "--trace", trace},
                   SettingsUnder(m_dir.Path()), "");
  ASSERT_EQ(cli.Wait(kRunLimit), 4) << cli.Err();
  EXPECT_EQ(cli.Out(), kSuccess);
  EXPECT_NE(cli.Err().find("kestrin-cli: the trace file " + trace +
                           " could not be written in full (File too large); the board was "
                           "programmed\n"),
            std::string::npos)
      << cli.Err();
  ExpectFlashHolds(*m_board, KESTRIN_SOURCE_DIR "/examples/blink.out");
}

// The trace empties its file: were it the log, it would take every earlier record with it.
TEST_F(CliRunTest, ATraceAndALogNamingOneFileAreRefusedAndTheLogKept) {
  StartBoard({});
  const std::string log = m_dir.Path() + "runs.jsonl";
  std::ofstream(log) << "{\"earlier\":1}\n";
  const std::string symbolic = m_dir.Path() + "link.jsonl";
  std::filesystem::create_symlink(log, symbolic);
  const std::string hard = m_dir.Path() + "hard.jsonl";
  std::filesystem::create_hard_link(log, hard);
  const std::string fresh = m_dir.Path() + "new.jsonl";
  struct Case {
    std::string trace;
    std::string log;
  };
  // The first three rows name a file that exists. In the last one neither name exists yet, and
  // they differ in spelling, so there is no file to compare and the match must be found from the
  // paths. The refusal must not create that file either.
  const Case cases[] = {
      {log, log}, {symbolic, log}, {log, hard}, {fresh, m_dir.Path() + "./new.jsonl"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace + " and " + c.log);
    auto cli = Program({"--trace", c.trace, "--log", c.log});
    EXPECT_EQ(cli->Wait(kRunLimit), 2);
    EXPECT_EQ(cli->Err(), "kestrin-cli: the trace file " + c.trace + " and the log file " + c.log +
                              " are the same file; give each a file of its own\n");
  }
  EXPECT_EQ(Contents(log), "{\"earlier\":1}\n");
  EXPECT_FALSE(std::filesystem::exists(fresh));
  EXPECT_EQ(m_board->Runs(), 0);
}

// The disk fills while the record is written: the log keeps whole lines only.
TEST_F(CliRunTest, ARecordThatDoesNotFitTheDiskIsTakenBackAndReported) {
  StartBoard({});
  const std::string log = m_dir.Path() + "runs.jsonl";
  // These are 314 bytes: 300 spaces and 14 for the record with its line end. The limit of one
  // 512-byte block leaves 198 for the new record, so part of it gets written before the disk seems
  // full.
  const std::string earlier = std::string(300, ' ') + "{\"earlier\":1}\n";
  std::ofstream(log) << earlier;
  ChildProcess cli({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"", KESTRIN_CLI,
                    "program", KESTRIN_SOURCE_DIR "/examples/blink.out", "--device",
                    m_board->DevicePath(), "--home", Home(), "--log", log},
                   SettingsUnder(m_dir.Path()), "");
  ASSERT_EQ(cli.Wait(kRunLimit), 4) << cli.Err();
  EXPECT_EQ(cli.Out(), kSuccess);
  EXPECT_NE(cli.Err().find("kestrin-cli: the log file " + log +
                           " could not be written in full (only part of the record was "
                           "written); the board was programmed\n"),
            std::string::npos)
      << cli.Err();
  EXPECT_EQ(Contents(log), earlier);
  ExpectFlashHolds(*m_board, KESTRIN_SOURCE_DIR "/examples/blink.out");
}

// ---- Passwords and locks --------------------------------------------------------------------

TEST_F(CliRunTest, TheLockARunAppliesIsNamedBeforeClearAndNeverItsWords) {
  const std::string file = m_dir.Path() + "p.txt";
  std::ofstream(file) << "unlock 1234 5678 9abc def0\nlock 0f1e 2d3c 4b5a 6978\n";
  const std::string unlockOnly = m_dir.Path() + "unlock.txt";
  std::ofstream(unlockOnly) << "unlock 1234 5678 9abc def0\n";
  const std::string lockLine = "lock 0f1e 2d3c 4b5a 6978\n";
  struct Case {
    uint16_t din;
    std::vector<std::string> options;
    std::string input;
    std::string notice;  // empty: none
  };
  // The notice names where the lock words come from. A passwords file with only an unlock line
  // falls back to the default and not to the unlock words; those are used with --same-password.
  // The last two rows give a lock line but expect no notice: one skips the password, the other
  // differs from the second row in its din value alone.
  const Case cases[] = {
      {0x0520, {}, "", "the default password (the setting \"Default Password\")"},
      {0x0520, {"--passwords", file}, "", "the lock line of the passwords file " + file},
      {0x0810, {"--passwords", "-"}, lockLine, "the lock line read from standard input"},
      {0x0520,
       {"--passwords", unlockOnly},
       "",
       "the default password (the setting \"Default Password\")"},
      {0x0520,
       {"--passwords", file, "--same-password"},
       "",
       "the unlock passwords, because of --same-password"},
      {0x0520, {"--passwords", file, "--skip-password"}, "", ""},
      {0x0510, {"--passwords", file}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice + " " + std::to_string(c.din));
    sim::BoardConfig config;
    config.din = c.din;
    StartBoard(config);
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--sectors", "0,1"});
    auto cli = Program(options, c.input);
    ASSERT_EQ(cli->Wait(kRunLimit), 0) << cli->Err();
    const std::string& err = cli->Err();
    const std::size_t notice = err.find("The device will be locked with ");
    if (c.notice.empty()) {
      EXPECT_EQ(notice, std::string::npos) << err;
      continue;
    }
    EXPECT_NE(err.find("The device will be locked with " + c.notice + ".\n"), std::string::npos)
        << err;
    // Both texts are on the same stream, so their positions show that the notice comes before
    // anything is erased.
    EXPECT_LT(notice, err.find("Clearing device flash ...")) << err;
    for (const char* word :
         {"1234", "5678", "9abc", "def0", "0f1e", "2d3c", "4b5a", "6978", "a5c3"}) {
      EXPECT_EQ(err.find(word), std::string::npos) << word;
    }
  }
}

TEST_F(CliRunTest, PasswordsTypedAtATerminalAreNotEchoedAndTheLockLineIsAskedTwice) {
  sim::BoardConfig config;
  config.din = 0x0520;
  StartBoard(config);
  auto cli = ProgramAtTerminal({"--passwords", "-"});
  ASSERT_TRUE(TypeAtPrompt(*cli, "Unlock passwords", "1234 5678 9abc def0\n"));
  ASSERT_TRUE(TypeAtPrompt(*cli, "Lock passwords, 40H", "0f1e 2d3c 4b5a 6978\n"));
  // Asked between the two lock questions, when the program still has a line to read: the echo has
  // to stay off until the last one.
  EXPECT_FALSE(cli->Echoes());
  ASSERT_TRUE(TypeAtPrompt(*cli, "Lock passwords again", "0f1e 2d3c 4b5a 6978\n"));
  ASSERT_EQ(cli->Wait(kRunLimit), 0) << cli->Err();
  EXPECT_EQ(m_board->LastRun().unlockPasswords,
            (std::vector<uint16_t>{0x1234, 0x5678, 0x9abc, 0xdef0}));
  EXPECT_EQ(m_board->FlashWord(0x0040), 0x0f1e);
  EXPECT_EQ(m_board->FlashWord(0x0043), 0x6978);
  EXPECT_NE(cli->Err().find("The device will be locked with the lock passwords typed at the "
                            "prompt.\n"),
            std::string::npos)
      << cli->Err();
  for (const char* word : {"1234", "def0", "0f1e", "6978"}) {
    EXPECT_EQ(cli->Shown().find(word), std::string::npos) << "the terminal showed " << word;
  }
  // Asked only after the program has ended, as the settings belong to the terminal and would
  // outlast it.
  EXPECT_TRUE(cli->Echoes()) << "the terminal was not given back as it was";
}

TEST_F(CliRunTest, LockPasswordsTypedDifferentlyTwiceStopBeforeThePortOpens) {
  StartBoard({});
  auto cli = ProgramAtTerminal({"--passwords", "-"});
  ASSERT_TRUE(TypeAtPrompt(*cli, "Unlock passwords", "1 2 3 4\n"));
  ASSERT_TRUE(TypeAtPrompt(*cli, "Lock passwords, 40H", "5 6 7 8\n"));
  ASSERT_TRUE(TypeAtPrompt(*cli, "Lock passwords again", "5 6 7 9\n"));
  EXPECT_EQ(cli->Wait(kRunLimit), 2);
  EXPECT_NE(cli->Err().find("kestrin-cli: the lock passwords typed the second time differ from "
                            "the first; nothing was opened\n"),
            std::string::npos)
      << cli->Err();
  EXPECT_TRUE(cli->Echoes());
  EXPECT_EQ(m_board->Runs(), 0);
}

// A site's default that is not a password must not lock a board with some other word.
TEST_F(CliRunTest, ADefaultPasswordSettingThatIsNoPasswordStopsBeforeThePortOpens) {
  StartBoard({});
  const std::string settings = m_dir.Path() + "user/Quellmark/Velmaran/Kestrin.conf";
  std::filesystem::create_directories(m_dir.Path() + "user/Quellmark/Velmaran");
  // Five digits, all hexadecimal, so only the length is wrong; cut to four it would lock the board
  // with 1234.
  std::ofstream(settings) << "[Settings]\nDefault Password=12345\n";
  auto cli = Program({});
  EXPECT_EQ(cli->Wait(kRunLimit), 2);
  EXPECT_EQ(cli->Err(), "kestrin-cli: The setting \"Default Password\" in " + settings +
                            ", section [Settings] must be one to four hexadecimal digits.\n"
                            "Correct or remove it; no port was opened.\n");
  EXPECT_EQ(m_board->Runs(), 0);
}

// Settings that are there but cannot be read may hold the site's own default: the run stops
// before any port opens and names the file, instead of locking with a5c3.
TEST_F(CliRunTest, SettingsThatCannotBeReadStopTheRunBeforeThePortOpens) {
  const std::string folder = m_dir.Path() + "user/Quellmark/Velmaran/";
  const std::string settings = folder + "Kestrin.conf";
  struct Way {
    const char* name;
    std::function<void()> make;
  };
  // The first file can be read but is malformed, the second cannot be read as a file at all. A
  // folder is used for that because removed permissions would not stop a test run as root.
  const Way ways[] = {
      {"a section header without its bracket",
       [&] { std::ofstream(settings) << "[Settings\nDefault%20Password=1f2e\n"; }},
      {"a folder in its place", [&] { std::filesystem::create_directory(settings); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    StartBoard({});
    // Clears what the way before left behind: the second one makes a folder under the name that
    // the first used for a file.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    way.make();
    auto cli = Program({});
    EXPECT_EQ(cli->Wait(kRunLimit), 2);
    EXPECT_EQ(cli->Err(), "kestrin-cli: The setting \"Default Password\" in " + settings +
                              ", section [Settings] cannot be read: the settings are there but "
                              "cannot be opened or are not well formed.\nCorrect them or make "
                              "them readable; no port was opened.\n");
    EXPECT_EQ(m_board->Runs(), 0);
  }
}

// ---- Files and devices ----------------------------------------------------------------------

TEST_F(CliRunTest, AFileWithNothingToProgramLeavesTheBoardUntouched) {
  StartBoard({});
  // Two sections that leave nothing for the flash, for different reasons: .bss has a length of 64
  // words but no data in the file, and .data has three words but lies on page 1.
  coffwriter::Section bss;
  bss.name = ".bss";
  bss.words.assign(64, 0);
  bss.hasRawData = false;
  bss.flags = 0x0080;
  coffwriter::Section pageOne;
  pageOne.name = ".data";
  pageOne.words = {1, 2, 3};
  pageOne.page = 1;
  for (const coffwriter::Section& section : {bss, pageOne}) {
    SCOPED_TRACE(section.name);
    coffwriter::File file;
    file.sections = {section};
    const std::string path = m_dir.Path() + "empty.out";
    ASSERT_TRUE(coffwriter::WriteFile(path, file));
    auto cli = Cli({"program", path, "--device", m_board->DevicePath(), "--home", Home()});
    EXPECT_EQ(cli->Wait(kRunLimit), 1);
    EXPECT_NE(cli->Err().find("File contains no section to program."), std::string::npos)
        << cli->Err();
    EXPECT_EQ(cli->Out(), "");
  }
  EXPECT_EQ(m_board->Runs(), 0);
  EXPECT_EQ(m_board->LastRun().syncBytes, 0u);
}

TEST_F(CliRunTest, MessagesAboutTheDeviceNameThePathTheUserGave) {
  // The board is reached through this link; the messages must repeat the link as given and not the
  // device it leads to.
  const std::string link = m_dir.Path() + "board";
  sim::BoardConfig config;
  config.linkPath = link;
  // The board hangs up a quarter of a second after the byte; a block's echo is awaited longer.
  config.faults.hangUpAt = sim::ByteSite{sim::Stream::Block, 4};
  StartBoard(config);

  const std::string missing = m_dir.Path() + "no-board";
  auto open = Cli(
      {"program", KESTRIN_SOURCE_DIR "/examples/blink.out", "--device", missing, "--home", Home()});
  EXPECT_EQ(open->Wait(kRunLimit), 1);
  EXPECT_EQ(open->Err(), "Failed to open " + missing + "\nkestrin-cli: no such device: " + missing +
                             "\nCould not start Programmer !\n");

  auto lost = Cli(
      {"program", KESTRIN_SOURCE_DIR "/examples/blink.out", "--device", link, "--home", Home()});
  EXPECT_EQ(lost->Wait(kRunLimit), 1);
  EXPECT_NE(lost->Err().find("Lost the connection to the target on " + link + ".\n"),
            std::string::npos)
      << lost->Err();
}

TEST_F(CliRunTest, ADeviceHeldByAnotherProgramIsRefusedNamingIt) {
  StartBoard({});
  // Kept in a variable so that cat lives until the test ends. As it holds no lock, the run has to
  // find out who has the device open, and the pid in the message shows that it found this process.
  const ExecutedChild cat = DeviceHolder(m_board->DevicePath());
  ASSERT_TRUE(cat.Running());
  auto cli = Program({});
  EXPECT_EQ(cli->Wait(kRunLimit), 1);
  EXPECT_EQ(cli->Err(), "Failed to open " + m_board->DevicePath() + "\nkestrin-cli: " +
                            m_board->DevicePath() + " is in use by another program: cat (pid " +
                            std::to_string(cat.Pid()) + ")\nCould not start Programmer !\n");
  EXPECT_EQ(m_board->LastRun().syncBytes, 0u);
}

// --dry-run identifies the board, prints its plan and stops before Clear: the flash keeps what
// it held, and the status says whether the plan was sound.
TEST_F(CliRunTest, ADryRunPrintsThePlanAndWritesNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    int status;
    const char* said;
  };
  const Case cases[] = {
      {"a sound plan on a secured board", {}, 0, "Plan: sectors 0, 1, 2, 3 cleared and erased; "},
      {"no sector of the device chosen",
       {"--sectors", "2,3"},
       1,
       "None of the sectors chosen is on this device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::BoardConfig config;
    // The second row needs a device without sectors 2 and 3, so that its choice leaves nothing to
    // clear; the plan of the first row covers all four.
    config.din = c.status == 0 ? 0x0520 : 0x0810;
    // The flash starts with the example already in it, which is what ExpectFlashHolds looks for at
    // the end; a dry run that cleared anything would lose it.
    config.start = sim::StartState::Programmed;
    config.coffPath = KESTRIN_SOURCE_DIR "/examples/blink.out";
    StartBoard(config);
    std::vector<std::string> options = {"--dry-run"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    auto cli = Program(options);
    ASSERT_EQ(cli->Wait(kRunLimit), c.status) << cli->Err();
    EXPECT_NE(cli->Err().find(c.said), std::string::npos) << cli->Err();
    EXPECT_NE(cli->Err().find("Dry run: stopped before anything was cleared"), std::string::npos);
    ASSERT_TRUE(m_board->WaitIdle(5000));
    EXPECT_FALSE(m_board->LastRun().sectorCommand.has_value());
    ExpectFlashHolds(*m_board, KESTRIN_SOURCE_DIR "/examples/blink.out");
  }
}

// ---- The line as the run found it ----------------------------------------------------------

// The one record of a run's log, checked to be one valid line of JSON.
nlohmann::json OnlyRecord(const std::string& log) {
  std::ifstream in(log);
  std::string line;
  std::getline(in, line);
  // With false as its last argument, parse does not throw on bad text but returns a discarded
  // value. Asking that for a field would throw, so an empty object is returned instead: the field
  // falls back to its default and the caller's comparison fails normally.
  const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
  EXPECT_FALSE(record.is_discarded()) << line;
  return record.is_discarded() ? nlohmann::json::object() : record;
}

// How a run ends. A run that is ended from outside is waiting for the board's answer to Clear
// at the time.
struct Ending {
  const char* name;
  // Adds the fault this ending needs; empty for a plain board. The delay of Clear for endings from
  // outside is set by the test itself.
  std::function<void(sim::BoardConfig&)> board;
  std::function<void(ChildProcess&)> end;  // empty: the run ends by itself
  int status;
  const char* result;  // in the run's record
};

// The status 130 for SIGTERM, SIGHUP and SIGPIPE shows that the run caught the signal and ended
// itself: ChildProcess gives 128 plus the number for a child that a signal killed, which would be
// 143, 129 and 141. The last two rows send no signal; they take away the reader of one output, and
// the run has to end as if interrupted.
const Ending kEndings[] = {
    {"success", {}, {}, 0, "succeeded"},
    {"the board fails Clear",
     [](sim::BoardConfig& config) {
       config.faults.status = sim::StatusCodeFault{{sim::StatusOf::Clear, 0}, 0x85};
     },
     {},
     1,
     "failed"},
    {"no board answers",
     [](sim::BoardConfig& config) { config.faults.noSyncAnswer = true; },
     {},
     1,
     "failed"},
    {"Ctrl+C", {}, [](ChildProcess& cli) { cli.Signal(SIGINT); }, 130, "interrupted"},
    {"SIGTERM", {}, [](ChildProcess& cli) { cli.Signal(SIGTERM); }, 130, "interrupted"},
    {"SIGHUP", {}, [](ChildProcess& cli) { cli.Signal(SIGHUP); }, 130, "interrupted"},
    {"SIGPIPE", {}, [](ChildProcess& cli) { cli.Signal(SIGPIPE); }, 130, "interrupted"},
    {"standard output's reader goes",
     {},
     [](ChildProcess& cli) { cli.CloseReadEnd(ChildProcess::Stream::Out); },
     130,
     "interrupted"},
    {"standard error's reader goes",
     {},
     [](ChildProcess& cli) { cli.CloseReadEnd(ChildProcess::Stream::Err); },
     130,
     "interrupted"},
};

// The next program to open the device finds it as the run did, however the run ended: settings
// of a program before it (distinctive, on a cooked line), not the raw line of the run.
TEST_F(CliRunTest, EveryWayARunEndsGivesTheLineBackAsItWasFound) {
  for (const Ending& ending : kEndings) {
    SCOPED_TRACE(ending.name);
    sim::BoardConfig config;
    if (ending.end) {
      config.faults.statusDelay = sim::StatusDelayFault{{sim::StatusOf::Clear, 0}, 30000};
    }
    if (ending.board) {
      ending.board(config);
    }
    StartBoard(config);
    const std::string device = m_board->DevicePath();
    termios found{};
    ASSERT_TRUE(LineSettingsAt(device, found));
    // The settings are made distinctive so that putting back mere defaults would be noticed. They
    // are read again after being set because a terminal may accept a request without taking all of
    // it, and the comparison at the end needs what it really holds.
    MakeDistinctive(found);
    ASSERT_TRUE(SetLineSettingsAt(device, found));
    ASSERT_TRUE(LineSettingsAt(device, found));
    ASSERT_NE(found.c_lflag & ICANON, 0u) << "the test needs a line that is not raw";
    const std::string log = m_dir.Path() + "run.jsonl";
    // OnlyRecord reads the first line, and a run adds its record to the log, so a file from the
    // ending before would be checked in place of this one.
    std::filesystem::remove(log);

    auto cli = Program({"--log", log});
    if (ending.end) {
      ASSERT_TRUE(cli->ReadUntil(
          [&] { return cli->Err().find("Clearing device flash ...") != std::string::npos; },
          kRunLimit))
          << cli->Err();
      ending.end(*cli);
    }
    EXPECT_EQ(cli->Wait(kRunLimit), ending.status) << cli->Err();

    termios after{};
    ASSERT_TRUE(LineSettingsAt(device, after));
    EXPECT_EQ(LineSettingsText(after), LineSettingsText(found));
    EXPECT_EQ(OnlyRecord(log).value("result", ""), ending.result);
  }
}

// nohup's promise: a run started with SIGHUP ignored outlives the terminal. The board answers
// Clear 1.5 s late (within the run's patience), long after the hang-up.
TEST_F(CliRunTest, AHangUpTheRunWasStartedIgnoringLeavesTheRunAlone) {
  sim::BoardConfig config;
  config.faults.statusDelay = sim::StatusDelayFault{{sim::StatusOf::Clear, 0}, 1500};
  StartBoard(config);
  // The trap has to be set by a shell in between, since ChildProcess starts its child with default
  // actions; an ignored signal stays ignored through exec. As exec also keeps the process id, the
  // SIGHUP below reaches kestrin-cli itself.
  ChildProcess cli({"/bin/sh", "-c", "trap '' HUP; exec \"$0\" \"$@\"", KESTRIN_CLI, "program",
                    KESTRIN_SOURCE_DIR "/examples/blink.out", "--device", m_board->DevicePath(),
                    "--home", Home()},
                   SettingsUnder(m_dir.Path()), "");
  ASSERT_TRUE(cli.ReadUntil(
      [&] { return cli.Err().find("Clearing device flash ...") != std::string::npos; }, kRunLimit))
      << cli.Err();
  cli.Signal(SIGHUP);
  EXPECT_EQ(cli.Wait(kRunLimit), 0) << cli.Err();
  EXPECT_EQ(cli.Out(), kSuccess);
}

}  // namespace
