/*
 * Feeds command lines and passwords files straight to their parsers and checks what comes back, in
 * the test's own process. The command-line tests go through one helper that puts the program name
 * in front, then look at the filled CliOptions or at the error text; the passwords tests hand
 * CPasswordsFile::Parse a string stream. Refused command lines stand in two tables, whose loops
 * use new option and error objects for each row and compare the message whole, so a reworded
 * message has to be changed here too.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "cli/CCliOptions.h"
#include "programmer/CPasswordsFile.h"

namespace {

// The list is taken by value because the program name is inserted at its front, which leaves the
// rows of the tables as they were. The words "ports" and "--map=3" arrive as argc 3. Unlike main's
// argv, the array has no null pointer after the last word, so the parser has to stop at argc.
bool Parse(std::vector<const char*> args, CliOptions& options, std::string& error) {
  args.insert(args.begin(), "kestrin-cli");
  return CCliOptions::Parse(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(CliOptions, ProgramTakesEveryOption) {
  CliOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"program", "app.out", "--port", "3", "--home", "/opt/k", "--sectors", "0,2",
                     "--passwords", "-", "--same-password", "--trace", "t.txt"},
                    o, error))
      << error;
  EXPECT_EQ(o.command, CliOptions::Command::Program);
  EXPECT_EQ(o.file, "app.out");
  // ASSERT rather than EXPECT: the next lines index the vector, and going on with an empty one
  // would read past its end.
  ASSERT_EQ(o.lines.size(), 1u);
  EXPECT_EQ(o.lines[0].port, 3);
  EXPECT_EQ(o.lines[0].device, "");
  EXPECT_EQ(o.home, "/opt/k");
  // The list of numbers becomes one flag for each sector, with the sector number as the index:
  // "0,2" sets elements 0 and 2 and leaves 1 and 3 at zero.
  EXPECT_EQ(o.sectors, (std::array<int, 4>{1, 0, 1, 0}));
  EXPECT_EQ(o.passwordsFile, "-");
  EXPECT_TRUE(o.samePassword);
  EXPECT_FALSE(o.skipPassword);
  EXPECT_EQ(o.trace, "t.txt");
}

TEST(CliOptions, DefaultsMatchTheDialog) {
  CliOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"program", "app.out", "--device", "/dev/ttyUSB0"}, o, error)) << error;
  EXPECT_EQ(o.sectors, (std::array<int, 4>{1, 1, 1, 1}));
  EXPECT_FALSE(o.cancelAtDialog);
}

// Each --device and --port is one board, in the order given; what they name is checked when
// the run starts (the mapping may make two of them one line).
TEST(CliOptions, EveryDeviceAndPortIsABoardOfItsOwn) {
  CliOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"program", "app.out", "--port", "2", "--device", "/dev/ttyUSB0", "--port", "2",
                     "--log", "run.jsonl"},
                    o, error))
      << error;
  // Port 2 is given twice and has to stay twice: the lines are port 2, the device, port 2, neither
  // merged nor sorted.
  ASSERT_EQ(o.lines.size(), 3u);
  EXPECT_EQ(o.lines[0].port, 2);
  EXPECT_EQ(o.lines[1].device, "/dev/ttyUSB0");
  // Port 0 marks a board named by its path. It cannot be mistaken for a choice of the user, since
  // --port accepts 1 to 4 only.
  EXPECT_EQ(o.lines[1].port, 0);
  EXPECT_EQ(o.lines[2].port, 2);
  EXPECT_EQ(o.log, "run.jsonl");
}

TEST(CliOptions, BadUsageIsRefusedWithItsReason) {
  struct Case {
    std::vector<const char*> args;
    std::string reason;
  };
  const std::string sectors =
      "--sectors takes a list of one or more sector numbers 0 to 3, for instance 0,2";
  const std::string noLine = "program needs a --device PATH or --port N for each board";
  // Several values sit just outside what is accepted: 5 for ports 1 to 4, 4 for sectors 0 to 3,
  // "0," with nothing after its comma. Where a row lacks several things, it also fixes which one
  // is reported: {"program"} has neither file nor board, and the file is named. In the --trace
  // row, a port and a device count together as two boards.
  const Case cases[] = {
      {{}, "no command given"},
      {{"flash"}, "unknown command flash"},
      {{"program"}, "program needs a COFF file"},
      {{"program", "app.out"}, noLine},
      {{"program", "app.out", "--home", "/opt/k"}, noLine},
      {{"program", "app.out", "--port", "1", "--device", "/dev/ttyS1", "--trace", "t.txt"},
       "--trace records one board's line; it cannot be used with several boards"},
      {{"program", "app.out", "--port", "5"}, "--port takes a number from 1 to 4"},
      {{"program", "app.out", "--port", "x"}, "--port takes a number from 1 to 4"},
      {{"program", "app.out", "--port"}, "option --port needs a value"},
      {{"program", "app.out", "--device", "/dev/x", "--sectors", "4"}, sectors},
      {{"program", "app.out", "--device", "/dev/x", "--sectors", "0,"}, sectors},
      {{"program", "app.out", "--device", "/dev/x", "--sectors", ""}, sectors},
      {{"program", "app.out", "--device", "/dev/x", "--sectors", ","}, sectors},
      {{"program", "app.out", "--device", "/dev/x", "--bogus"}, "unknown option --bogus"},
      {{"program", "app.out", "--device", "/dev/x", "--password", "a5c3"},
       "unknown option --password"},
      {{"program", "a.out", "b.out", "--device", "/dev/x"},
       "only one file can be programmed at a time"},
      {{"ports", "--map", "0", "/dev/ttyUSB0"},
       "ports --map takes a COM number from 1 to 4 and a device path"},
      {{"ports", "--map", "2"}, "option --map needs a value"},
      {{"ports", "--list"}, "unknown option --list"},
      {{"home", "/a", "/b"}, "home takes at most one folder"},
      {{"job", "job.json"}, "job takes check and one job file: kestrin-cli job check JOB"},
      {{"job", "check"}, "job takes check and one job file: kestrin-cli job check JOB"},
      {{"job", "check", "a.json", "b.json"},
       "job takes check and one job file: kestrin-cli job check JOB"},
      {{"job", "run", "a.json"}, "job takes check and one job file: kestrin-cli job check JOB"},
      {{"station"}, "station takes one job file: kestrin-cli station JOB"},
      {{"station", "a.json", "b.json"}, "station takes one job file: kestrin-cli station JOB"},
  };
  for (const Case& c : cases) {
    CliOptions o;
    std::string error;
    std::string joined;
    for (const char* a : c.args) {
      joined += std::string(a) + " ";
    }
    EXPECT_FALSE(Parse(c.args, o, error)) << joined;
    EXPECT_EQ(error, c.reason) << joined;
  }
}

// Every option that takes a value takes it after '=' too; an empty value after '=' is empty,
// not the next word.
TEST(CliOptions, AValueCanFollowItsOptionAfterAnEqualsSign) {
  CliOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"program", "app.out", "--device=/dev/ttyUSB0", "--port=3", "--home=/opt/k",
                     "--sectors=0,2", "--passwords=-", "--log=run.jsonl"},
                    o, error))
      << error;
  ASSERT_EQ(o.lines.size(), 2u);
  EXPECT_EQ(o.lines[0].device, "/dev/ttyUSB0");
  EXPECT_EQ(o.lines[1].port, 3);
  EXPECT_EQ(o.home, "/opt/k");
  EXPECT_EQ(o.sectors, (std::array<int, 4>{1, 0, 1, 0}));
  EXPECT_EQ(o.passwordsFile, "-");
  EXPECT_EQ(o.log, "run.jsonl");

  // The word after "--log=" is an option on purpose. A parser that took the next word for a
  // missing value would store "--skip-password" as the log and leave skipPassword false, and the
  // checks below would fail.
  CliOptions empty;
  ASSERT_TRUE(
      Parse({"program", "app.out", "--port=1", "--trace=t.txt", "--log=", "--skip-password"}, empty,
            error))
      << error;
  EXPECT_EQ(empty.trace, "t.txt");
  EXPECT_EQ(empty.log, "");
  EXPECT_TRUE(empty.skipPassword);

  CliOptions map;
  ASSERT_TRUE(Parse({"ports", "--map=2", "/dev/ttyUSB1"}, map, error)) << error;
  EXPECT_EQ(map.mapPort, 2);
  EXPECT_EQ(map.mapPath, "/dev/ttyUSB1");
}

// What cannot all count at once is refused, naming the option, before anything is opened.
TEST(CliOptions, RepeatedAndClashingOptionsAreBadUsage) {
  struct Case {
    std::vector<const char*> args;
    std::string reason;
  };
  const std::string sectors =
      "--sectors takes a list of one or more sector numbers 0 to 3, for instance 0,2";
  const std::string emptyDevice = "--device needs the name of a device; it cannot be empty";
  // Repeating an option is refused even when both values agree, as with --sectors 0 twice, so the
  // rule is about the count and not about a conflict. The two password options are tried in both
  // orders and must give the same text. An empty device is refused even when --port 1 has already
  // named a board.
  const Case cases[] = {
      {{"program", "app.out", "--device=/dev/x", "--same-password", "--skip-password"},
       "--same-password excludes --skip-password"},
      {{"program", "app.out", "--skip-password", "--device", "/dev/x", "--same-password"},
       "--same-password excludes --skip-password"},
      {{"program", "app.out", "--device", "/dev/x", "--sectors", "0", "--sectors", "0"},
       "--sectors can be given only once"},
      {{"program", "app.out", "--device", "/dev/x", "--passwords", "-", "--passwords=p.txt"},
       "--passwords can be given only once"},
      {{"program", "app.out", "--device", "/dev/x", "--trace", "a.txt", "--trace", "b.txt"},
       "--trace can be given only once"},
      {{"program", "app.out", "--device", "/dev/x", "--log", "a.jsonl", "--log", "a.jsonl"},
       "--log can be given only once"},
      {{"program", "app.out", "--home", "/a", "--device", "/dev/x", "--home", "/b"},
       "--home can be given only once"},
      {{"program", "app.out", "--device", "/dev/x", "app.out"},
       "only one file can be programmed at a time"},
      {{"ports", "--map", "1", "/dev/x", "--map", "2", "/dev/y"}, "--map can be given only once"},
      {{"program", "app.out", "--device", ""}, emptyDevice},
      {{"program", "app.out", "--device="}, emptyDevice},
      {{"program", "app.out", "--port", "1", "--device=", "--same-password"}, emptyDevice},
      {{"program", "app.out", "--device", "/dev/x", "--sectors="}, sectors},
      {{"program", "app.out", "--device", "/dev/x", "--sectors=4"}, sectors},
      {{"program", "app.out", "--port=9"}, "--port takes a number from 1 to 4"},
      {{"program", "app.out", "--device", "/dev/x", "--passwords"},
       "option --passwords needs a value"},
      {{"ports", "--map=3"}, "option --map needs a value"},
      // No option takes a password, and an unknown one is named without its value.
      {{"program", "app.out", "--device", "/dev/x", "--password=a5c3"},
       "unknown option --password"},
      {{"program", "app.out", "--device", "/dev/x", "--unlock", "a5c3"}, "unknown option --unlock"},
  };
  for (const Case& c : cases) {
    CliOptions o;
    std::string error;
    std::string joined;
    for (const char* a : c.args) {
      joined += std::string(a) + " ";
    }
    EXPECT_FALSE(Parse(c.args, o, error)) << joined;
    EXPECT_EQ(error, c.reason) << joined;
  }
}

TEST(CliOptions, ACommandsHelpIsAskedForWithoutItsArguments) {
  // Several rows carry something that is refused in a plain command: "--port" without a value,
  // "--bogus", "program" without a file or board, "job check" without its job file. In each of
  // them asking for help has to win.
  const std::vector<std::pair<std::vector<const char*>, CliOptions::Command>> cases = {
      {{"program", "--help"}, CliOptions::Command::Program},
      {{"program", "app.out", "-h", "--bogus"}, CliOptions::Command::Program},
      {{"program", "--help", "--port"}, CliOptions::Command::Program},
      {{"ports", "--help"}, CliOptions::Command::Ports},
      {{"home", "-h"}, CliOptions::Command::Home},
      {{"job", "check", "--help"}, CliOptions::Command::Job},
  };
  for (const auto& [args, command] : cases) {
    CliOptions o;
    std::string error;
    ASSERT_TRUE(Parse(args, o, error)) << args.front() << ": " << error;
    ASSERT_TRUE(o.helpFor.has_value()) << args.front();
    EXPECT_EQ(*o.helpFor, command);
  }
  EXPECT_NE(CCliOptions::CommandUsage(CliOptions::Command::Program).find("--passwords FILE"),
            std::string::npos);
}

TEST(CliOptions, JobCheckTakesTheJobFile) {
  CliOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"job", "check", "line1/job.json"}, o, error)) << error;
  EXPECT_EQ(o.command, CliOptions::Command::Job);
  EXPECT_EQ(o.jobFile, "line1/job.json");
}

TEST(CliOptions, PortsMapTakesANumberAndAPath) {
  CliOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"ports", "--map", "2", "/dev/ttyUSB1"}, o, error)) << error;
  EXPECT_EQ(o.command, CliOptions::Command::Ports);
  EXPECT_EQ(o.mapPort, 2);
  EXPECT_EQ(o.mapPath, "/dev/ttyUSB1");
}

TEST(PasswordsFile, ReadsBothLinesAndLeavesMissingOnesEmpty) {
  // The comment line and the empty last line are passed over. The words are kept as typed: "1" is
  // not padded to "0001" and "AbCd" keeps its case. The missing lock line leaves an optional
  // without a value, which a caller can tell from four empty passwords.
  std::istringstream in("# bench 4\nunlock 1 22 333 AbCd\n\n");
  PasswordsFromFile p;
  std::string error;
  ASSERT_TRUE(CPasswordsFile::Parse(in, p, error)) << error;
  ASSERT_TRUE(p.unlock.has_value());
  EXPECT_EQ(*p.unlock, (std::array<std::string, 4>{"1", "22", "333", "AbCd"}));
  EXPECT_FALSE(p.lock.has_value());
}

// The same two lines as Notepad (UTF-8 with a mark) and PowerShell's > (UTF-16 LE with a mark,
// CRLF) save them.
TEST(PasswordsFile, ReadsWindowsEncodings) {
  const std::string lines = "# Prüfstand\r\nunlock 1 22 333 AbCd\r\nlock 4 3 2 1\r\n";
  std::string utf16 = "\xFF\xFE";
  // The u-umlaut is two bytes in UTF-8 but the single unit 0x00FC in UTF-16, so the text is put
  // together again from "# Pr", the byte FC and the rest from "fstand" on. All its characters are
  // below 0x100, so a zero high byte after each one is enough: 'u' becomes 75 00.
  for (const char c : std::string("# Pr\xFC") + lines.substr(lines.find("fstand"))) {
    utf16 += c;
    utf16 += '\0';
  }
  for (const std::string& text : {"\xEF\xBB\xBF" + lines, utf16}) {
    std::istringstream in(text);
    PasswordsFromFile p;
    std::string error;
    ASSERT_TRUE(CPasswordsFile::Parse(in, p, error)) << error;
    ASSERT_TRUE(p.unlock.has_value() && p.lock.has_value());
    EXPECT_EQ(*p.unlock, (std::array<std::string, 4>{"1", "22", "333", "AbCd"}));
    EXPECT_EQ(*p.lock, (std::array<std::string, 4>{"4", "3", "2", "1"}));
  }
}

// A mark is not a password's digit: only the leading one is taken away, and UTF-16 that was
// cut in half is refused rather than read shifted by a byte.
TEST(PasswordsFile, RefusesBrokenEncodingsAndHugeInputs) {
  // The first text is in two literals because a hexadecimal escape takes all the hex digits that
  // follow: "\xBF1" would be one escape. The second needs its explicit length of 7, as its zero
  // bytes would otherwise end it after three; behind the two bytes of the mark are five, so the
  // last unit is half. The third is one comment line of 71680 bytes.
  const std::string cases[] = {
      std::string("unlock \xEF\xBB\xBF") + "1 2 3 4\n",
      std::string("\xFF\xFEu\0n\0l", 7),
      std::string(70 * 1024, '#'),
  };
  for (const std::string& text : cases) {
    std::istringstream in(text);
    PasswordsFromFile p;
    std::string error;
    EXPECT_FALSE(CPasswordsFile::Parse(in, p, error)) << text.substr(0, 20);
    EXPECT_FALSE(error.empty());
  }
}

TEST(PasswordsFile, MalformedFilesAreRefusedWithoutQuotingThem) {
  // The last two rows have the right shape on each line: one gives unlock twice, and the other
  // starts with a word that is neither unlock nor lock.
  const char* cases[] = {
      "unlock 1 2 3\n",      // three fields
      "unlock 1 2 3 4 5\n",  // five fields
      "lock 12345 0 0 0\n",  // five digits
      "lock g000 0 0 0\n",   // not hexadecimal
      "lock 0 0 0 -1\n",     // sign
      "unlock 1 1 1 1\nunlock 2 2 2 2\n",
      "password 1 1 1 1\n",
  };
  for (const char* text : cases) {
    std::istringstream in(text);
    PasswordsFromFile p;
    std::string error;
    EXPECT_FALSE(CPasswordsFile::Parse(in, p, error)) << text;
    EXPECT_NE(error.find("line"), std::string::npos) << error;
    // A mistyped password is still close to the real one, so the message may point to the line but
    // not repeat its words.
    for (const char* secret : {"12345", "g000", "-1"}) {
      EXPECT_EQ(error.find(secret), std::string::npos) << error;
    }
  }
}

}  // namespace
