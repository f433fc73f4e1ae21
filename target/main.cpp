// kestrin-sim: the simulated board as a program.
#include <signal.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "KestrinVersion.h"
#include "target/CSimBoard.h"
#include "target/CSimOptions.h"
#include "target/FlashVerify.h"

namespace {

constexpr int kVerifyFailed = 3;
constexpr long kSignalWaitNs = 200 * 1000 * 1000;  // how soon a hang-up ends the program

void Say(std::FILE* stream, const std::string& line) {
  std::fputs((line + "\n").c_str(), stream);
  std::fflush(stream);
}

// A failure is only reported, never returned, so it leaves the exit status alone and a running
// board goes on.
void WriteFlash(const sim::CSimBoard& board, const std::string& path) {
  std::string error;
  if (path.empty()) {
    Say(stderr, "kestrin-sim: no --flash-out file to write the flash to");
  } else if (!board.WriteFlashFile(path, error)) {
    Say(stderr, "kestrin-sim: " + error);
  }
}

// 0 when nothing was to be verified or the flash holds the file, else kVerifyFailed.
int Verify(const sim::CSimBoard& board, const std::string& path) {
  // An empty path means no comparison was asked for, which counts as success and prints nothing.
  if (path.empty()) {
    return 0;
  }
  std::string line;
  bool holds = sim::VerifyFlash(board, path, line);
  Say(stdout, line);
  return holds ? 0 : kVerifyFailed;
}

// The board thread inherits the blocked set, so the signals reach only sigtimedwait below.
sigset_t BlockedSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR1);
  // This has to come before the board starts its thread, because a thread takes over the signal
  // mask of the one that creates it.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

// Returns on SIGINT, SIGTERM or a hang-up of the board. SIGUSR1 writes the flash and keeps
// serving; without a flash-out path it gets a complaint on stderr instead.
void Serve(sim::CSimBoard& board, const sigset_t& signals, const std::string& flashOut) {
  const timespec wait{0, kSignalWaitNs};
  while (!board.HungUp()) {
    // The wait is bounded because a hang-up sends no signal here: after 200 ms without one the
    // call returns -1 and the loop condition looks at the board again.
    int signal = sigtimedwait(&signals, nullptr, &wait);
    if (signal == SIGUSR1) {
      WriteFlash(board, flashOut);
    } else if (signal == SIGINT || signal == SIGTERM) {
      return;
    }
  }
}

int RunBoard(const sim::CSimOptions& options, const sigset_t& signals) {
  // A copy, since the callbacks are added to it. It is declared before the board and so is
  // destroyed after it.
  sim::BoardConfig config = options.Board();
  config.onRunEnd = [](const std::string& line) { Say(stdout, line); };
  config.onProblem = [](const std::string& line) { Say(stderr, "kestrin-sim: " + line); };
  sim::CSimBoard board(config);
  std::string error;
  if (!board.Start(error)) {
    Say(stderr, "kestrin-sim: " + error);
    return 1;
  }
  Say(stdout, board.DevicePath());
  Serve(board, signals, options.FlashOut());
  // The board is stopped before its last report, summary and flash are used, so that they describe
  // the end of the session.
  board.Stop();
  sim::Report last = board.LastRun();
  // Covers a last run that neither the host's close nor a hang-up ended, such as one cut short by
  // SIGINT. A run number of 0 prints no summary.
  if (last.run > 0 && !last.hostClosed && !last.hungUp) {
    Say(stdout, board.Summary());
  }
  // The path is tested here because WriteFlash complains about an empty one, which is right for
  // SIGUSR1 but not for a normal exit.
  if (!options.FlashOut().empty()) {
    WriteFlash(board, options.FlashOut());
  }
  return Verify(board, options.VerifyPath());
}

}  // namespace

// Exit statuses are 2 for bad options, 1 when the algorithm tree cannot be written or the board
// does not start, 3 for a failed comparison, and 0 otherwise.
int main(int argc, char** argv) {
  sigset_t signals = BlockedSignals();
  sim::CSimOptions options;
  std::string error;
  if (!options.Parse(std::vector<std::string>(argv + 1, argv + argc), error)) {
    Say(stderr, "kestrin-sim: " + error + "\n(kestrin-sim --help lists the options)");
    return 2;
  }
  if (options.Help()) {
    std::fputs(sim::CSimOptions::Usage().c_str(), stdout);
    return 0;
  }
  if (options.Version()) {
    Say(stdout, std::string("kestrin-sim ") + kestrin::kVersion);
    return 0;
  }
  if (!options.AlgosDir().empty()) {
    if (!sim::WriteAlgosTree(options.AlgosDir(), error)) {
      Say(stderr, "kestrin-sim: " + error);
      return 1;
    }
    // Without the request to run as well, writing the algorithm tree is all the program does.
    if (!options.RunAfterAlgos()) {
      return 0;
    }
  }
  return RunBoard(options, signals);
}
