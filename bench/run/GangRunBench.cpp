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
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "target/CSimBoard.h"
#include "tools/CoffWriter.h"

extern char** environ;

namespace {

constexpr uint16_t kSectionWords = 4096;
constexpr int kBoardCounts[] = {1, 2, 4, 8};

struct Figures {
  double wall = 0;
  double cpu = 0;
  int threads = 0;
  int status = -1;
};

// The image of the single-board benchmark (program_run_bench): 4 sections of 4096 words.
coffwriter::File UserImage() {
  coffwriter::File file;
  file.entryPoint = 0x0100;
  for (uint16_t s = 0; s < 4; ++s) {
    coffwriter::Section section;
    section.name = ".sect" + std::to_string(s);
    section.virtualAddress = section.physicalAddress = 0x2000u * s + 0x0100u;
    for (uint16_t i = 0; i < kSectionWords; ++i) {
      section.words.push_back(static_cast<uint16_t>(s * 7919u + i * 31u));
    }
    file.sections.push_back(section);
  }
  return file;
}

int Threads(pid_t pid) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/task";
  DIR* tasks = opendir(folder.c_str());
  if (tasks == nullptr) {
    return 0;
  }
  int count = 0;
  while (const dirent* entry = readdir(tasks)) {
    count += entry->d_name[0] != '.' ? 1 : 0;
  }
  closedir(tasks);
  return count;
}

Figures RunCli(const std::string& cli, std::vector<std::string> args) {
  args.insert(args.begin(), cli);
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  Figures figures;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    return figures;
  }
  int status = 0;
  rusage usage = {};
  // Looks at the threads until the child has ended; it stays a zombie, threads gone, until
  // reaped.
  while (wait4(pid, &status, WNOHANG, &usage) == 0) {
    figures.threads = std::max(figures.threads, Threads(pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  figures.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  figures.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  figures.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return figures;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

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
  const Figures f = RunCli(cli, args);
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
  std::string dir = (std::filesystem::temp_directory_path() / "kestrin-bench-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) {
    return 1;
  }
  const std::string home = dir + "/home/";
  std::string error;
  if (!sim::WriteAlgosTree(home, error) || !coffwriter::WriteFile(dir + "/user.out", UserImage())) {
    std::fprintf(stderr, "setting up: %s\n", error.c_str());
    return 1;
  }
  setenv("KESTRIN_MACHINE_CONFIG_DIR", (dir + "/machine").c_str(), 1);
  setenv("KESTRIN_USER_CONFIG_DIR", (dir + "/user").c_str(), 1);
  std::printf("image: 4 sections x %u words at 38400 baud; %d runs of each size, interleaved\n\n",
              kSectionWords, runs);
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
