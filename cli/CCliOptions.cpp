/*
 * Turns the command line into a CliOptions or a one-line reason why it is bad usage, and holds the
 * help texts. CommandLine registers the commands with CLI11, whose callbacks gather words into
 * m_o, m_operands, m_values, m_lines and m_maps. Once the parse has ended without help or an
 * error, Checked and the check of the chosen command judge those words and fill in the rest of the
 * options. The checks therefore depend on the parse having run. Usage and CommandUsage assemble
 * the help from one section per command, some of which vary with com_ports::Mapped().
 */
#include "cli/CCliOptions.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "serial/CComPortMap.h"
#include "serial/ComPorts.h"

namespace {

// Accepts only a whole decimal number: from_chars must succeed and stop at the end of the text, so
// "12x", "", " 3", "+3" and a number too big for int all fail.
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
    // With no comma left, substr(0, npos) is the whole rest. For "0,2" the first pass reads 0 and
    // leaves "2", the second reads 2 and returns true with {1, 0, 1, 0}.
    if (!ParseInt(list.substr(0, comma), sector) || sector < 0 || sector > 3) {
      return false;
    }
    sectors[static_cast<std::size_t>(sector)] = 1;
    if (comma == std::string_view::npos) {
      return true;
    }
    list.remove_prefix(comma + 1);
  }
  // Reached by an empty list and by a trailing comma: "0," leaves nothing after the comma, so it
  // is refused although sector 0 is already set.
  return false;
}

// "--name" of "--name=value": a value typed to an option we do not have may be a secret.
std::string OptionName(const std::string& word) {
  // "--log=x" becomes "--log"; without '=' find returns npos and the whole word is kept, as is a
  // word that does not start with "--".
  return word.starts_with("--") ? word.substr(0, word.find('=')) : word;
}

// The first word a command did not take, past the "--" that ends its options, as it may be
// shown; "" when none.
std::string FirstExtra(const CLI::App& command) {
  for (const std::string& word : command.remaining()) {
    if (word != "--") {
      return OptionName(word);
    }
  }
  return {};
}

// Options of which only one can count.
const char* const kOnce[] = {"--home", "--sectors", "--passwords", "--trace", "--log"};

// kestrin-cli's commands and options as CLI11 matches them. Values are kept as the words given
// and checked afterwards, so that each kind of bad usage has one reason, in our words.
class CommandLine {
 public:
  explicit CommandLine(CliOptions& options);
  // The callbacks in m_app hold this and the options hold addresses of members, so a copy would
  // fill the original.
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // "" when the words are good usage, else the one-line reason.
  std::string Parse(int argc, const char* const argv[]);

 private:
  CLI::App* AddCommand(const std::string& name, CliOptions::Command command);
  void AddProgram();
  void AddPorts();
  void AddHome();
  void AddJob();
  void AddStation();
  void Collect(CLI::App& command, const std::string& option);

  std::vector<std::string> Words(int argc, const char* const argv[]) const;
  std::string MissingValue(const std::vector<std::string>& words) const;
  bool TakesValue(const std::string& word) const;
  std::string Checked();
  std::string CheckedProgram();
  std::string CheckedLine(const std::string& option, const std::string& value);
  std::string CheckedPorts();
  std::string CheckedHome();
  std::string CheckedJob();
  std::string CheckedStation();
  std::size_t Given(const std::string& option) const;
  std::string Value(const std::string& option) const;

  CliOptions& m_o;
  CLI::App m_app{"", "kestrin-cli"};
  // The pointers belong to m_app; TakesValue and the checks look up options and leftover words
  // through them.
  std::map<CliOptions::Command, CLI::App*> m_commands;
  std::vector<std::string> m_operands;  // the words that are no option: program's FILE, home's DIR
  std::map<std::string, std::vector<std::string>> m_values;  // every value of each option
  std::vector<std::pair<std::string, std::string>> m_lines;  // --device or --port, in order
  std::vector<std::pair<std::string, std::string>> m_maps;   // ports --map N PATH
};

