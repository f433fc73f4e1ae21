// The port's worker on a pseudo-terminal: CPU it spends while the line is idle, as a share of
// wall time (a worker that sleeps in poll gives ~0), and CPU per byte of an echoed burst, as a
// share of one byte's time on the line at 38400 baud 8N1 (the budget the target allows).

#include <dirent.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/IPrompts.h"
#include "serial/CFileDescriptor.h"
#include "serial/CPosixTtyLine.h"
#include "serial/CSerialCommPort.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kByteSecondsAt38400 = 10.0 / 38400.0;  // start, 8 data, stop bits
constexpr auto kIdleWindow = std::chrono::seconds(2);
// MeasureBurst never takes bytes out of the port, so the burst is no larger than the ring that has
// to hold its echo.
constexpr uint32_t kBurst = CSerialCommPort::kRingCapacity;

// Messages go to stderr because main prints nothing of its own when OpenPort fails.
class PrintingPrompts : public IPrompts {
 public:
  void Message(const std::string& text, MessageKind, const std::string& detail) override {
    std::fprintf(stderr, "message: %s (%s)\n", text.c_str(), detail.c_str());
  }
  std::optional<PassWordAnswer> AskSectorsAndPasswords(const PassWordRequest&) override {
    return std::nullopt;
  }
};

// The thread ids of this process. main takes the set before and after opening the port, and the
// difference is the worker.
std::set<int> Threads() {
  std::set<int> ids;
  if (DIR* dir = ::opendir("/proc/self/task")) {
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] != '.') {
        ids.insert(std::stoi(entry->d_name));
      }
    }
    ::closedir(dir);
  }
  return ids;
}

// Nanoseconds the thread has run on a CPU, from the scheduler's own account.
double ThreadCpuSeconds(int tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/schedstat");
  unsigned long long ns = 0;
  // Only the first number in the file is read. If the file cannot be opened ns stays 0, so the
  // thread must still be alive at the second of two readings.
  stat >> ns;
  return static_cast<double>(ns) * 1e-9;
}

double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Plays the target on the master side and sends back what it reads. It gives up after 5 s of
// silence, an error or a short write, and the caller then finds the count too low.
void Echo(int fd, std::size_t count) {
  std::vector<uint8_t> buffer(4096);
  std::size_t done = 0;
  while (done < count) {
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, 5000) != 1) {
      return;
    }
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n <= 0 || ::write(fd, buffer.data(), static_cast<std::size_t>(n)) != n) {
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

void MeasureIdle(int worker) {
  const double workerBefore = ThreadCpuSeconds(worker);
  const double processBefore = ProcessCpuSeconds();
  const Clock::time_point start = Clock::now();
  std::this_thread::sleep_for(kIdleWindow);
  // The wall time is measured because sleep_for may sleep longer than asked.
  const double wall = Seconds(Clock::now() - start);
  std::printf("idle line, %.1f s: worker CPU / wall time  = %.6f\n", wall,
              (ThreadCpuSeconds(worker) - workerBefore) / wall);
  std::printf("idle line, %.1f s: process CPU / wall time = %.6f\n", wall,
              (ProcessCpuSeconds() - processBefore) / wall);
}

bool MeasureBurst(CSerialCommPort& port, int master, int worker) {
  // The echo runs on its own thread, so its CPU time stays out of the worker's figure.
  std::thread target(Echo, master, kBurst);
  const double workerBefore = ThreadCpuSeconds(worker);
  const Clock::time_point start = Clock::now();
  for (uint32_t i = 0; i < kBurst; ++i) {
    // The cast keeps the low 8 bits, so i = 2 gives 262 - 256 = 6. As 131 is odd, all 256 byte
    // values appear before the pattern repeats.
    const auto byte = static_cast<uint8_t>(i * 131);
    port.SendBytes(&byte, 1);
  }
  // The 10 s run from the first send, so a lost byte ends the wait instead of hanging the
  // benchmark.
  while (port.ReceivedCount() < kBurst && Clock::now() - start < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const double wall = Seconds(Clock::now() - start);
  // The join comes before the early return below, since destroying a thread that is still joinable
  // ends the program.
  target.join();
  if (port.ReceivedCount() != kBurst) {
    std::fprintf(stderr, "the echo came back incomplete: %u of %u bytes\n", port.ReceivedCount(),
                 kBurst);
    return false;
  }
  const double perByte = (ThreadCpuSeconds(worker) - workerBefore) / kBurst;
  std::printf("echoed burst of %u bytes in %.3f s: worker CPU per byte = %.3f us\n", kBurst, wall,
              perByte * 1e6);
  std::printf("worker CPU per byte / byte time at 38400 baud = %.6f\n",
              perByte / kByteSecondsAt38400);
  return true;
}

}  // namespace

int main() {
  int master = -1;
  int slave = -1;
  char name[256] = {};
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    std::perror("openpty");
    return 1;
  }
  const CFileDescriptor masterFd(master);
  // This slave end stays open beside the one the port opens by name. On Linux, reads on the master
  // fail once the last slave end is closed.
  const CFileDescriptor slaveFd(slave);
  const std::string path = name;

  PrintingPrompts prompts;
  // The opener ignores the port number and gives the pseudo-terminal's path. It holds path by
  // reference, so path is declared before port and outlives it.
  CSerialCommPort port(prompts, CPosixTtyLine::OpenerFor([&](int) { return path; }));
  port.SetParams(1, 38400, 0, 8, 1);
  const std::set<int> before = Threads();
  if (port.OpenPort() != 1) {
    return 1;
  }
  std::set<int> after = Threads();
  for (int id : before) {
    after.erase(id);
  }
  // The worker is known only as the one new thread, so with none or several there is nothing
  // definite to measure.
  if (after.size() != 1) {
    std::fprintf(stderr, "could not tell the worker thread apart\n");
    return 1;
  }
  const int worker = *after.begin();

  // The idle window comes first, before the burst puts any traffic on the line.
  MeasureIdle(worker);
  const bool ok = MeasureBurst(port, master, worker);
  // The port is closed only after both measurements, because a thread's entry under /proc goes
  // away when it ends.
  port.ClosePort();
  return ok ? 0 : 1;
}
