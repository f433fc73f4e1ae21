/*
 * Turns the argument list into one configuration per simulated board plus a few settings for the
 * whole program. Parse walks the arguments once from left to right and hands each option with its
 * value to Apply, which sends it to the program settings, to the selected board or to all boards
 * so far. Order therefore matters: program-wide options are refused once a board has been
 * selected, and the board count copies what the first board has been given up to then. Values are
 * checked by small parsers that return nothing on bad text, and the caller turns that into an
 * error message. Link names are worked out last, when the number of boards is final.
 */
#include "sim/CSimOptions.h"

#include <array>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <sstream>

#include "sim/SimNames.h"

namespace sim {
namespace {

// Parse looks an option up in these two sets before anything else: a name in neither is refused,
// and one in kValued takes the next argument as its value unless it came with '='. A new option
// needs an entry here as well as a branch in one of the Apply functions; with the entry alone it
// would be accepted and do nothing, since ApplyFault returns true for names it does not match.
const std::set<std::string> kSwitches = {"--help", "-h", "--version", "--no-sync-answer", "--run"};
const std::set<std::string> kValued = {
    "--din",          "--baud",         "--link",           "--flash-out",    "--program-from",
    "--lock-file",    "--write-algos",  "--sync-answer",    "--packet-extra", "--echo-drop",
    "--echo-alter",   "--hang-up",      "--first-true",     "--second-true",  "--packet-bytes",
    "--status",       "--status-delay", "--no-flag-answer", "--verify",       "--latency",
    "--flash-timing", "--boards",       "--board",          "--boot-loader",  "--plug-cycle"};
// Options of the whole program rather than of a board.
const std::set<std::string> kProgramOptions = {"--boards",    "--baud",   "--link",
                                               "--flash-out", "--verify", "--write-algos"};
constexpr unsigned long kMaxLatencyMs = 1000;
constexpr unsigned long kMaxPlugCycleMs = 3600000;

// Reads the whole text as one unsigned number no larger than the limit, or returns nothing. In
// base 16 a leading 0x is cut off first, so "0x1F" and "1F" both give 31.
std::optional<unsigned long> Number(std::string text, int base, unsigned long largest) {
  if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text = text.substr(2);
  }
  // Ten digits are enough for the largest 32-bit value, 4294967295. Longer text is refused here,
  // even when the extra digits are leading zeros.
  if (text.empty() || text.size() > 10) {
    return std::nullopt;
  }
  size_t used = 0;
  unsigned long value = 0;
  try {
    // std::stoul throws when the text has no digits or the number does not fit an unsigned long;
    // both end up as an ordinary refusal.
    value = std::stoul(text, &used, base);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // stoul stops at the first character it cannot use, so for "12a" it reports 2 characters used
  // out of 3 and the text is refused. It also accepts a sign and would wrap "-1" to a huge value,
  // which is why signs are looked for in the text itself.
  if (used != text.size() || text[0] == '-' || text[0] == '+' || value > largest) {
    return std::nullopt;
  }
  return value;
}

// Splits at commas and reads each part as one byte: "AA,0x55" gives 0xAA and 0x55. An empty part
// between commas fails in Number, as does a part above FF.
std::optional<std::vector<uint8_t>> HexBytes(const std::string& text) {
  std::vector<uint8_t> bytes;
  std::stringstream parts(text);
  std::string part;
  while (std::getline(parts, part, ',')) {
    std::optional<unsigned long> byte = Number(part, 16, 0xFF);
    if (!byte) {
      return std::nullopt;
    }
    bytes.push_back(static_cast<uint8_t>(*byte));
  }
  // Empty text yields no parts at all, so the loop never gets to refuse it.
  if (bytes.empty()) {
    return std::nullopt;
  }
  return bytes;
}

// Cuts at the first colon, so a second one lands in the index and makes Number fail: "block:2" is
// byte 2 of the block stream, "block:2:3" is refused.
std::optional<ByteSite> ParseByteSite(const std::string& text) {
  size_t colon = text.find(':');
  if (colon == std::string::npos) {
    return std::nullopt;
  }
  std::optional<Stream> stream = ParseStream(text.substr(0, colon));
  std::optional<unsigned long> index =
      Number(text.substr(colon + 1), 10, std::numeric_limits<uint32_t>::max());
  if (!stream || !index) {
    return std::nullopt;
  }
  return ByteSite{*stream, static_cast<uint32_t>(*index)};
}

// "clear" and "erase" happen once in a run and carry block number 0 as a filler; the engine
// compares the number for block sites alone.
std::optional<StatusSite> ParseStatusSite(const std::string& text) {
  if (text == "clear") {
    return StatusSite{StatusOf::Clear, 0};
  }
  if (text == "erase") {
    return StatusSite{StatusOf::Erase, 0};
  }
  if (text.rfind("block:", 0) != 0) {
    return std::nullopt;
  }
  // The six characters of "block:" are skipped. The upper limit leaves out the largest 32-bit
  // value, so 4294967294 is the highest block number that can be given.
  std::optional<unsigned long> block =
      Number(text.substr(6), 10, std::numeric_limits<uint32_t>::max() - 1);
  if (!block) {
    return std::nullopt;
  }
  return StatusSite{StatusOf::Block, static_cast<uint32_t>(*block)};
}

// "WHERE:VALUE", WHERE itself possibly holding a colon ("block:3:85").
bool SplitLast(const std::string& text, std::string& where, std::string& value) {
  // Searching from the end keeps "block:3" together in "block:3:85". If the value is forgotten,
  // "block:3" splits into "block" and "3", and ParseStatusSite then refuses "block" because its
  // own colon is gone.
  size_t colon = text.rfind(':');
  if (colon == std::string::npos) {
    return false;
  }
  where = text.substr(0, colon);
  value = text.substr(colon + 1);
  return true;
}

// Returns false in each case, so that a caller can set the message and fail in one return
// statement.
bool Invalid(const std::string& option, const std::string& value, std::string& error) {
  error = "invalid value '" + value + "' for " + option;
  return false;
}

// Stores one fault in the board's set. Giving the same option again replaces the earlier value,
// and a refused value leaves the field as it was.
bool ApplyFault(Faults& faults, const std::string& option, const std::string& value,
                std::string& error) {
  std::string where;
  std::string amount;
  if (option == "--no-sync-answer") {
    faults.noSyncAnswer = true;
  } else if (option == "--sync-answer" || option == "--packet-extra") {
    std::optional<std::vector<uint8_t>> bytes = HexBytes(value);
    if (!bytes) {
      return Invalid(option, value, error);
    }
    (option == "--sync-answer" ? faults.syncAnswer : faults.packetExtra) = *bytes;
  } else if (option == "--echo-drop" || option == "--echo-alter" || option == "--hang-up") {
    std::optional<ByteSite> site = ParseByteSite(value);
    if (!site) {
      return Invalid(option, value, error);
    }
    if (option == "--hang-up") {
      faults.hangUpAt = *site;
    } else {
      // Dropping and altering share one field, so a board has at most one echo fault and the later
      // option wins.
      faults.echo =
          EchoFault{*site, option == "--echo-drop" ? EchoFaultKind::Drop : EchoFaultKind::Alter};
    }
  } else if (option == "--first-true" || option == "--second-true") {
    std::optional<unsigned long> word = Number(value, 16, 0xFFFF);
    if (!word) {
      return Invalid(option, value, error);
    }
    (option == "--first-true" ? faults.firstTrueWord : faults.secondTrueWord) =
        static_cast<uint16_t>(*word);
  } else if (option == "--packet-bytes") {
    // The packet is three words, 6 bytes, so 5 is the longest cut that still leaves something out;
    // 0 suppresses the packet's own bytes altogether.
    std::optional<unsigned long> count = Number(value, 10, 5);
    if (!count) {
      return Invalid(option, value, error);
    }
    faults.packetBytes = static_cast<unsigned>(*count);
  } else if (option == "--status") {
    std::optional<unsigned long> code;
    std::optional<StatusSite> site;
    // When there is no colon, both optionals stay empty and the test below reports the value as
    // invalid.
    if (SplitLast(value, where, amount)) {
      code = Number(amount, 16, 0xFF);
      site = ParseStatusSite(where);
    }
    // Zero is the success status. Allowing it here would make the engine skip the work and yet
    // carry on as though it had been done.
    if (!site || !code || *code == 0) {
      return Invalid(option, value, error);
    }
    faults.status = StatusCodeFault{*site, static_cast<uint8_t>(*code)};
  } else if (option == "--status-delay") {
    std::optional<unsigned long> ms;
    std::optional<StatusSite> site;
    if (SplitLast(value, where, amount)) {
      ms = Number(amount, 10, 3600000);
      site = ParseStatusSite(where);
    }
    if (!site || !ms) {
      return Invalid(option, value, error);
    }
    faults.statusDelay = StatusDelayFault{*site, static_cast<int>(*ms)};
  } else if (option == "--no-flag-answer") {
    // "last" becomes kFinalBlock, which the engine matches against the flag word 1 instead of
    // against a block count.
    std::optional<unsigned long> block =
        value == "last" ? std::optional<unsigned long>(kFinalBlock)
                        : Number(value, 10, std::numeric_limits<uint32_t>::max() - 1);
    if (!block) {
      return Invalid(option, value, error);
    }
    faults.noFlagAnswer = static_cast<uint32_t>(*block);
  }
  return true;
}

// Four hexadecimal words, separated by blanks, commas or line ends. Taken from a file so that
// they do not show in the process list.
bool ReadLockFile(const std::string& path, BoardConfig& board, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read the lock file " + path;
    return false;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // With commas turned into blanks, the stream's own splitting at white space handles all the
  // permitted separators, line ends included.
  for (char& c : text) {
    c = c == ',' ? ' ' : c;
  }
  std::stringstream words(text);
  std::array<uint16_t, 4> passwords{};
  std::string word;
  size_t count = 0;
  while (words >> word) {
    std::optional<unsigned long> value = Number(word, 16, 0xFFFF);
    // The count is tested before the store, so a fifth word is refused instead of being written
    // past the end of the array. The message names the file but does not show the word, which may
    // be part of a password.
    if (!value || count == passwords.size()) {
      error = "the lock file " + path + " must hold four hexadecimal words";
      return false;
    }
    passwords[count++] = static_cast<uint16_t>(*value);
  }
  if (count != passwords.size()) {
    error = "the lock file " + path + " must hold four hexadecimal words";
    return false;
  }
  // The board is changed only after all four words have been read, so a bad file leaves its
  // earlier lock setting alone.
  board.lockPasswords = passwords;
  return true;
}

// "IDLE:AWAY" in milliseconds: how long a board that has had its run stays, and how long its
// slot stays empty.
bool ApplyPlugCycle(BoardConfig& board, const std::string& value, std::string& error) {
  std::string idle;
  std::string away;
  std::optional<unsigned long> idleMs;
  std::optional<unsigned long> awayMs;
  if (SplitLast(value, idle, away)) {
    idleMs = Number(idle, 10, kMaxPlugCycleMs);
    awayMs = Number(away, 10, kMaxPlugCycleMs);
  }
  // An idle time of 0 is refused, while an away time of 0 is allowed: "500:0" is valid, "0:500" is
  // not. The upper limit of 3600000 also keeps both casts to int within range.
  if (!idleMs || !awayMs || *idleMs == 0) {
    return Invalid("--plug-cycle", value, error);
  }
  board.plugCycle = PlugCycle{static_cast<int>(*idleMs), static_cast<int>(*awayMs)};
  return true;
}

// The options that describe one board: its device, start state, timing and faults.
bool ApplyBoard(BoardConfig& board, const std::string& option, const std::string& value,
                std::string& error) {
  // For an option given before the first --board, Apply calls this function once for each board,
  // so a lock file is read again for every one of them. Whatever is not recognised here falls
  // through to ApplyFault.
  if (option == "--din") {
    std::optional<unsigned long> din = Number(value, 16, 0xFFFF);
    if (!din) {
      return Invalid(option, value, error);
    }
    board.din = static_cast<uint16_t>(*din);
  } else if (option == "--latency") {
    std::optional<unsigned long> ms = Number(value, 10, kMaxLatencyMs);
    if (!ms) {
      return Invalid(option, value, error);
    }
    board.latencyMs = static_cast<int>(*ms);
  } else if (option == "--flash-timing") {
    if (value != "real" && value != "instant") {
      return Invalid(option, value, error);
    }
    board.flashTiming = value == "real" ? FlashTiming::Real : FlashTiming::Instant;
  } else if (option == "--boot-loader") {
    if (value != "strict" && value != "lenient") {
      return Invalid(option, value, error);
    }
    board.bootLoader = value == "strict" ? BootLoader::Strict : BootLoader::Lenient;
  } else if (option == "--plug-cycle") {
    return ApplyPlugCycle(board, value, error);
  } else if (option == "--program-from") {
    // An empty path is not refused at this point; Parse looks for it after all the options have
    // been applied.
    board.start = StartState::Programmed;
    board.coffPath = value;
  } else if (option == "--lock-file") {
    return ReadLockFile(value, board, error);
  } else {
    return ApplyFault(board.faults, option, value, error);
  }
  return true;
}

}  // namespace

// Options take effect as they are met, and nothing is reset at the start or undone on failure.
// After a false return the object may hold part of the command line.
bool CSimOptions::Parse(const std::vector<std::string>& arguments, std::string& error) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::string option = arguments[i];
    std::string value;
    size_t equals = option.find('=');
    // Only names that begin with "--" are split, and at the first '=', so "--link=/tmp/a=b" keeps
    // "/tmp/a=b" as its value. An argument such as "a=b" stays whole and is reported as
    // unexpected.
    bool inlineValue = option.rfind("--", 0) == 0 && equals != std::string::npos;
    if (inlineValue) {
      value = option.substr(equals + 1);
      option = option.substr(0, equals);
    }
    if (!kSwitches.count(option) && !kValued.count(option)) {
      error = option.rfind("-", 0) == 0 ? "unknown option " + option
                                        : "unexpected argument '" + option + "'";
      return false;
    }
    if (kValued.count(option) && !inlineValue) {
      if (i + 1 == arguments.size()) {
        error = option + " needs a value";
        return false;
      }
      // Moves past the value so that the loop does not read it as an option. The next argument is
      // taken as it stands, even when it starts with a dash.
      value = arguments[++i];
    }
    if (!Apply(option, value, error)) {
      return false;
    }
  }
  // Catches an empty file name, as in "--program-from=". The board's start state is already
  // Programmed by then, so it would otherwise have nothing to load.
  for (const BoardConfig& board : m_boards) {
    if (board.start == StartState::Programmed && board.coffPath.empty()) {
      error = "--program-from needs a file";
      return false;
    }
  }
  // This has to wait for the end because --link may come before --boards: whether a number is
  // added depends on the final count.
  NameLinks();
  return true;
}