CommandLine::CommandLine(CliOptions& options) : m_o(options) {
  // Help and version end the parse where they stand: what follows them is not looked at.
  m_app.set_help_flag();
  // Unknown words are left in remaining() instead of making CLI11 throw, so Checked can word the
  // reason itself.
  m_app.allow_extras();
  // No command is allowed at this point because Checked reports it. With at most one, a second
  // command name is an ordinary word to the first: in "station home", home is the job file.
  m_app.require_subcommand(0, 1);
  m_app
      .add_flag_callback("-h,--help",
                         [this] {
                           // Set before the throw, because Parse answers Success with "" and runs
                           // no checks after it.
                           m_o.command = CliOptions::Command::Help;
                           throw CLI::Success();
                         })
      ->trigger_on_parse();
  m_app
      .add_flag_callback("--version",
                         [this] {
                           m_o.command = CliOptions::Command::Version;
                           throw CLI::Success();
                         })
      ->trigger_on_parse();
  m_app.add_subcommand("help")->preparse_callback([this](std::size_t) {
    m_o.command = CliOptions::Command::Help;
    throw CLI::Success();
  });
  AddProgram();
  AddPorts();
  AddHome();
  AddJob();
  AddStation();
}

CLI::App* CommandLine::AddCommand(const std::string& name, CliOptions::Command command) {
  CLI::App* app = m_app.add_subcommand(name);
  app->allow_extras();
  // Set as soon as the command's word is met, so a later --help leaves both command and helpFor
  // set.
  app->preparse_callback([this, command](std::size_t) { m_o.command = command; });
  app->add_flag_callback("-h,--help",
                         [this, command] {
                           m_o.helpFor = command;
                           throw CLI::Success();
                         })
      ->trigger_on_parse();
  m_commands[command] = app;
  return app;
}

void CommandLine::AddProgram() {
  CLI::App& program = *AddCommand("program", CliOptions::Command::Program);
  // A vector takes any number of words, so a second file reaches CheckedProgram, which has the
  // message for it.
  program.add_option("FILE", m_operands);
  // Both options append to one list, so boards keep the order in which they were typed: "--port 2
  // --device X" puts port 2 first. Without trigger_on_parse CLI11 would refuse a second --device
  // as one value too many.
  for (const char* option : {"--device", "--port"}) {
    program
        .add_option_function<std::string>(
            option,
            [this, option](const std::string& value) { m_lines.emplace_back(option, value); })
        ->trigger_on_parse();
  }
  for (const char* option : kOnce) {
    Collect(program, option);
  }
  program.add_flag("--same-password", m_o.samePassword)
      ->excludes(program.add_flag("--skip-password", m_o.skipPassword));
  program.add_flag("--cancel-at-dialog", m_o.cancelAtDialog);
  program.add_flag("--dry-run", m_o.dryRun);
  program.add_flag("--fixed-tick", m_o.fixedTick);
}

void CommandLine::AddPorts() {
  CLI::App& ports = *AddCommand("ports", CliOptions::Command::Ports);
  // Each --map takes two words, the number and the path; both stay text until CheckedPorts reads
  // the number.
  ports
      .add_option_function<std::pair<std::string, std::string>>(
          "--map",
          [this](const std::pair<std::string, std::string>& map) { m_maps.push_back(map); })
      ->trigger_on_parse();
}

void CommandLine::AddHome() {
  AddCommand("home", CliOptions::Command::Home)->add_option("DIR", m_operands);
}

void CommandLine::AddJob() {
  AddCommand("job", CliOptions::Command::Job)->add_option("ACTION JOB", m_operands);
}

void CommandLine::AddStation() {
  AddCommand("station", CliOptions::Command::Station)->add_option("JOB", m_operands);
}

// Each time the option is given, its value is kept: a second one is bad usage, not a silent
// replacement of the first.
void CommandLine::Collect(CLI::App& command, const std::string& option) {
  command
      .add_option_function<std::string>(
          option, [this, option](const std::string& value) { m_values[option].push_back(value); })
      ->trigger_on_parse();
}

// CLI11 reads "--log=" as --log taking the next word for its value, so "--log= --skip-password"
// would swallow the flag: the value typed there is empty.
std::vector<std::string> CommandLine::Words(int argc, const char* const argv[]) const {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    // For an empty word size() - 1 wraps round to the largest size_t, and substr then returns the
    // empty word.
    const std::string name = word.substr(0, word.size() - 1);
    // {"--log=", "--skip-password"} becomes {"--log", "", "--skip-password"}. A flag or an unknown
    // name ending in '=' is passed on as typed, for CLI11 to judge.
    if (word.ends_with('=') && TakesValue(name)) {
      words.insert(words.end(), {name, ""});
    } else {
      words.push_back(word);
    }
  }
  return words;
}

