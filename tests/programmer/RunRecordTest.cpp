/*
 * Checks how a finished run is written down and how its messages reach a front end. A record is
 * compared as an exact line of JSON, once filled in and once nearly empty, and then as a row of a
 * text table. The prompt tests put a recording front end behind CBoardPrompts, which tags what a
 * board says with its number, holds it back during a start and remembers the text that sums up the
 * run.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "programmer/CBoardPrompts.h"
#include "programmer/RunRecord.h"
#include "programmer/RunTable.h"

namespace {

using namespace std::chrono;

// 2026-03-05 07:08:09.042 UTC.
system_clock::time_point Morning() {
  // Built from sys_days, which counts in UTC, so the expected text is the same whatever time zone
  // the machine is set to.
  return sys_days(year(2026) / 3 / 5) + hours(7) + minutes(8) + seconds(9) + milliseconds(42);
}

// Shared by the JSON and the table test, so a changed field here changes the expectations of both.
RunRecord Succeeded() {
  RunRecord record;
  record.start = Morning();
  // Has more digits than either output keeps: the JSON rounds it to 9.413, the table to 9.4 s.
  record.durationSeconds = 9.4127;
  record.host = "bench-3";
  record.version = "1.0.2";
  record.port = "COM2";
  record.devicePath = "/dev/ttyUSB1";
  record.usbSerial = "A1B2C3";
  record.din = 0x0521;
  record.deviceRow = 0x0520;
  record.image = {"app.out", 33150, std::string(64, 'e')};
  // Bits 0, 1 and 3, written out as [0,1,3].
  record.sectorMask = 0x000B;
  record.passwordsProgrammed = true;
  record.lock = LockState::SentConfirmed;
  // 0x0000-0x003f is 64 words and 0x8000-0x8003 is 4, which makes the 68.
  record.plan =
      RunPlan{0x000B, {{0x0000, 0x003f}, {0x8000, 0x8003}}, 68, LockSource::PasswordsFile, ""};
  record.result = RunResult::Succeeded;
  // The line breaks, tabs and trailing blanks are there on purpose: JSON must escape them, the
  // table must fold them away.
  record.message = "Programming completed succesfully !\n Terminating programmer. \n\t\t";
  return record;
}

TEST(RunRecord, IsOneLineOfJsonWithNumbersAsNumbersAndHexWordsAsStrings) {
  // The whole line is compared, so the order of the keys and the closing newline are fixed too.
  // "sectors" and "lock" occur twice: inside the plan they say what was intended and where the
  // lock comes from, outside it what the run did.
  EXPECT_EQ(Succeeded().JsonLine(),
            "{\"start\":\"2026-03-05T07:08:09.042Z\",\"duration\":9.413,\"host\":\"bench-3\","
            "\"version\":\"1.0.2\",\"port\":\"COM2\",\"device\":\"/dev/ttyUSB1\","
            "\"usbSerial\":\"A1B2C3\",\"din\":\"0x0521\",\"deviceRow\":\"0x0520\","
            "\"imageFile\":\"app.out\",\"imageSize\":33150,\"imageSha256\":\"" +
                std::string(64, 'e') +
                "\",\"sectors\":[0,1,3],\"passwordsProgrammed\":true,\"result\":\"succeeded\","
                "\"message\":\"Programming completed succesfully !\\n Terminating programmer. "
                "\\n\\t\\t\",\"detail\":\"\",\"plan\":{\"sectors\":[0,1,3],\"ranges\":"
                "[\"0x0000-0x003f\",\"0x8000-0x8003\"],\"words\":68,\"lock\":\"passwords-file\","
                "\"refusal\":null},\"lock\":\"locked\"}\n");
}

// A board that never got as far as identification: nothing it did not learn is made up.
TEST(RunRecord, WhatTheRunNeverLearntIsNull) {
  // The fields left unset show which defaults become null and which do not: host, usbSerial and
  // the checksum turn from empty to null, while an empty version stays an empty string and a size
  // of 0 stays a number. The result of an untouched record is "failed", so a run has to set
  // success explicitly.
  RunRecord record;
  record.start = Morning();
  record.port = "/dev/ttyUSB9";
  record.devicePath = "/dev/ttyUSB9";
  record.image = {"app.out", 0, ""};
  record.message = "Failed to open /dev/ttyUSB9";
  record.detail = "no such device: /dev/ttyUSB9";
  EXPECT_EQ(record.JsonLine(),
            "{\"start\":\"2026-03-05T07:08:09.042Z\",\"duration\":0.000,\"host\":null,"
            "\"version\":\"\",\"port\":\"/dev/ttyUSB9\",\"device\":\"/dev/ttyUSB9\","
            "\"usbSerial\":null,\"din\":null,\"deviceRow\":null,\"imageFile\":\"app.out\","
            "\"imageSize\":0,\"imageSha256\":null,\"sectors\":null,"
            "\"passwordsProgrammed\":false,\"result\":\"failed\","
            "\"message\":\"Failed to open /dev/ttyUSB9\","
            "\"detail\":\"no such device: /dev/ttyUSB9\",\"plan\":null,\"lock\":\"none\"}\n");
}

// Whatever a message or a name holds, the record stays one valid line of JSON.
TEST(RunRecord, StringsAreEscapedAndStayValidUtf8) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"tab\there", "\"tab\\there\""},
      {"two\nlines\r", "\"two\\nlines\\r\""},
      {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
      {std::string("nul\0bell\a", 9), "\"nul\\u0000bell\\u0007\""},
      {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},  // kept as written
      {"smile \xf0\x9f\x98\x80", "\"smile \xf0\x9f\x98\x80\""},
      {"past U+10FFFF \xf4\x90\x80\x80", "\"past U+10FFFF \\ufffd\\ufffd\\ufffd\\ufffd\""},
      {"latin1 \xe9!", "\"latin1 \\ufffd!\""},  // no UTF-8
      {"cut \xe2\x82", "\"cut \\ufffd\\ufffd\""},
      {"overlong \xc0\xaf", "\"overlong \\ufffd\\ufffd\""},
      {"surrogate \xed\xa0\x80", "\"surrogate \\ufffd\\ufffd\\ufffd\""},
  };
  for (const Case& c : cases) {
    RunRecord record;
    record.message = c.text;
    const std::string line = record.JsonLine();
    // The key before and the comma after pin the whole value, so extra characters at either end
    // would not match.
    const std::string field = "\"message\":" + c.json + ",";
    EXPECT_NE(line.find(field), std::string::npos) << c.json << " in " << line;
    // The first newline found must be the last character, which shows that none from the message
    // got through unescaped.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
  }
}

// Each run of blanks, tabs and newlines in a message becomes one space, and those at its end go. A
// column is as wide as its longest entry plus two spaces: "/dev/ttyUSB0" has 12 characters, so the
// second column starts after 14. A DIN that was not learnt shows as "-".
TEST(RunTable, FoldsMessagesAndLinesUpItsColumns) {
  RunRecord failed;
  failed.port = "/dev/ttyUSB0";
  failed.devicePath = "/dev/ttyUSB0";
  failed.durationSeconds = 3.04;
  failed.message =
      "Lost the connection to the target on /dev/ttyUSB0.\n\t\tTerminating  Programmer";
  EXPECT_EQ(run_table::AsText({Succeeded(), failed}),
            "Board         Device        DIN     Result     Time   Message\n"
            "COM2          /dev/ttyUSB1  0x0521  succeeded  9.4 s  Programming completed "
            "succesfully ! Terminating programmer.\n"
            "/dev/ttyUSB0  /dev/ttyUSB0  -       failed     3.0 s  Lost the connection to the "
            "target on /dev/ttyUSB0. Terminating Programmer\n");
}

// Records what reached it and who it came from, and answers every question with its answer.
class BoardMessages : public IBoardMessages {
 public:
  // The board's number goes into the text, so one comparison checks both who spoke and what was
  // said.
  void BoardMessage(int board, const std::string& text, MessageKind, const std::string&) override {
    told.push_back(std::to_string(board) + ": " + text);
  }
  std::optional<PassWordAnswer> AskSectorsAndPasswords(int board, const PassWordRequest&) override {
    asked.push_back(board);
    return answer;
  }
  void BoardPlanned(int, const RunPlan&) override {}
  void BoardStartFailed(int board, const std::vector<SaidMessage>& said) override {
    // One inner list for each failed start, so that a start reported twice would show up in the
    // size.
    failedStarts.emplace_back();
    for (const SaidMessage& message : said) {
      failedStarts.back().push_back(std::to_string(board) + ": " + message.text);
    }
  }
  std::vector<std::string> told;
  std::vector<std::vector<std::string>> failedStarts;
  std::vector<int> asked;
  std::optional<PassWordAnswer> answer;
};

TEST(BoardPrompts, TagMessagesWithTheBoardAndKeepItsFirstFailure) {
  BoardMessages messages;
  CBoardPrompts prompts(3, messages);
  prompts.Message("Failed to open COM4", MessageKind::Warning, "no such device");
  prompts.Message("Could not start Programmer !", MessageKind::Warning, "");
  EXPECT_EQ(messages.told, (std::vector<std::string>{"3: Failed to open COM4",
                                                     "3: Could not start Programmer !"}));
  // The second warning does not replace the first, which names the cause; its detail is kept with
  // it.
  EXPECT_EQ(prompts.Said(), "Failed to open COM4");
  EXPECT_EQ(prompts.SaidDetail(), "no such device");
}

// Held while the board starts: a front end is told nothing until the start is known to have
// passed (each message in turn) or failed (all of them and the start's end, as one failure).
TEST(BoardPrompts, HoldWhatAStartSaysUntilItsOutcomeIsKnown) {
  for (const bool passed : {true, false}) {
    SCOPED_TRACE(passed ? "passed" : "failed");
    BoardMessages messages;
    CBoardPrompts prompts(2, messages);
    // Has to come before the first message, or that message would go straight through.
    prompts.HoldForStart();
    prompts.Message("Reading the settings", MessageKind::Information, "");
    prompts.Message("File is truncated or damaged.", MessageKind::Error, "12 bytes");
    EXPECT_TRUE(messages.told.empty());
    EXPECT_TRUE(messages.failedStarts.empty());

    passed ? prompts.StartPassed() : prompts.StartFailed();
    // Once the outcome is known nothing is held any more, so this one arrives at once in both
    // passes.
    prompts.Message("Afterwards", MessageKind::Warning, "");
    const std::vector<std::string> held = {"2: Reading the settings",
                                           "2: File is truncated or damaged."};
    EXPECT_EQ(messages.failedStarts.size(), passed ? 0u : 1u);
    std::vector<std::string> expected = passed ? held : std::vector<std::string>{};
    expected.push_back("2: Afterwards");
    EXPECT_EQ(messages.told, expected);
    // The last line was not sent by the test: StartFailed adds it to what was held. None of the
    // held texts may also arrive as single messages, which the comparison of told above makes sure
    // of.
    if (!passed) {
      EXPECT_EQ(
          messages.failedStarts[0],
          (std::vector<std::string>{"2: Reading the settings", "2: File is truncated or damaged.",
                                    "2: Could not start Programmer !"}));
    }
    // The information that came first is passed over, because a warning or an error outranks it.
    // The outcome of the start makes no difference here.
    EXPECT_EQ(prompts.Said(), "File is truncated or damaged.");
  }
}

TEST(BoardPrompts, AskTheFrontEndForEachBoardAndPassItsAnswerOn) {
  BoardMessages messages;
  messages.answer = PassWordAnswer{};
  messages.answer->m_bFlagS2 = 0;
  messages.answer->m_strPass0 = "1234";
  CBoardPrompts first(0, messages);
  CBoardPrompts second(1, messages);
  const PassWordRequest request{1, 4, "a5c3"};
  // Two boards share one front end, and the order in asked shows that each question carried its
  // own board's number.
  for (CBoardPrompts* prompts : {&first, &second}) {
    const std::optional<PassWordAnswer> given = prompts->AskSectorsAndPasswords(request);
    ASSERT_TRUE(given.has_value());
    EXPECT_EQ(given->m_bFlagS2, 0);
    EXPECT_EQ(given->m_strPass0, "1234");
  }
  EXPECT_EQ(messages.asked, (std::vector<int>{0, 1}));

  // An empty answer means the operator cancelled; it must come through as empty and not as a
  // default answer, which would choose sectors.
  messages.answer.reset();
  CBoardPrompts cancelling(2, messages);
  EXPECT_FALSE(cancelling.AskSectorsAndPasswords(request).has_value());
}

TEST(BoardPrompts, TheSuccessMessageIsWhatASucceededRunSaid) {
  BoardMessages messages;
  CBoardPrompts prompts(0, messages);
  prompts.Message("Programming completed succesfully !", MessageKind::Information, "");
  // With no warning or error to report, the information is what remains.
  EXPECT_EQ(prompts.Said(), "Programming completed succesfully !");
}

}  // namespace