bool CSimOptions::Apply(const std::string& option, const std::string& value, std::string& error) {
  if (option == "--help" || option == "-h") {
    m_help = true;
  } else if (option == "--version") {
    m_version = true;
  } else if (option == "--run") {
    m_run = true;
  } else if (option == "--board") {
    return SelectBoard(value, error);
  } else if (kProgramOptions.count(option)) {
    // Once a board has been selected the boards may differ, and a new --boards would copy the
    // first board's private settings to the others.
    if (m_selected) {
      error = option + " applies to every board: give it before the first --board";
      return false;
    }
    return ApplyProgram(option, value, error);
  } else if (m_selected) {
    return ApplyBoard(m_boards[*m_selected], option, value, error);
  } else {
    // No board is selected yet, so the option goes to all boards that exist. Boards added by a
    // later --boards get it through the copy, which makes "--din 0520 --boards 4" and "--boards 4
    // --din 0520" equal.
    for (BoardConfig& board : m_boards) {
      if (!ApplyBoard(board, option, value, error)) {
        return false;
      }
    }
  }
  return true;
}

bool CSimOptions::ApplyProgram(const std::string& option, const std::string& value,
                               std::string& error) {
  if (option == "--boards") {
    return SetBoardCount(value, error);
  }
  if (option == "--baud") {
    std::optional<unsigned long> baud = Number(value, 10, 4000000);
    if (!baud) {
      return Invalid(option, value, error);
    }
    for (BoardConfig& board : m_boards) {
      board.baud = static_cast<int>(*baud);
    }
  } else if (option == "--link") {
    m_link = value;
  } else if (option == "--flash-out") {
    m_flashOut = value;
  } else if (option == "--verify") {
    m_verify = value;
  } else if (option == "--write-algos") {
    // A directory always ends in a slash here, "out" becoming "out/". Empty stays empty, because
    // that means the option was not given.
    m_algosDir = value.empty() || value.back() == '/' ? value : value + "/";
  }
  return true;
}