std::string CommandLine::Parse(int argc, const char* const argv[]) {
  const std::vector<std::string> words = Words(argc, argv);
  if (words.empty()) {
    return "no command given";
  }
  try {
    // CLI11's vector overload takes words from the back, hence the reversed copy. Success and
    // ArgumentMismatch both derive from ParseError, so their handlers must stand before its
    // handler.
    m_app.parse(std::vector<std::string>(words.rbegin(), words.rend()));
  } catch (const CLI::Success&) {
    // Help or version was asked for: command or helpFor is already set, and an incomplete command
    // line such as "program --help" is still good usage.
    return {};
  } catch (const CLI::ArgumentMismatch& error) {
    const std::string option = MissingValue(words);
    return option.empty() ? error.what() : "option " + option + " needs a value";
  } catch (const CLI::ParseError& error) {
    return error.what();
  }
  return Checked();
}

// CLI11 takes an option's values from the words after it whatever they are, so only the end of
// the line can run short of one: the option is the last word that names one taking values.
std::string CommandLine::MissingValue(const std::vector<std::string>& words) const {
  // The search goes from the back: for "program a.out --port 1 --log" it stops at --log, not
  // --port. OptionName lets "--log=x" match as --log.
  const auto last = std::find_if(words.rbegin(), words.rend(), [this](const std::string& word) {
    return TakesValue(OptionName(word));
  });
  return last == words.rend() ? "" : OptionName(*last);
}

bool CommandLine::TakesValue(const std::string& word) const {
  // Every command in m_commands is asked, because Words calls this before the parse has chosen
  // one. A flag is found too but takes no values, so it yields false.
  return std::any_of(m_commands.begin(), m_commands.end(), [&word](const auto& command) {
    const CLI::Option* option = command.second->get_option_no_throw(word);
    return option != nullptr && option->get_expected_max() > 0;
  });
}

std::string CommandLine::Checked() {
  // The root keeps what a command handed back: the words after a "--" it had no room for.
  const bool commandGiven = !m_app.get_subcommands().empty();
  // Tested ahead of the missing command, so that a lone "foo" is reported as an unknown command
  // rather than as no command at all.
  if (const std::string extra = FirstExtra(m_app); !extra.empty()) {
    return (commandGiven ? "unexpected argument " : "unknown command ") + extra;
  }
  if (!commandGiven) {
    return "no command given";
  }
  switch (m_o.command) {
    case CliOptions::Command::Program:
      return CheckedProgram();
    case CliOptions::Command::Ports:
      return CheckedPorts();
    case CliOptions::Command::Home:
      return CheckedHome();
    case CliOptions::Command::Job:
      return CheckedJob();
    case CliOptions::Command::Station:
      return CheckedStation();
    case CliOptions::Command::Help:
    case CliOptions::Command::Version:
      break;
  }
  return {};
}

// Reports the first problem found, in this order: unknown words, too many files, repeated options,
// bad lines, bad sectors, then what is missing. The lines must be checked before the last two
// tests, since CheckedLine is what fills m_o.lines.
std::string CommandLine::CheckedProgram() {
  if (const std::string extra = FirstExtra(*m_commands[CliOptions::Command::Program]);
      !extra.empty()) {
    return "unknown option " + extra;
  }
  if (m_operands.size() > 1) {
    return "only one file can be programmed at a time";
  }
  for (const char* option : kOnce) {
    if (Given(option) > 1) {
      return std::string(option) + " can be given only once";
    }
  }
  for (const auto& [option, value] : m_lines) {
    if (const std::string reason = CheckedLine(option, value); !reason.empty()) {
      return reason;
    }
  }
  // Without --sectors the options keep the sectors they came with. An empty value counts as given
  // and fails in ParseSectors.
  if (Given("--sectors") > 0 && !ParseSectors(Value("--sectors"), m_o.sectors)) {
    return "--sectors takes a list of one or more sector numbers 0 to 3, for instance 0,2";
  }
  m_o.file = m_operands.empty() ? "" : m_operands.front();
  m_o.home = Value("--home");
  m_o.passwordsFile = Value("--passwords");
  m_o.trace = Value("--trace");
  m_o.log = Value("--log");
  if (m_o.file.empty()) {
    return "program needs a COFF file";
  }
  if (m_o.lines.empty()) {
    return "program needs a --device PATH or --port N for each board";
  }
  if (m_o.lines.size() > 1 && !m_o.trace.empty()) {
    return "--trace records one board's line; it cannot be used with several boards";
  }
  return {};
}

