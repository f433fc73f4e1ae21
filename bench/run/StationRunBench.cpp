// A station's cost per board against a single run: `kestrin-cli station` with one slot, fed
// fresh simulated boards by a plug cycle, against `kestrin-cli program` on one board. Every
// board runs at 38400 baud and takes the same 16K-word image into sectors 0 to 3.
//
// Timed from the boards' side, it reports the median over BOARDS boards of each:
//   - from the board's answer to the sync byte to the kernel's first byte, for both;
//   - a station board's time from being plugged to the host closing its line (its wait for
//     the knock included), against the wall time of a whole `program` process (which also
//     starts, reads the image and opens the port), and the difference: the station's overhead
//     per board. The plug cycle's own times (the board idle before it is pulled, the slot
//     empty) belong to the operator, not the host, and are left out.
//
// Usage: station_run_bench KESTRIN_CLI [BOARDS]
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CliRunSupport.h"
#include "platform/Sha256.h"
#include "sim/CSimBoard.h"

namespace {

using Clock = std::chrono::steady_clock;
using cli_bench::Median;

double Ms(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// A run the board took to its end and whose every byte matched its own images.
bool Whole(const sim::Report& run) {
  return run.reached == sim::Phase::Done && run.streamMismatch.empty() && run.answeredAt &&
         run.kernelStartedAt && run.closedAt;
}

struct Program {
  std::vector<double> answerToKernel, wall;
};

// BOARDS single runs, each on a fresh board; false (with the reason printed) when one failed.
bool MeasurePrograms(const std::string& cli, const std::string& dir, int boards, Program& out) {
  for (int i = 0; i < boards; ++i) {
    sim::CSimBoard board(sim::BoardConfig{});
    std::string error;
    if (!board.Start(error)) {
      std::fprintf(stderr, "board: %s\n", error.c_str());
      return false;
    }
    const cli_bench::Figures f =
        cli_bench::RunCli(cli,
                          {"program", dir + "/user.out", "--device", board.DevicePath(), "--home",
                           dir + "/home/", "--sectors", "0,1,2,3"},
                          false);
    const sim::Report run = board.LastRun();
    if (f.status != 0 || !Whole(run)) {
      std::fprintf(stderr, "a program run failed (status %d): %s\n", f.status,
                   board.Summary().c_str());
      return false;
    }
    out.answerToKernel.push_back(Ms(*run.kernelStartedAt - *run.answeredAt));
    out.wall.push_back(1000.0 * f.wall);
  }
  return true;
}

// What the slot's boards did, gathered on their thread.
struct SlotLog {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Clock::time_point> plugged;
  std::vector<sim::Report> runs;       // the sessions in which a board answered
  std::vector<std::string> summaries;  // the board's own line for each of them
};

bool WriteJob(const std::string& dir, const std::string& slot) {
  std::ofstream job(dir + "/job.json");
  job << "{\"image\": \"user.out\", \"sha256\": \"" << CSha256::OfFile(dir + "/user.out")
      << "\", \"sectors\": [0, 1, 2, 3], \"lock\": \"default-setting\", \"slots\": [\"" << slot
      << "\"], \"record\": \"station.jsonl\"}\n";
  return static_cast<bool>(job);
}

// The station's own word on its boards: how many it recorded, and each failure's message.
int FailedRecords(const std::string& dir) {
  std::ifstream records(dir + "/station.jsonl");
  int failed = 0;
  int all = 0;
  for (std::string line; std::getline(records, line); ++all) {
    const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
    if (record.is_discarded() || record.value("result", "") != "succeeded") {
      ++failed;
      std::fprintf(stderr, "station record %d: %s\n", all + 1,
                   record.is_discarded() ? "not JSON" : record.value("message", "").c_str());
    }
  }
  std::printf("the station recorded %d boards, %d of them failed\n", all, failed);
  return failed;
}

bool RunStation(const std::string& cli, const std::string& dir, int boards, SlotLog& log) {
  const std::string slot = dir + "/slot";
  if (!WriteJob(dir, slot) || cli_bench::RunCli(cli, {"home", dir + "/home/"}, false).status != 0) {
    std::fprintf(stderr, "setting up the station failed\n");
    return false;
  }
  sim::BoardConfig config;
  config.linkPath = slot;
  config.plugCycle = sim::PlugCycle{200, 200};
  sim::CSimBoard* board = nullptr;
  config.onSlot = [&log](const sim::SlotChange& change) {
    if (change.kind == sim::SlotChange::Kind::Plugged) {
      std::lock_guard<std::mutex> lock(log.mutex);
      log.plugged.push_back(Clock::now());
    }
  };
  config.onRunEnd = [&log, &board](const std::string& summary) {
    sim::Report run = board->LastRun();
    if (run.answeredAt) {
      std::lock_guard<std::mutex> lock(log.mutex);
      log.runs.push_back(std::move(run));
      log.summaries.push_back(summary);
      log.changed.notify_all();
    }
  };
  sim::CSimBoard slotBoard(config);
  board = &slotBoard;
  std::string error;
  log.plugged.push_back(Clock::now());
  if (!slotBoard.Start(error)) {
    std::fprintf(stderr, "board: %s\n", error.c_str());
    return false;
  }
  const pid_t station = cli_bench::SpawnCli(cli, {"station", dir + "/job.json"});
  bool done = false;
  {
    std::unique_lock<std::mutex> lock(log.mutex);
    done = log.changed.wait_for(lock, std::chrono::seconds(60) * boards,
                                [&] { return static_cast<int>(log.runs.size()) >= boards; });
  }
  int status = -1;
  if (station > 0) {
    kill(station, SIGTERM);  // SIGINT stays ignored in a job a script put in the background
    waitpid(station, &status, 0);
  }
  slotBoard.Stop();
  if (!done || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the station did not take %d boards and end cleanly\n", boards);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: station_run_bench KESTRIN_CLI [BOARDS]\n");
    return 2;
  }
  const int boards = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::string dir = cli_bench::MakeFolder(cli_bench::UserImage());
  if (dir.empty()) {
    return 1;
  }
  Program program;
  SlotLog log;
  if (!MeasurePrograms(argv[1], dir, boards, program) || !RunStation(argv[1], dir, boards, log)) {
    return 1;
  }
  std::vector<double> answerToKernel, plugToClosed, plugToAnswer;
  for (int i = 0; i < boards; ++i) {
    const sim::Report& run = log.runs[i];
    if (!Whole(run)) {
      std::fprintf(stderr, "station board %d: the run did not end whole: %s\n", i + 1,
                   log.summaries[i].c_str());
      return 1;
    }
    answerToKernel.push_back(Ms(*run.kernelStartedAt - *run.answeredAt));
    plugToClosed.push_back(Ms(*run.closedAt - log.plugged[i]));
    plugToAnswer.push_back(Ms(*run.answeredAt - log.plugged[i]));
  }
  std::printf("image: 4 sections x %u words at 38400 baud; %d boards each; medians\n\n",
              cli_bench::kSectionWords, boards);
  std::printf("| | answer to kernel's first byte | per board | of which before the answer |\n");
  std::printf("|---|---|---|---|\n");
  std::printf("| program (process wall) | %.1f ms | %.0f ms | |\n", Median(program.answerToKernel),
              Median(program.wall));
  std::printf("| station (plugged to line closed) | %.1f ms | %.0f ms | %.0f ms |\n",
              Median(answerToKernel), Median(plugToClosed), Median(plugToAnswer));
  std::printf("\nstation overhead per board: %+.0f ms (%.3f of a program run)\n",
              Median(plugToClosed) - Median(program.wall),
              Median(plugToClosed) / Median(program.wall));
  const int failed = FailedRecords(dir);
  std::filesystem::remove_all(dir);
  return failed == 0 ? 0 : 1;
}