// Every board so far has had the same options, so the new boards start as copies of the first.
bool CSimOptions::SetBoardCount(const std::string& value, std::string& error) {
  std::optional<unsigned long> count = Number(value, 10, kMaxBoards);
  if (!count || *count == 0) {
    return Invalid("--boards", value, error);
  }
  // Resizing also works downwards: a second --boards with a smaller number drops the boards at the
  // end.
  m_boards.resize(*count, m_boards.front());
  return true;
}

bool CSimOptions::SelectBoard(const std::string& value, std::string& error) {
  std::optional<unsigned long> number = Number(value, 10, kMaxBoards);
  if (!number || *number == 0) {
    return Invalid("--board", value, error);
  }
  // Checked against the count so far, hence the hint about order in the message.
  if (*number > m_boards.size()) {
    error = "there is no board " + value + " of " + std::to_string(m_boards.size()) +
            " (give --boards before --board)";
    return false;
  }
  // Boards are numbered from 1 for the user and from 0 in the vector. Zero was refused above, so
  // the subtraction cannot wrap, and the index stays valid because --boards is not accepted after
  // this.
  m_selected = *number - 1;
  return true;
}

void CSimOptions::NameLinks() {
  for (size_t i = 0; i < m_boards.size(); ++i) {
    m_boards[i].linkPath = Numbered(m_link, i);
  }
}