// Adds one board to m_o.lines, named either by device with port 0 or by port with an empty device.
// On a bad value nothing is added and the reason is returned.
std::string CommandLine::CheckedLine(const std::string& option, const std::string& value) {
  if (option == "--device") {
    if (value.empty()) {
      return "--device needs the name of a device; it cannot be empty";
    }
    if (const std::string problem = com_ports::NameProblem(value); !problem.empty()) {
      return "--device: " + problem;
    }
    m_o.lines.push_back({value, 0});
    return {};
  }
  int port = 0;
  if (!ParseInt(value, port) || port < com_ports::kFirst || port > com_ports::Last()) {
    return "--port takes a number from 1 to " + std::to_string(com_ports::Last());
  }
  m_o.lines.push_back({std::string(), port});
  return {};
}

std::string CommandLine::CheckedPorts() {
  const std::string extra = FirstExtra(*m_commands[CliOptions::Command::Ports]);
  // With --map present a leftover word is left to the message about --map below: "ports --map 2
  // /dev/ttyUSB0 x" is a wrong use of --map, not an unknown option.
  if (!extra.empty() && m_maps.empty()) {
    return "unknown option " + extra;
  }
  if (m_maps.size() > 1) {
    return "--map can be given only once";
  }
  if (m_maps.empty()) {
    return {};
  }
  const auto& [number, path] = m_maps.front();
  // mapPath and mapPort are written before the number is judged, so they mean something only when
  // this returns "".
  m_o.mapPath = path;
  if (!extra.empty() || !ParseInt(number, m_o.mapPort) || m_o.mapPort < CComPortMap::kFirstPort ||
      m_o.mapPort > CComPortMap::kLastPort) {
    return "ports --map takes a COM number from 1 to 4 and a device path";
  }
  return {};
}

std::string CommandLine::CheckedHome() {
  // A name starting with '-' can reach m_operands after a "--", and it is refused like a second
  // folder.
  const bool oneFolder = m_operands.size() <= 1 &&
                         FirstExtra(*m_commands[CliOptions::Command::Home]).empty() &&
                         (m_operands.empty() || !m_operands.front().starts_with('-'));
  if (!oneFolder) {
    return "home takes at most one folder";
  }
  // An empty homeDir stands for no DIR, which the command answers by showing the folder.
  m_o.homeDir = m_operands.empty() ? "" : m_operands.front();
  return {};
}

std::string CommandLine::CheckedJob() {
  // The count is tested first, so front() is not called on an empty vector. "job check a.json"
  // passes; "job a.json" has only one word and fails.
  const bool checkOne = m_operands.size() == 2 && m_operands.front() == "check" &&
                        FirstExtra(*m_commands[CliOptions::Command::Job]).empty();
  if (!checkOne) {
    return "job takes check and one job file: kestrin-cli job check JOB";
  }
  m_o.jobFile = m_operands.back();
  return {};
}

std::string CommandLine::CheckedStation() {
  if (m_operands.size() != 1 || !FirstExtra(*m_commands[CliOptions::Command::Station]).empty()) {
    return "station takes one job file: kestrin-cli station JOB";
  }
  m_o.jobFile = m_operands.front();
  return {};
}

// How many times the option was given.
std::size_t CommandLine::Given(const std::string& option) const {
  const auto found = m_values.find(option);
  return found == m_values.end() ? 0 : found->second.size();
}

// The option's value, "" when it was not given.
std::string CommandLine::Value(const std::string& option) const {
  // at() cannot throw here because Given found an entry, and Collect leaves none without a value.
  // Only the first value is returned; CheckedProgram refuses a second before it asks for values.
  return Given(option) == 0 ? "" : m_values.at(option).front();
}

}  // namespace

