/*
 * Prepares and times runs of the command line program for the whole-run benchmarks. MakeFolder has
 * to come before any run, because it sets environment variables in this process and SpawnCli hands
 * this process's environment to the child. RunCli starts the clock, spawns the child, lets Reap
 * wait for it and fill in CPU time, exit status and thread count, then stops the clock.
 */
#include "CliRunSupport.h"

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
#include <thread>

#include "sim/CSimBoard.h"

extern char** environ;

namespace cli_bench {

namespace {

int Threads(pid_t pid) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/task";
  DIR* tasks = opendir(folder.c_str());
  if (tasks == nullptr) {
    return 0;
  }
  int count = 0;
  while (const dirent* entry = readdir(tasks)) {
    // Each thread has an entry named by its number; the test on the dot skips "." and "..".
    count += entry->d_name[0] != '.' ? 1 : 0;
  }
  closedir(tasks);
  return count;
}

double Seconds(const rusage& usage) {
  // Seconds and microseconds are summed apart, so no carry is needed: 1.6 s user and 0.7 s system
  // give 1 + 1300000 / 1e6 = 2.3 s.
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Reaps the child; while it runs, counts its threads when asked to. A child that has ended
// stays a zombie, its threads gone, until reaped.
void Reap(pid_t pid, bool countThreads, Figures& figures) {
  int status = 0;
  rusage usage = {};
  if (countThreads) {
    // With WNOHANG wait4 returns 0 while the child still runs, so the call that ends the loop is
    // the one that fills in status and usage. A thread that lives only between two looks is
    // missed, and the sleep can add up to about 5 ms to the wall time.
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
      figures.threads = std::max(figures.threads, Threads(pid));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  } else {
    wait4(pid, &status, 0, &usage);
  }
  figures.cpu = Seconds(usage);
  // A child ended by a signal has no exit code and gets -1.
  figures.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

coffwriter::File UserImage() {
  coffwriter::File file;
  file.entryPoint = 0x0100;
  for (uint16_t s = 0; s < 4; ++s) {
    coffwriter::Section section;
    section.name = ".sect" + std::to_string(s);
    // The sections start at 0x0100, 0x2100, 0x4100 and 0x6100. Each is 0x1000 words long, so a gap
    // of 0x1000 words follows each of the first three.
    section.virtualAddress = section.physicalAddress = 0x2000u * s + 0x0100u;
    for (uint16_t i = 0; i < kSectionWords; ++i) {
      section.words.push_back(static_cast<uint16_t>(s * 7919u + i * 31u));
    }
    file.sections.push_back(section);
  }
  return file;
}

std::string MakeFolder(const coffwriter::File& user) {
  std::string dir = (std::filesystem::temp_directory_path() / "kestrin-bench-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) {
    std::perror("making the benchmark's folder");
    return std::string();
  }
  std::string error;
  if (!sim::WriteAlgosTree(dir + "/home/", error) ||
      !coffwriter::WriteFile(dir + "/user.out", user)) {
    std::fprintf(stderr, "setting up: %s\n", error.c_str());
    std::filesystem::remove_all(dir);
    return std::string();
  }
  // The final 1 overwrites a value inherited from the shell.
  setenv("KESTRIN_MACHINE_CONFIG_DIR", (dir + "/machine").c_str(), 1);
  setenv("KESTRIN_USER_CONFIG_DIR", (dir + "/user").c_str(), 1);
  return dir;
}

pid_t SpawnCli(const std::string& cli, std::vector<std::string> args) {
  args.insert(args.begin(), cli);
  std::vector<char*> argv;
  // The pointers refer to the strings inside args, so args must not change between here and the
  // spawn.
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

Figures RunCli(const std::string& cli, std::vector<std::string> args, bool countThreads) {
  Figures figures;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = SpawnCli(cli, std::move(args));
  if (pid < 0) {
    return figures;
  }
  Reap(pid, countThreads, figures);
  figures.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return figures;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // An even count gives the upper of the two middle values: 1, 2, 3, 4 gives 3. There must be at
  // least one value.
  return values[values.size() / 2];
}

}  // namespace cli_bench
