// The speed of a whole programming run against the line's own limit, in both step modes.
//
// Programs a 16K-word image in four sections into the simulated board at 38400 baud (flash
// operations are instant on the board) with the real kestrin-cli, once stepped on events and
// once on the fixed 10 ms tick (--fixed-tick), behind adapters of 0, 4 and 16 ms latency, the
// runs of one latency interleaved so that both modes see the same machine. It reports, per
// mode and latency, the median of:
//   - the wall time of the run,
//   - its ratio to the line-rate limit: the bytes the host sent, divided by 3840 bytes a second
//     (38400 baud, 10 bits a byte); the echo travels the other way at the same time,
//   - the host's CPU time (user + system of kestrin-cli) over its wall time.
//
// Usage: program_run_bench KESTRIN_CLI [RUNS]
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "CliRunSupport.h"
#include "sim/CScriptHost.h"
#include "sim/CSimBoard.h"
#include "tools/CoffWriter.h"

namespace {

using cli_bench::Median;

constexpr double kLineBytesPerSecond = 38400.0 / 10.0;
constexpr int kBlockWords = 200;

// Every byte the host puts on the line in a run of this image on the 0x0510 row.
std::size_t HostBytes(const std::string& home, const coffwriter::File& user) {
  std::size_t bytes = 1 + 2;  // the one sync byte the board answers; the sector command
  sim::CScriptHost::Program program;
  std::string error;
  sim::CScriptHost::LoadProgram(home + "Algos/VX7G/Kernel/Kernel.out", program, error);
  bytes += sim::CScriptHost::KernelStream(program).size();
  for (const char* name : {"Clear", "Erase", "Program"}) {
    const std::string path = home + "Algos/VX7G/" + name + "/" + name + ".out";
    sim::CScriptHost::LoadProgram(path, program, error);
    bytes += sim::CScriptHost::AlgorithmStream(program).size();
  }
  for (const coffwriter::Section& section : user.sections) {
    const std::size_t words = section.words.size();
    const std::size_t blocks = (words + kBlockWords - 1) / kBlockWords;
    bytes += blocks * (4 + 2) + 2 * words;  // header words and flag word per block, data
  }
  return bytes;
}

struct Series {
  std::vector<double> walls, ratios, shares;
};

// One run against a fresh board; false (with the reason printed) when it did not succeed.
bool MeasureRun(const std::string& cli, const std::string& dir, const std::string& home,
                int latencyMs, bool fixedTick, double limit, Series& series) {
  sim::BoardConfig config;  // 0x0510 at 38400 baud, instant flash
  config.latencyMs = latencyMs;
  // kestrin-cli on the pseudo-terminal cannot see the simulated adapter (the system shows a real
  // one's timer) and knocks every 30 ms, which leaves an answer behind the 16 ms timer less room
  // than a busy machine may take; the lenient boot loader drops a knock that crosses it, and the
  // rest of the run is what is measured.
  config.bootLoader = sim::BootLoader::Lenient;
  sim::CSimBoard board(config);
  std::string error;
  if (!board.Start(error)) {
    std::fprintf(stderr, "board: %s\n", error.c_str());
    return false;
  }
  std::vector<std::string> args = {"program",          dir + "/user.out", "--device",
                                   board.DevicePath(), "--home",          home};
  if (fixedTick) {
    args.push_back("--fixed-tick");
  }
  const cli_bench::Figures f = cli_bench::RunCli(cli, args, false);
  if (f.status != 0) {
    std::fprintf(stderr, "%s run at %d ms failed with status %d: %s\n",
                 fixedTick ? "fixed-tick" : "event", latencyMs, f.status, board.Summary().c_str());
    return false;
  }
  series.walls.push_back(f.wall);
  series.ratios.push_back(f.wall / limit);
  series.shares.push_back(f.cpu / f.wall);
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: program_run_bench KESTRIN_CLI [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const coffwriter::File user = cli_bench::UserImage();
  const std::string dir = cli_bench::MakeFolder(user);
  if (dir.empty()) {
    return 1;
  }
  const std::string home = dir + "/home/";
  const double limit = static_cast<double>(HostBytes(home, user)) / kLineBytesPerSecond;
  std::printf("image: 4 sections x %u words; host bytes on the line: %zu\n",
              cli_bench::kSectionWords, HostBytes(home, user));
  std::printf("line-rate limit: %.3f s (bytes / 3840 per second); %d runs each\n\n", limit, runs);
  std::printf("| latency | mode | wall | wall / line limit | host CPU / wall |\n");
  std::printf("|---|---|---|---|---|\n");
  for (const int latency : {0, 4, 16}) {
    Series event, fixed;
    for (int run = 0; run < runs; ++run) {
      if (!MeasureRun(argv[1], dir, home, latency, false, limit, event) ||
          !MeasureRun(argv[1], dir, home, latency, true, limit, fixed)) {
        return 1;
      }
    }
    for (const auto& [name, series] :
         {std::pair{"event", &event}, std::pair{"fixed tick", &fixed}}) {
      std::printf("| %d ms | %s | %.3f s | %.3f | %.2f %% |\n", latency, name,
                  Median(series->walls), Median(series->ratios), 100.0 * Median(series->shares));
    }
    std::fflush(stdout);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
