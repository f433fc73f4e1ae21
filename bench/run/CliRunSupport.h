#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tools/CoffWriter.h"

// What the whole-run benchmarks share: their image, their folder, and timing one kestrin-cli.
namespace cli_bench {

constexpr uint16_t kSectionWords = 4096;

// A 16K-word image: 4 sections of 4096 words.
coffwriter::File UserImage();

// A fresh folder with the Algos tree under home/ and user.out, and the settings of every
// kestrin-cli the benchmark starts pointed inside it; empty (with the reason printed) when it
// cannot be made.
std::string MakeFolder(const coffwriter::File& user);

struct Figures {
  double wall = 0;  // seconds
  double cpu = 0;   // user + system seconds of kestrin-cli
  int threads = 0;  // the most kestrin-cli had at once, when counted
  int status = -1;  // its exit status; -1 when it did not start or did not exit
};

// Starts kestrin-cli with args, its output thrown away; -1 when it could not be started.
pid_t SpawnCli(const std::string& cli, std::vector<std::string> args);

// Runs kestrin-cli with args, its output thrown away. With countThreads, looks at its threads
// every 5 ms while it runs.
Figures RunCli(const std::string& cli, std::vector<std::string> args, bool countThreads);

double Median(std::vector<double> values);

}  // namespace cli_bench
