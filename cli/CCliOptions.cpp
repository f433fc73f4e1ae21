#include "cli/CCliOptions.h"

#include <charconv>
#include <string_view>
#include <vector>

namespace {

bool ParseInt(std::string_view text, int& value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// "0,2" -> sectors 0 and 2 ticked, the others clear.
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
      break;
    }
    list.remove_prefix(comma + 1);
    if (list.empty()) {
      return false;
    }
  }
  return true;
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
  if (arg == "--same-password") {
    o.samePassword = true;
  } else if (arg == "--skip-password") {
    o.skipPassword = true;
  } else if (arg == "--cancel-at-dialog") {
    o.cancelAtDialog = true;
  } else if (arg == "--fixed-tick") {
    o.fixedTick = true;
  } else if (arg == "--device" || arg == "--home" || arg == "--passwords" || arg == "--trace") {
    if (!args.Value(arg, value, error)) {
      return false;
    }
    (arg == "--device"  ? o.device
     : arg == "--home"  ? o.home
     : arg == "--trace" ? o.trace
                        : o.passwordsFile) = value;
  } else if (arg == "--port") {
    if (!args.Value(arg, value, error)) {
      return false;
    }
    if (!ParseInt(value, o.port) || o.port < 1 || o.port > 4) {
      error = "--port takes a number from 1 to 4";
      return false;
    }
  } else if (arg == "--sectors") {
    if (!args.Value(arg, value, error)) {
      return false;
    }
    if (!ParseSectors(value, o.sectors)) {
      error = "--sectors takes a list of sector numbers 0 to 3, for instance 0,2";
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
  }
  if (o.file.empty()) {
    error = "program needs a COFF file";
  } else if (o.device.empty() == (o.port == 0)) {
    error = "program needs exactly one of --device PATH and --port N";
  }
  return error.empty();
}

bool ParsePorts(ArgReader& args, CliOptions& o, std::string& error) {
  if (args.Done()) {
    return true;
  }
  const std::string arg = args.Next();
  std::string number;
  if (arg != "--map" || !args.Value(arg, number, error) || !args.Value(arg, o.mapPath, error)) {
    error = error.empty() ? "unknown option " + arg : error;
    return false;
  }
  if (!ParseInt(number, o.mapPort) || o.mapPort < 1 || o.mapPort > 4 || !args.Done()) {
    error = "ports --map takes a COM number from 1 to 4 and a device path";
    return false;
  }
  return true;
}

bool ParseHome(ArgReader& args, CliOptions& o, std::string& error) {
  if (!args.Done()) {
    o.homeDir = args.Next();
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
  if (command == "--help" || command == "-h" || command == "help") {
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

std::string CCliOptions::Usage() {
  return R"(Usage:
  kestrin-cli program FILE.out (--device PATH | --port N) [options]
  kestrin-cli ports [--map N PATH]
  kestrin-cli home [DIR]
  kestrin-cli --help | --version

Program the flash of a KORVAN-VX7X board over a serial line.

program options:
  --device PATH       the serial device the board is on (for instance /dev/ttyUSB0)
  --port N            COM1 to COM4, through the COM mapping (see `ports`)
  --home DIR          the folder that holds Algos/, instead of the "Install Path" setting
  --sectors LIST      the sectors to work on, for instance 0,2 (default 0,1,2,3)
  --passwords FILE    the unlock and lock passwords, "-" for standard input; two lines:
                        unlock XXXX XXXX XXXX XXXX
                        lock XXXX XXXX XXXX XXXX
                      (one to four hexadecimal digits each; a missing line means the
                      default password setting). Passwords are never taken as arguments.
  --same-password     lock with the unlock passwords
  --skip-password     do not program the lock passwords (the unlock ones are still sent)
  --cancel-at-dialog  stop after identifying the board
  --trace FILE        write every byte each way with a timestamp; passwords are masked
  --fixed-tick        step the run every 10 ms, as the first desktop program did, instead of
                      as soon as the board has answered (for comparison, or a slow board)

ports options:
  --map N PATH        make COMn stand for the device PATH (in your user settings)

home DIR              set the folder that holds Algos/ (the "Install Path" setting);
                      without DIR, show it

Exit status: 0 programmed, 1 the run failed, 2 bad usage or passwords file,
3 cancelled at the dialog, 130 interrupted.
)";
}
