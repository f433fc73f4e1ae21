#include "cli/CCliOptions.h"

#include <charconv>

#include <string_view>
#include <vector>
#include "serial/CComPortMap.h"
#include "serial/ComPorts.h"

namespace {

bool ParseInt(std::string_view text, int& value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// "0,2" -> sectors 0 and 2 ticked, the others clear. At least one: a run with none clears and
// erases nothing and then fails at its first block.
bool ParseSectors(std::string_view list, std::array<int, 4>& sectors) {
  sectors = {0, 0, 0, 0};
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    int sector = -1;
    if (!ParseInt(list.substr(0, comma), sector) || sector < 0 || sector > 3) {
      return false;
    }
    sectors[static_cast<std::size_t>(sector)] = 1;
    if (comma == std::string_view::npos) {
      return true;
    }
    list.remove_prefix(comma + 1);
  }
  return false;
}

bool IsHelp(const std::string& arg) {
  return arg == "--help" || arg == "-h";
}

class ArgReader {
 public:
  ArgReader(int argc, const char* const argv[]) : m_args(argv + 1, argv + argc) {}
  bool Done() const { return m_next >= m_args.size(); }
  std::string Next() { return m_args[m_next++]; }
  bool Value(const std::string& option, std::string& value, std::string& error) {
    if (Done()) {
      error = "option " + option + " needs a value";
      return false;
    }
    value = Next();
    return true;
  }

 private:
  std::vector<std::string> m_args;
  std::size_t m_next = 0;
};

bool ParseProgramOption(const std::string& arg, ArgReader& args, CliOptions& o,
                        std::string& error) {
  std::string value;
  if (IsHelp(arg)) {
    o.helpFor = CliOptions::Command::Program;
  } else if (arg == "--same-password") {
    o.samePassword = true;
  } else if (arg == "--skip-password") {
    o.skipPassword = true;
  } else if (arg == "--cancel-at-dialog") {
    o.cancelAtDialog = true;
  } else if (arg == "--fixed-tick") {
    o.fixedTick = true;
  } else if (arg == "--device") {
    if (!args.Value(arg, value, error)) {
      return false;
    }
    o.lines.push_back({value, 0});
  } else if (arg == "--home" || arg == "--passwords" || arg == "--trace" || arg == "--log") {
    if (!args.Value(arg, value, error)) {
      return false;
    }
    (arg == "--home"    ? o.home
     : arg == "--trace" ? o.trace
     : arg == "--log"   ? o.log
                        : o.passwordsFile) = value;
  } else if (arg == "--port") {
    int port = 0;
    if (!args.Value(arg, value, error)) {
      return false;
    }
    if (!ParseInt(value, port) || port < com_ports::kFirst || port > com_ports::Last()) {
      error = "--port takes a number from 1 to " + std::to_string(com_ports::Last());
      return false;
    }
    o.lines.push_back({std::string(), port});
  } else if (arg == "--sectors") {
    if (!args.Value(arg, value, error)) {
      return false;
    }
    if (!ParseSectors(value, o.sectors)) {
      error = "--sectors takes a list of one or more sector numbers 0 to 3, for instance 0,2";
      return false;
    }
  } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
    error = "unknown option " + arg;
    return false;
  } else if (o.file.empty()) {
    o.file = arg;
  } else {
    error = "only one file can be programmed at a time";
    return false;
  }
  return true;
}

bool ParseProgram(ArgReader& args, CliOptions& o, std::string& error) {
  while (!args.Done()) {
    if (!ParseProgramOption(args.Next(), args, o, error)) {
      return false;
    }
    if (o.helpFor) {
      return true;
    }
  }
  if (o.file.empty()) {
    error = "program needs a COFF file";
  } else if (o.lines.empty()) {
    error = "program needs a --device PATH or --port N for each board";
  } else if (o.lines.size() > 1 && !o.trace.empty()) {
    error = "--trace records one board's line; it cannot be used with several boards";
  }
  return error.empty();
}

bool ParsePorts(ArgReader& args, CliOptions& o, std::string& error) {
  if (args.Done()) {
    return true;
  }
  const std::string arg = args.Next();
  if (IsHelp(arg) && args.Done()) {
    o.helpFor = CliOptions::Command::Ports;
    return true;
  }
  std::string number;
  if (arg != "--map" || !args.Value(arg, number, error) || !args.Value(arg, o.mapPath, error)) {
    error = error.empty() ? "unknown option " + arg : error;
    return false;
  }
  if (!ParseInt(number, o.mapPort) || o.mapPort < CComPortMap::kFirstPort ||
      o.mapPort > CComPortMap::kLastPort || !args.Done()) {
    error = "ports --map takes a COM number from 1 to 4 and a device path";
    return false;
  }
  return true;
}

bool ParseHome(ArgReader& args, CliOptions& o, std::string& error) {
  if (!args.Done()) {
    o.homeDir = args.Next();
  }
  if (IsHelp(o.homeDir) && args.Done()) {
    o.homeDir.clear();
    o.helpFor = CliOptions::Command::Home;
    return true;
  }
  if (!args.Done() || (!o.homeDir.empty() && o.homeDir[0] == '-')) {
    error = "home takes at most one folder";
    return false;
  }
  return true;
}

}  // namespace

