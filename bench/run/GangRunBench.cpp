// Several boards at once against one: the wall time and host CPU of a kestrin-cli run of 1, 2,
// 4 and 8 boards.
//
// Each board is a simulated board in this process at 38400 baud (instant flash operations, no
// adapter latency), all receiving the same 16K-word image in four sections of 4096 words, which
// the real kestrin-cli programs with one --device per board. Per number of boards it reports
// the median of:
//   - the wall time of the run, and its ratio to the median of one board's,
//   - the host's CPU time (user + system of kestrin-cli) per board, and its ratio to one
//     board's,
//   - the most threads kestrin-cli had at once (/proc/PID/task), looked at every 5 ms.
// The runs of every size are interleaved, so that each size sees the same machine.
//
// Usage: gang_run_bench KESTRIN_CLI [RUNS]
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CliRunSupport.h"
#include "sim/CSimBoard.h"

namespace {

using cli_bench::Median;

constexpr int kBoardCounts[] = {1, 2, 4, 8};

struct Series {
  std::vector<double> walls, cpuPerBoard;
  int threads = 0;
};

// One run of count fresh boards; false (with the reason printed) when it did not succeed.
bool MeasureRun(const std::string& cli, const std::string& dir, const std::string& home, int count,
                Series& series) {
  std::vector<std::unique_ptr<sim::CSimBoard>> boards;
  std::vector<std::string> args = {"program", dir + "/user.out", "--home", home};
  for (int board = 0; board < count; ++board) {
    boards.push_back(std::make_unique<sim::CSimBoard>(sim::BoardConfig{}));  // 0x0510, 38400
    std::string error;
    if (!boards.back()->Start(error)) {
      std::fprintf(stderr, "board: %s\n", error.c_str());
      return false;
    }
    args.insert(args.end(), {"--device", boards.back()->DevicePath()});
  }
  const cli_bench::Figures f = cli_bench::RunCli(cli, args, true);
  if (f.status != 0) {
    std::fprintf(stderr, "a run of %d boards failed with status %d\n", count, f.status);
    for (const auto& board : boards) {
      std::fprintf(stderr, "  %s\n", board->Summary().c_str());
    }
    return false;
  }
  series.walls.push_back(f.wall);
  series.cpuPerBoard.push_back(f.cpu / count);
  series.threads = std::max(series.threads, f.threads);
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gang_run_bench KESTRIN_CLI [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::string dir = cli_bench::MakeFolder(cli_bench::UserImage());
  if (dir.empty()) {
    return 1;
  }
  const std::string home = dir + "/home/";
  std::printf("image: 4 sections x %u words at 38400 baud; %d runs of each size, interleaved\n\n",
              cli_bench::kSectionWords, runs);
  std::map<int, Series> series;
  for (int run = 0; run < runs; ++run) {
    for (const int count : kBoardCounts) {
      if (!MeasureRun(argv[1], dir, home, count, series[count])) {
        return 1;
      }
    }
  }
  const double oneWall = Median(series[1].walls);
  const double oneCpu = Median(series[1].cpuPerBoard);
  std::printf(
      "| boards | wall | wall / one board's | host CPU per board | that / one board's "
      "| threads of kestrin-cli |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const int count : kBoardCounts) {
    const Series& s = series[count];
    std::printf("| %d | %.3f s | %.3f | %.1f ms | %.2f | %d |\n", count, Median(s.walls),
                Median(s.walls) / oneWall, 1000.0 * Median(s.cpuPerBoard),
                Median(s.cpuPerBoard) / oneCpu, s.threads);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
