/*
 * Runs the check of a station's job on files in a temporary folder and judges it by its return
 * value and its two streams. The fixture writes a small image, Job() builds a job that names that
 * image by its digest, and the tests then change the job or the files beside it. Check() saves the
 * job and runs the command on it. A sound job gives 0 and a printed plan, a refused one gives 2,
 * an error text and no plan. Since the digest is read from disk, the image has to be in place
 * before Job() is called.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/CJobCommand.h"
#include "platform/CMemorySettingsStore.h"
#include "platform/Sha256.h"
#include "support/TempDir.h"
#include "tools/CoffWriter.h"

namespace {

using Json = nlohmann::json;

// An image with code at 0x0100, a data table on page 1 and a reserved place for the number.
coffwriter::File Image() {
  coffwriter::File file;
  coffwriter::Section text;
  text.name = ".text";
  text.virtualAddress = 0x0100;
  text.words.assign(16, 0x1234);
  coffwriter::Section serial;
  serial.name = ".serial";
  serial.virtualAddress = 0x3F00;
  serial.flags = 0x0080;
  // The section claims two words at 0x3F00 but brings no contents, so the image does not program
  // the place itself and the job's two-word number fits it.
  serial.hasRawData = false;
  serial.sizeOverride = 2;
  coffwriter::Section table;
  table.name = ".table";
  // Same address as .serial; only the page tells the two apart.
  table.virtualAddress = 0x3F00;
  table.flags = 0x0040;
  table.page = 1;
  table.words = {1};
  // The order matters: the last argument of each symbol is a section's place in this list, counted
  // from 1, and a case below changes the code through sections[0].
  file.sections = {text, serial, table};
  file.symbols = {coffwriter::MakeSymbol("_main", 0x0100, 1),
                  coffwriter::MakeSymbol("_board_serial", 0x3F00, 2),
                  coffwriter::MakeSymbol("_table", 0x3F00, 3)};
  return file;
}

// The members are public because the lambdas in the case table reach them through a JobCheckTest
// reference, which protected access would not allow from a test's derived class.
class JobCheckTest : public ::testing::Test {
 public:
  void SetUp() override { WriteImage(Image()); }
  void WriteImage(const coffwriter::File& file) {
    ASSERT_TRUE(coffwriter::WriteFile(m_dir.Path() + "board.out", file));
  }
  Json Job() const {
    return Json{{"image", "board.out"},
                {"sha256", CSha256::OfFile(m_dir.Path() + "board.out")},
                {"sectors", {0, 1}},
                {"lock", "default-setting"},
                {"slots", {"/dev/serial/by-path/a", "/dev/serial/by-path/b"}},
                {"number",
                 {{"symbol", "_board_serial"},
                  {"words", 2},
                  {"format", "binary"},
                  {"counter", {{"file", "serial.counter"}, {"start", 1}, {"last", 100}}}}},
                {"record", "station.jsonl"}};
  }
  int Check(const Json& job) {
    const std::string path = m_dir.Path() + "job.json";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // command reads it.
    std::ofstream(path) << job.dump(2);
    // A test may call this many times; emptied streams let it judge the latest run alone.
    m_out.str("");
    m_err.str("");
    return CJobCommand(m_settings, m_out, m_err).Check(path);
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(m_dir.Path() + name) << text;
  }

  TempDir m_dir{"job-check-"};
  CMemorySettingsStore m_settings;
  std::ostringstream m_out;
  std::ostringstream m_err;
};

TEST_F(JobCheckTest, ASoundJobIsPrintedAsWhatTheStationWillDo) {
  ASSERT_EQ(Check(Job()), 0) << m_err.str();
  const std::string out = m_out.str();
  EXPECT_NE(out.find("into sectors 0, 1"), std::string::npos) << out;
  EXPECT_NE(out.find("\"Default Password\" setting"), std::string::npos) << out;
  EXPECT_NE(out.find("2 slot(s): /dev/serial/by-path/a /dev/serial/by-path/b"), std::string::npos)
      << out;
  EXPECT_NE(out.find("at _board_serial (0x3F00), 2 word(s), binary, low-first"), std::string::npos)
      << out;
  EXPECT_NE(out.find("1 to 100 by 1 (next 1, 100 left)"), std::string::npos) << out;
  EXPECT_NE(out.find(m_dir.Path() + "station.jsonl"), std::string::npos) << out;
  EXPECT_TRUE(m_err.str().empty());
}

TEST_F(JobCheckTest, AListSourceIsShownWithWhatIsLeftOfIt) {
  // The comment and the blank line do not count, which leaves three numbers. The state file has
  // 501 as given, so 502 is next and two are left.
  Write("numbers.txt", "# batch 7\n501\n\n502\n503\n");
  Write("numbers.txt.state", "{\"given\": [501]}");
  Json job = Job();
  job["number"].erase("counter");
  job["number"]["list"] = {{"file", "numbers.txt"}};
  ASSERT_EQ(Check(job), 0) << m_err.str();
  EXPECT_NE(m_out.str().find("from the list " + m_dir.Path() +
                             "numbers.txt: 3 numbers, next 502, 2 left"),
            std::string::npos)
      << m_out.str();
}

// What a station would refuse before its first port opens, job check refuses with status 2
// and one line that says what to mend.
TEST_F(JobCheckTest, WhatAStationWouldRefuseIsRefused) {
  struct Case {
    const char* what;
    std::function<void(Json&, JobCheckTest&)> mutate;
    const char* error;
  };
  const Case cases[] = {
      {"another image under the name",
       [](Json&, JobCheckTest& t) {
         coffwriter::File other = Image();
         // The job already holds the digest of the unchanged image, so one different word is
         // enough for a mismatch.
         other.sections[0].words[3] = 0x9999;
         t.WriteImage(other);
       },
       "is not the image the job names"},
      {"no such symbol", [](Json& j, JobCheckTest&) { j["number"]["symbol"] = "_serial"; },
       "the image has no symbol _serial"},
      {"number over the image's own words",
       [](Json& j, JobCheckTest&) { j["number"]["symbol"] = "_main"; },
       "fall on words the image programs itself"},
      {"number over the password words",
       [](Json& j, JobCheckTest&) {
         // Without the symbol the address alone places the number. Its two words take 0x003F and
         // 0x0040.
         j["number"].erase("symbol");
         j["number"]["address"] = "0x003F";
       },
       "fall on the password words"},
      {"symbol in data memory", [](Json& j, JobCheckTest&) { j["number"]["symbol"] = "_table"; },
       "lies in data memory"},
      {"a damaged symbol table",
       [](Json& j, JobCheckTest& t) {
         coffwriter::File damaged = Image();
         damaged.symbolCountOverride = 1000;
         t.WriteImage(damaged);
         // The digest is renewed to match the damaged file; otherwise the job could be refused for
         // the wrong image, as in the first case.
         j["sha256"] = CSha256::OfFile(t.m_dir.Path() + "board.out");
       },
       "cannot be loaded: File is truncated or damaged"},
      {"a malformed passwords file",
       [](Json& j, JobCheckTest& t) {
         t.Write("lock.txt", "lock 1 2 3\n");
         j["lock"] = "passwords-file";
         j["passwords"] = "lock.txt";
       },
       "the job's passwords file"},
      {"a record over the counter",
       [](Json& j, JobCheckTest& t) {
         // The counter file is well formed and has a number to give, so the shared name is what is
         // left to refuse.
         t.Write("serial.counter", "{\"next\": 1, \"returned\": []}");
         j["record"] = "serial.counter";
       },
       "the job's field \"record\" names"},
      {"a used-up counter",
       [](Json&, JobCheckTest& t) {
         // No next number and none returned: nothing remains to hand out.
         t.Write("serial.counter", "{\"next\": null, \"returned\": []}");
       },
       "every number of the counter"},
      {"a list with a number twice",
       [](Json& j, JobCheckTest& t) {
         t.Write("numbers.txt", "7\n8\n7\n");
         j["number"].erase("counter");
         j["number"]["list"] = {{"file", "numbers.txt"}};
       },
       "numbers.txt, line 3: 7 is in the list already (line 1)"},
      {"a used-up list",
       [](Json& j, JobCheckTest& t) {
         t.Write("numbers.txt", "7\n8\n");
         t.Write("numbers.txt.state", "{\"given\": [7, 8]}");
         j["number"].erase("counter");
         j["number"]["list"] = {{"file", "numbers.txt"}};
       },
       "every number of the list"},
      {"a record over the list's state",
       [](Json& j, JobCheckTest& t) {
         // One number is still free here, so the list is not used up and the clash with its state
         // file decides.
         t.Write("numbers.txt", "7\n");
         t.Write("numbers.txt.state", "{\"given\": []}");
         j["number"].erase("counter");
         j["number"]["list"] = {{"file", "numbers.txt"}};
         j["record"] = "numbers.txt.state";
       },
       "the job's field \"record\" names"},
      {"a field misspelt", [](Json& j, JobCheckTest&) { j["slot"] = j["slots"]; }, "\"slot\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one folder, so a counter or list left by an earlier case would change the
    // outcome of a later one.
    for (const char* file : {"serial.counter", "numbers.txt", "numbers.txt.state"}) {
      std::filesystem::remove(m_dir.Path() + file);
    }
    // An earlier case may have replaced the image. It is restored before Job() takes the digest,
    // and the case makes its change last.
    WriteImage(Image());
    Json job = Job();
    c.mutate(job, *this);
    EXPECT_EQ(Check(job), 2);
    EXPECT_NE(m_err.str().find(c.error), std::string::npos) << m_err.str();
    EXPECT_TRUE(m_out.str().empty());
  }
}

}  // namespace