std::string CSimOptions::FlashOutOf(size_t index) const {
  return Numbered(m_flashOut, index);
}

// A name given once stands for every board: as given with one board, numbered from 1 with
// several.
std::string CSimOptions::Numbered(const std::string& base, size_t index) const {
  // With four boards, "/tmp/b" at index 2 becomes "/tmp/b3". An empty base stays empty, so a name
  // that was not given does not turn into "1" or "2".
  return base.empty() || m_boards.size() == 1 ? base : base + std::to_string(index + 1);
}

// The limits in this text are typed in by hand: 32 boards repeats kMaxBoards and 1000 ms repeats
// kMaxLatencyMs, so a change to either constant has to be made here too.
std::string CSimOptions::Usage() {
  return R"(Usage: kestrin-sim [options]

A simulated KORVAN-VX7X board on a pseudo-terminal. Prints the path of the host's end of the
line (one line per board), then one summary line per run (each time the host closes the
line).

Program:
  --boards N             run N independent boards (1 to 32, default 1), each on its own
                         pseudo-terminal: their paths are printed one a line in board
                         order, and with N > 1 every summary and verify line starts with
                         board=K
  --baud N               pace what the boards send at N baud, 8N1 (default 38400; 0 = as
                         fast as possible)
  --link PATH            keep a symbolic link to the host's end at PATH; with N > 1 boards
                         at PATH1 ... PATHN
  --flash-out FILE       write the flash to FILE at exit and on SIGUSR1; with N > 1 boards
                         to FILE1 ... FILEN
  --verify FILE          at exit, say whether the flash holds this COFF program (exit
                         code 3 when it does not, on any board)
  --write-algos DIR      write the Algos tree under DIR and exit (with --run: then run)
  --run                  run the boards after --write-algos
  -h, --help             this text
  --version              print the program's version

Board (before any --board: every board; after --board K: board K only):
  --board K              the board (1 to N) that the board options which follow are for
  --din HEX              DIN word the kernel reports (default 0510; 0520 and 0810 have
                         code security)
  --latency MS           hand what the board sends to the host in bursts at most every MS
                         milliseconds, as a USB serial adapter does (0 to 1000; default 0,
                         off; 16 is a common adapter setting)
  --flash-timing real|instant  real: Clear, Erase and Program take the time a small
                         on-chip flash takes before their status (default instant)
  --boot-loader strict|lenient  strict: every byte that arrives once the answer to the sync
                         byte has gone out is the kernel's, so a sync byte that crossed the
                         answer breaks the download, as on a real board; lenient: such sync
                         bytes are dropped (default strict)
  --plug-cycle IDLE:AWAY  boards come and go: once a board has answered and then sent
                         nothing for IDLE ms, it is pulled (its line hangs up, the link
                         goes) and a fresh board is plugged in AWAY ms later behind the
                         same link; a board answers its boot loader once per plug-in
  --program-from FILE    start with the flash holding this COFF program
  --lock-file FILE       start locked: FILE holds the four password words (hex) for
                         0x0040..0x0043

Faults, board options too (STREAM is run, kernel, security, clear, erase, program or
block; byte N counts from 0 within it; blocks count from 0):
  --no-sync-answer       never answer the sync byte
  --sync-answer HEX[,HEX...]  answer the sync with these bytes instead of AA
  --echo-drop STREAM:N   do not echo byte N of STREAM
  --echo-alter STREAM:N  echo byte N of STREAM with its bits inverted
  --first-true HEX       send this instead of the packet's first TRUE word (1)
  --second-true HEX      send this instead of the packet's second TRUE word (1)
  --packet-extra HEX[,HEX...]  send these bytes right after the DIN packet
  --packet-bytes N       send only the first N (0 to 5) bytes of the DIN packet
  --status WHERE:HEX     answer this non-zero status at WHERE (clear, erase or block:N)
                         without doing the work
  --status-delay WHERE:MS  send the status at WHERE only after MS milliseconds more
  --no-flag-answer N|last  do not answer the last-block flag word of block N (or the
                         word 1 that ends the run)
  --hang-up STREAM:N     close the line on receiving byte N of STREAM

Example: kestrin-sim --boards 4 --link /tmp/b --board 3 --hang-up block:2
)";
}

}  // namespace sim
