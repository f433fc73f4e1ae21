// kestrin-sim: the simulated boards as a program.
#include <signal.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "KestrinVersion.h"
#include "sim/CBoardGroup.h"
#include "sim/CSimOptions.h"

namespace {

constexpr int kVerifyFailed = 3;
constexpr long kSignalWaitNs = 200 * 1000 * 1000;  // how soon a hang-up ends the program

// The flush matters when stdout is a pipe or a file: it is then fully buffered, and a program
// waiting for the device path would not see it.
void Say(std::FILE* stream, const std::string& line) {
  std::fputs((line + "\n").c_str(), stream);
  std::fflush(stream);
}

// The board threads inherit the blocked set, so the signals reach only sigtimedwait below.
sigset_t BlockedSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR1);
  // A blocked signal stays pending until sigtimedwait takes it. The mask has to be set before any
  // thread is started, as a thread copies the mask of its creator.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

// Until a signal ends the program, or every board has hung up.
void Serve(const sim::CBoardGroup& boards, const sigset_t& signals) {
  const timespec wait{0, kSignalWaitNs};
  while (!boards.AllHungUp()) {
    // On a timeout this returns -1, which matches neither branch, so the loop goes back to ask
    // whether all boards have hung up. That happens at least every 200 ms while no signal comes.
    int signal = sigtimedwait(&signals, nullptr, &wait);
    if (signal == SIGUSR1) {
      boards.WriteFlashFiles();
    } else if (signal == SIGINT || signal == SIGTERM) {
      return;
    }
  }
}

// Gives the exit status: 1 when the boards do not start, kVerifyFailed when Finish reports false,
// else 0. Device paths go to stdout and problems to stderr, so a script can read the paths alone.
int RunBoards(const sim::CSimOptions& options, const sigset_t& signals) {
  sim::CBoardGroup boards(
      options, [](const std::string& line) { Say(stdout, line); },
      [](const std::string& line) { Say(stderr, "kestrin-sim: " + line); });
  std::string error;
  if (!boards.Start(error)) {
    Say(stderr, "kestrin-sim: " + error);
    return 1;
  }
  for (const std::string& path : boards.DevicePaths()) {
    Say(stdout, path);
  }
  Serve(boards, signals);
  return boards.Finish() ? 0 : kVerifyFailed;
}

}  // namespace

// Signals are blocked first, before any board can start a thread. Bad options end with 2; help and
// version end the program before any file is written.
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
    // Writing the algorithm tree is a complete job by itself; boards start afterwards only when
    // the options ask for that too.
    if (!options.RunAfterAlgos()) {
      return 0;
    }
  }
  return RunBoards(options, signals);
}