bool CCliOptions::Parse(int argc, const char* const argv[], CliOptions& o, std::string& error) {
  ArgReader args(argc, argv);
  if (args.Done()) {
    error = "no command given";
    return false;
  }
  const std::string command = args.Next();
  if (IsHelp(command) || command == "help") {
    o.command = CliOptions::Command::Help;
    return true;
  }
  if (command == "--version") {
    o.command = CliOptions::Command::Version;
    return true;
  }
  if (command == "program") {
    o.command = CliOptions::Command::Program;
    return ParseProgram(args, o, error);
  }
  if (command == "ports") {
    o.command = CliOptions::Command::Ports;
    return ParsePorts(args, o, error);
  }
  if (command == "home") {
    o.command = CliOptions::Command::Home;
    return ParseHome(args, o, error);
  }
  error = "unknown command " + command;
  return false;
}

namespace {

// What --device and --port take differs between the platforms: a device node and COM1 to COM4
// through the user's mapping, or the COM port itself.
std::string Synopsis() {
  return std::string(R"(Usage:
  kestrin-cli program FILE.out (--device PATH | --port N)... [options]
)") + (com_ports::Mapped() ? "  kestrin-cli ports [--map N PATH]\n" : "  kestrin-cli ports\n") +
         R"(  kestrin-cli home [DIR]
  kestrin-cli --help | --version
  kestrin-cli COMMAND --help

Program the flash of a KORVAN-VX7X board over a serial line.
)";
}

std::string ProgramHelp() {
  const std::string device = com_ports::Mapped() ? "/dev/ttyUSB0" : "COM5";
  const std::string through = com_ports::Mapped() ? ", through the COM mapping (see `ports`)" : "";
  return R"(
kestrin-cli program FILE.out (--device PATH | --port N)... [options]
  --device PATH       the serial device the board is on (for instance )" +
         device + R"()
  --port N            COM1 to COM)" +
         std::to_string(com_ports::Last()) + through + R"(
                      Give one --device or --port for each board: with several, every board
                      is programmed at once, from the one file and the one set of answers
                      below, each on its own line (the same line twice is bad usage).
  --home DIR          the folder that holds Algos/, instead of the "Install Path" setting
  --sectors LIST      the sectors to work on, at least one, for instance 0,2 (default 0,1,2,3)
  --passwords FILE    the unlock and lock passwords; two lines:
                        unlock XXXX XXXX XXXX XXXX
                        lock XXXX XXXX XXXX XXXX
                      (one to four hexadecimal digits each; a missing line means the
                      "Default Password" setting). "-" reads them from standard input; on
                      a terminal they are asked for a line at a time without echo, the
                      lock line twice. Passwords are never taken as arguments.
  --same-password     lock with the unlock passwords
  --skip-password     do not program the lock passwords (the unlock ones are still sent)
  --cancel-at-dialog  stop after identifying the board
  --trace FILE        write every byte each way with a timestamp; passwords are masked.
                      Never a file the run reads (the program, the passwords, Algos/,
                      the settings, the device). One board only
  --log FILE          append one line of JSON per board to FILE (created if missing, never
                      truncated): start (UTC), duration, host, version, port, device, the
                      adapter's USB serial number, DIN and device row, the file's name, size
                      and SHA-256, sectors, whether passwords were programmed (never the
                      words), result and message. Never a file the run reads; a file that
                      cannot be opened for appending stops the run before any port opens
  --fixed-tick        step the run every 10 ms, as the first desktop program did, instead of
                      as soon as the board has answered (for comparison, or a slow board)
  On a device with code security, the lock the run will write is named (never its words)
  before the flash is cleared.

  With several boards, each board's status is a line of its own (on a terminal redrawn in
  place; otherwise printed, prefixed with the board's port or device, each time it changes),
  each board's messages are prefixed with its port or device, a board's failure ends only
  that board's run, and a table of every board ends the run on standard output.

  Exit status: 0 programmed (every board), 1 the run failed (any board), 2 bad usage, bad
  passwords or settings, or a trace or log that cannot be written (nothing was opened),
  3 cancelled at the dialog, 4 programmed but the trace or the log could not be written in
  full, 130 interrupted (every port closed).
)";
}

std::string PortsHelp() {
  if (!com_ports::Mapped()) {
    return R"(
kestrin-cli ports
  List the COM ports present.
)";
  }
  return R"(
kestrin-cli ports [--map N PATH]
  List the serial devices present and the COM mapping.
  --map N PATH        make COMn stand for the device PATH (in your user settings)
)";
}

constexpr const char* kHomeHelp = R"(
kestrin-cli home [DIR]
  Set the folder that holds Algos/ (the "Install Path" setting); without DIR, show it.
)";

}  // namespace

std::string CCliOptions::Usage() {
  return Synopsis() + ProgramHelp() + PortsHelp() + kHomeHelp;
}

std::string CCliOptions::CommandUsage(CliOptions::Command command) {
  switch (command) {
    case CliOptions::Command::Program:
      return ProgramHelp().substr(1);
    case CliOptions::Command::Ports:
      return PortsHelp().substr(1);
    case CliOptions::Command::Home:
      return std::string(kHomeHelp).substr(1);
    case CliOptions::Command::Help:
    case CliOptions::Command::Version:
      break;
  }
  return Usage();
}
