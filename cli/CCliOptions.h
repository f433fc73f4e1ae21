#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

// What the command line asked for. Parsing only: nothing here opens a port or a file.
struct CliOptions {
  enum class Command { Program, Ports, Home, Job, Station, Help, Version };
  Command command = Command::Help;
  std::optional<Command> helpFor;  // COMMAND --help: that command's help, nothing else done

  // The line one board is on: --device PATH, or --port N (1..4) through the COM mapping.
  struct Line {
    std::string device;
    int port = 0;
  };

  // program
  std::string file;
  std::vector<Line> lines;  // as given; more than one programs that many boards at once
  std::string home;         // --home DIR instead of the "Install Path" setting
  std::array<int, 4> sectors{1, 1, 1, 1};
  std::string passwordsFile;  // --passwords FILE, "-" for standard input
  bool samePassword = false;
  bool skipPassword = false;
  bool cancelAtDialog = false;
  bool dryRun = false;     // --dry-run: identify and plan each board, write nothing
  std::string trace;       // --trace FILE (one board only)
  std::string log;         // --log FILE: the run record, appended
  bool fixedTick = false;  // --fixed-tick: step every 10 ms instead of on port events

  // ports
  int mapPort = 0;  // --map N PATH
  std::string mapPath;

  // home [DIR]: empty shows the home directory in use
  std::string homeDir;

  // job check JOB, station JOB
  std::string jobFile;
};

class CCliOptions {
 public:
  // false with a one-line reason for bad usage.
  static bool Parse(int argc, const char* const argv[], CliOptions& options, std::string& error);

  static std::string Usage();
  static std::string CommandUsage(CliOptions::Command command);
};
