// The simulated board's line and CPU figures, measured on the kestrin-sim program itself:
//  - pacing: 10000 bytes sent by the board at 38400 baud against their line time (2.604 s);
//  - idle: CPU used by a board that waits for a host for 2 s, as a share of one core;
//  - paced run: CPU share while the board paces those 10000 bytes;
//  - the same blocks through a 16 ms adapter (--latency 16): what its bursts cost a host that
//    waits for each echo, status and flag answer, and the board's CPU share then.
// Run by hand: sim_pacing_bench. Every figure is printed with the ratio it is judged by.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/CScriptHost.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kByteSeconds = 10.0 / 38400.0;  // 8N1 at 38400 baud
constexpr int kIdleSeconds = 2;
// 26 blocks whose echoes, statuses and flag answers make exactly 10000 bytes from the board:
// a block of n words costs 2n + 4 echo bytes, 1 status byte and 2 flag bytes.
const std::vector<int> kBlockWords = [] {
  std::vector<int> words(24, 200);
  words.push_back(55);
  words.push_back(54);
  return words;
}();

struct Child {
  pid_t pid = -1;
  std::string device;
};

Child StartSim(const std::string& home, const std::vector<std::string>& more = {}) {
  int out[2];
  if (::pipe(out) != 0) {
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> args = {KESTRIN_SIM_PATH, "--write-algos", home, "--run"};
  args.insert(args.end(), more.begin(), more.end());
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  Child child;
  ::posix_spawn(&child.pid, KESTRIN_SIM_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  char c = 0;
  pollfd ready{out[0], POLLIN, 0};
  while (::poll(&ready, 1, 5000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') {
    child.device += c;
  }
  // The summary lines that follow are not read; the pipe's buffer holds them.
  return child;
}

void StopSim(const Child& child) {
  ::kill(child.pid, SIGTERM);
  ::waitpid(child.pid, nullptr, 0);
}

// CPU time of every thread of a process, in seconds, from the scheduler's own accounting.
double CpuSeconds(pid_t pid) {
  std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  double total = 0;
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::ifstream stat(task.path() / "schedstat");
    unsigned long long ns = 0;
    stat >> ns;
    total += static_cast<double>(ns) / 1e9;
  }
  return total;
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

bool Fail(const sim::CScriptHost& host) {
  std::fprintf(stderr, "sim_pacing_bench: %s\n", host.Error().c_str());
  return false;
}

bool ToBlocks(sim::CScriptHost& host, const std::string& home) {
  sim::CScriptHost::Program kernel, clear, erase, program;
  std::string error;
  if (!sim::CScriptHost::LoadProgram(home + "Algos/VX7G/Kernel/Kernel.out", kernel, error) ||
      !sim::CScriptHost::LoadProgram(home + "Algos/VX7G/Clear/Clear.out", clear, error) ||
      !sim::CScriptHost::LoadProgram(home + "Algos/VX7G/Erase/Erase.out", erase, error) ||
      !sim::CScriptHost::LoadProgram(home + "Algos/VX7G/Program/Program.out", program, error)) {
    std::fprintf(stderr, "sim_pacing_bench: %s\n", error.c_str());
    return false;
  }
  uint16_t din = 0;
  uint8_t status = 0;
  bool ok = host.Sync() && host.SendEchoed(sim::CScriptHost::KernelStream(kernel)) &&
            host.ReadPacket(din) && host.SendEchoed(sim::CScriptHost::Words({0x000F})) &&
            host.SendEchoed(sim::CScriptHost::AlgorithmStream(clear)) && host.ReadStatus(status) &&
            host.SendEchoed(sim::CScriptHost::AlgorithmStream(erase)) && host.ReadStatus(status) &&
            host.SendEchoed(sim::CScriptHost::AlgorithmStream(program));
  return ok || Fail(host);
}

// Sends the blocks; the bytes the board sent for them, or 0.
size_t SendBlocks(sim::CScriptHost& host) {
  size_t bytes = 0;
  uint32_t address = 0;
  for (size_t b = 0; b < kBlockWords.size(); ++b) {
    std::vector<uint16_t> words(static_cast<size_t>(kBlockWords[b]), 0x1234);
    uint8_t status = 0xFF;
    if (!host.SendEchoed(sim::CScriptHost::Block(static_cast<uint16_t>(address), words)) ||
        !host.ReadStatus(status) || status != 0 ||
        !host.SendFlag(b + 1 == kBlockWords.size() ? 1 : 0)) {
      Fail(host);
      return 0;
    }
    bytes += 2 * words.size() + 4 + 1 + 2;
    address += static_cast<uint32_t>(words.size());
  }
  return bytes;
}

void Idle(const std::string& home) {
  Child child = StartSim(home);
  double cpu0 = CpuSeconds(child.pid);
  Clock::time_point start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
  double cpu = CpuSeconds(child.pid) - cpu0;
  double wall = Seconds(Clock::now() - start);
  StopSim(child);
  std::printf("idle board: %.6f s CPU in %.3f s, share of a core %.6f (ideal 0)\n", cpu, wall,
              cpu / wall);
}

// latencyMs 0: the line alone, judged against its line time.
bool Paced(const std::string& home, int latencyMs) {
  Child child = StartSim(home, {"--latency", std::to_string(latencyMs)});
  sim::CScriptHost host;
  if (child.device.empty() || !host.Open(child.device) || !ToBlocks(host, home)) {
    StopSim(child);
    return Fail(host);
  }
  double cpu0 = CpuSeconds(child.pid);
  Clock::time_point start = Clock::now();
  size_t bytes = SendBlocks(host);
  double wall = Seconds(Clock::now() - start);
  double cpu = CpuSeconds(child.pid) - cpu0;
  host.Close();
  StopSim(child);
  if (bytes == 0) {
    return false;
  }
  double line = static_cast<double>(bytes) * kByteSeconds;
  if (latencyMs == 0) {
    std::printf(
        "pacing: %zu bytes in %.4f s, line time %.4f s, ratio %.4f (ideal 1, within 0.02)\n", bytes,
        wall, line, wall / line);
    std::printf("paced run: %.4f s CPU in %.4f s, share of a core %.4f (limit 0.05)\n", cpu, wall,
                cpu / wall);
    return true;
  }
  std::printf(
      "through a %d ms adapter: %zu bytes in %.4f s, line time %.4f s, ratio %.4f "
      "(a whole period for each echo, status and flag: %.4f)\n",
      latencyMs, bytes, wall, line, wall / line,
      1 + 3.0 * static_cast<double>(kBlockWords.size()) * latencyMs / 1000 / line);
  std::printf("adapter run: %.4f s CPU in %.4f s, share of a core %.4f (limit 0.05)\n", cpu, wall,
              cpu / wall);
  return true;
}

}  // namespace

int main() {
  std::string home = (std::filesystem::temp_directory_path() / "kestrin-sim-bench-XXXXXX").string();
  if (::mkdtemp(home.data()) == nullptr) {
    std::perror("sim_pacing_bench");
    return 1;
  }
  home += "/";
  Idle(home);
  bool ok = Paced(home, 0) && Paced(home, 16);
  std::filesystem::remove_all(home);
  return ok ? 0 : 1;
}