bool CCliOptions::Parse(int argc, const char* const argv[], CliOptions& options,
                        std::string& error) {
  // The CommandLine lives to the end of this statement and returns its reason by value. On false,
  // options may already be partly filled in, so callers must not run from them.
  error = CommandLine(options).Parse(argc, argv);
  return error.empty();
}

namespace {

// What --device and --port take differs between the platforms: a device node and COM1 to COM4
// through the user's mapping, or the COM port itself.
std::string Synopsis() {
  return std::string(R"(Usage:
  kestrin-cli program FILE.out (--device PATH | --port N)... [options]
)") + (com_ports::Mapped() ? "  kestrin-cli ports [--map N PATH]\n" : "  kestrin-cli ports\n") +
         R"(  kestrin-cli home [DIR]
  kestrin-cli job check JOB
  kestrin-cli station JOB
  kestrin-cli --help | --version
  kestrin-cli COMMAND --help

Program the flash of a KORVAN-VX7X board over a serial line.
)";
}

// Windows names its ports itself, as COMn or \\.\COMn.
std::string DeviceHelp() {
  if (com_ports::Mapped()) {
    return "  --device PATH       the serial device the board is on (for instance /dev/ttyUSB0)\n";
  }
  return "  --device PATH       the COM port the board is on: COMn or \\\\.\\COMn (for instance "
         "COM5,\n"
         "                      \\\\.\\COM12), any case\n";
}

std::string ProgramHelp() {
  const std::string through = com_ports::Mapped() ? ", through the COM mapping (see `ports`)" : "";
  // Starts with a line break that sets it apart in Usage and that CommandUsage strips. The raw
  // literals are joined round std::string pieces, because two literals cannot be added.
  return R"(
kestrin-cli program FILE.out (--device PATH | --port N)... [options]
)" + DeviceHelp() +
         R"(  --port N            COM1 to COM)" + std::to_string(com_ports::Last()) + through + R"(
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
  --dry-run           identify each board and print its plan (the sectors to clear, the
                      address ranges and words to program, the lock and where it comes from),
                      then stop before anything is written: status 0 when every plan is
                      sound, 1 otherwise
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

constexpr const char* kJobHelp = R"(
kestrin-cli job check JOB
  Read a station's job file (JSON) and check it as a station would before any port opens:
  its fields, the image's SHA-256, the place of the per-board number, the passwords. Prints
  what a station run from it will do. Exit status: 0 the job is sound, 2 it is not (the
  message names the field).
)";

constexpr const char* kStationHelp = R"(
kestrin-cli station JOB
  Run a production station from a job file until Ctrl+C: each slot knocks slowly until a board
  answers, programs it with its own number, appends its record (with its slot and number) to
  the job's record, and waits for the next board; a board once programmed, passed or failed,
  is not programmed again. One line per change of a slot; totals per slot and boards per hour
  at the end. Exit status: 0 ended with Ctrl+C (every port closed), 1 stopped by a slot (the
  counter used up), 2 the job or what it names is not sound (nothing was opened).
)";

}  // namespace

std::string CCliOptions::Usage() {
  // Synopsis returns a std::string, so every + from the left appends to one, the const char*
  // sections included. The line break that opens each later section leaves a blank line between
  // them.
  return Synopsis() + ProgramHelp() + PortsHelp() + kHomeHelp + kJobHelp + kStationHelp;
}

std::string CCliOptions::CommandUsage(CliOptions::Command command) {
  switch (command) {
    case CliOptions::Command::Program:
      // substr(1) drops the line break that opens a section, so a section without one would lose
      // its first letter.
      return ProgramHelp().substr(1);
    case CliOptions::Command::Ports:
      return PortsHelp().substr(1);
    case CliOptions::Command::Home:
      return std::string(kHomeHelp).substr(1);
    case CliOptions::Command::Job:
      return std::string(kJobHelp).substr(1);
    case CliOptions::Command::Station:
      return std::string(kStationHelp).substr(1);
    // Neither has a section of its own, so both get the whole usage text.
    case CliOptions::Command::Help:
    case CliOptions::Command::Version:
      break;
  }
  return Usage();
}
