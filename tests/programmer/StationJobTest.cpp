/*
 * Checks how a station job written in JSON becomes a StationJob, and which jobs are refused with
 * what message. The parse tests start from one complete job, change a field or two and hand the
 * text to CStationJob::Parse with a made-up folder. The file tests write into a temporary
 * directory, since CStationJob::Read and CheckImage work on real paths and bytes. Expected errors
 * are matched on a fragment, so the rest of a sentence may change without breaking a test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Sha256.h"
#include "programmer/CStationJob.h"
#include "support/TempDir.h"

namespace {

using Json = nlohmann::json;

// Sixty-four hex digits, the length of a SHA-256 in hex. The parse tests need only that shape; the
// image test puts a real digest in its place.
const char kDigest[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A job that uses every field.
Json FullJob() {
  // A braced list whose elements are pairs that begin with a string becomes a JSON object, while
  // {0, 2} becomes an array. An edit that breaks this pattern changes the JSON type without a
  // compile error.
  return Json{{"image", "images/app.out"},
              {"sha256", kDigest},
              {"sectors", {0, 2}},
              {"lock", "passwords-file"},
              {"passwords", "lock.txt"},
              {"fileControlsPasswords", false},
              {"slots", {"/dev/serial/by-path/pci-0:1", "/dev/serial/by-path/pci-0:2"}},
              {"number",
               {{"symbol", "_board_serial"},
                {"words", 2},
                {"format", "bcd"},
                {"counter", {{"file", "serial.counter"}, {"start", 1000}, {"last", 9999}}}}},
              {"record", "/var/log/station.jsonl"},
              {"scanUnitId", true}};
}

// Compared element by element, so that either separator counts on Windows.
std::filesystem::path Path(const std::string& text) {
  // lexically_normal works on the text alone, so the files need not exist. Both sides of a
  // comparison have to go through here.
  return std::filesystem::path(text).lexically_normal();
}

// The folder stands for the place of the job file. Relative paths are resolved against it, so
// "images/app.out" becomes "/jobs/line1/images/app.out", while an absolute one such as the
// record's stays as it is.
bool Parse(const Json& job, StationJob& parsed, std::string& error) {
  return CStationJob::Parse(job.dump(), "/jobs/line1/", parsed, error);
}

TEST(StationJobTest, AFullJobIsReadWithItsPathsBesideTheJob) {
  StationJob job;
  std::string error;
  ASSERT_TRUE(Parse(FullJob(), job, error)) << error;
  EXPECT_EQ(Path(job.imagePath), Path("/jobs/line1/images/app.out"));
  EXPECT_EQ(job.sha256, kDigest);
  // One flag per sector instead of the list of numbers: {0, 2} sets elements 0 and 2, giving {1,
  // 0, 1, 0}.
  EXPECT_EQ(job.sectors, (std::array<int, 4>{1, 0, 1, 0}));
  EXPECT_EQ(job.lock, JobLock::PasswordsFile);
  EXPECT_EQ(Path(job.passwordsFile), Path("/jobs/line1/lock.txt"));
  EXPECT_EQ(job.slotNames.size(), 2u);
  EXPECT_EQ(Path(job.recordFile), Path("/var/log/station.jsonl"));
  EXPECT_TRUE(job.scanUnitId);
  ASSERT_TRUE(job.number);
  EXPECT_EQ(job.number->symbol, "_board_serial");
  EXPECT_EQ(job.number->words, 2);
  EXPECT_EQ(job.number->format, NumberFormat::Bcd);
  // The job gives neither a wordOrder nor a step, so this and the step of 1 below are defaults.
  // For bcd the low word comes first.
  EXPECT_EQ(job.number->order, WordOrder::LowFirst);
  EXPECT_EQ(Path(job.number->counterFile), Path("/jobs/line1/serial.counter"));
  EXPECT_EQ(job.number->step, 1u);
  EXPECT_EQ(job.number->last, 9999u);
}

TEST(StationJobTest, TextDigitsReadInTheirOwnOrderUnlessTold) {
  Json job = FullJob();
  // Replaces the whole number object, so the symbol goes too and cannot clash with the address.
  // The largest value, 9999, has four digits and ascii takes one word for each, so it just fits
  // the four words.
  job["number"] = {{"address", "0x0123"},
                   {"words", 4},
                   {"format", "ascii"},
                   {"counter", {{"file", "n.counter"}, {"start", 0}, {"last", 9999}}}};
  StationJob parsed;
  std::string error;
  ASSERT_TRUE(Parse(job, parsed, error)) << error;
  EXPECT_EQ(parsed.number->address, 0x0123);
  EXPECT_EQ(parsed.number->order, WordOrder::HighFirst);
  // Parsed into the same StationJob again: the explicit order has to replace the HighFirst left by
  // the first parse.
  job["number"]["wordOrder"] = "low-first";
  ASSERT_TRUE(Parse(job, parsed, error)) << error;
  EXPECT_EQ(parsed.number->order, WordOrder::LowFirst);
}

TEST(StationJobTest, AListOfNumbersIsReadBesideTheJob) {
  Json job = FullJob();
  job["number"].erase("counter");
  job["number"]["list"] = {{"file", "numbers.txt"}};
  StationJob parsed;
  std::string error;
  ASSERT_TRUE(Parse(job, parsed, error)) << error;
  EXPECT_EQ(parsed.number->source, NumberSourceKind::List);
  EXPECT_EQ(Path(parsed.number->listFile), Path("/jobs/line1/numbers.txt"));
}

// Each bad job is refused with one sentence that names the field to mend.
TEST(StationJobTest, BadJobsNameTheField) {
  struct Case {
    const char* what;
    std::function<void(Json&)> mutate;
    const char* error;
  };
  // A mutation should break a single rule, or the error could name another field. That is why the
  // cases about the address value erase the symbol first, and those about the list's contents
  // erase the counter.
  const Case cases[] = {
      {"misspelt field", [](Json& j) { j["sha265"] = kDigest; }, "\"sha265\" is not a field"},
      {"no image", [](Json& j) { j.erase("image"); }, "\"image\" is missing"},
      {"image not text", [](Json& j) { j["image"] = 5; }, "\"image\" must be a text"},
      {"short digest", [](Json& j) { j["sha256"] = "abc"; }, "\"sha256\" must be"},
      {"digest not hex", [](Json& j) { j["sha256"] = std::string(64, 'g'); }, "\"sha256\" must be"},
      {"no sectors", [](Json& j) { j["sectors"] = Json::array(); }, "\"sectors\" must be"},
      {"sector 4",
       [](Json& j) {
         j["sectors"] = {0, 4};
       },
       "\"sectors\" must be"},
      {"negative sector", [](Json& j) { j["sectors"] = {-1}; }, "\"sectors\" must be"},
      {"unknown lock", [](Json& j) { j["lock"] = "typed"; }, "\"lock\" must be"},
      {"passwords file missing", [](Json& j) { j.erase("passwords"); }, "\"passwords\" is missing"},
      {"passwords without their lock", [](Json& j) { j["lock"] = "default-setting"; },
       "\"passwords\" is only for"},
      {"flag not boolean", [](Json& j) { j["fileControlsPasswords"] = "yes"; },
       "\"fileControlsPasswords\" must be true or false"},
      {"no slots", [](Json& j) { j["slots"] = Json::array(); }, "\"slots\" must be a list"},
      {"slot twice",
       [](Json& j) {
         j["slots"] = {"/dev/a", "/dev/a"};
       },
       "names /dev/a twice"},
      {"slot empty", [](Json& j) { j["slots"] = {""}; }, "\"slots\" must name each port"},
      {"no record", [](Json& j) { j.erase("record"); }, "\"record\" is missing"},
      {"symbol and address", [](Json& j) { j["number"]["address"] = 0x100; },
       "\"number\" must give either \"symbol\" or \"address\""},
      {"address too high",
       [](Json& j) {
         j["number"].erase("symbol");
         j["number"]["address"] = "0x10000";
       },
       "\"number.address\" must be"},
      {"address leaves no room",
       [](Json& j) {
         // 0xFFFF is itself a 16-bit address, but the number takes two words and the second would
         // fall at 0x10000.
         j["number"].erase("symbol");
         j["number"]["address"] = "0xFFFF";
       },
       "\"number.address\" leaves no room"},
      {"five words", [](Json& j) { j["number"]["words"] = 5; }, "\"number.words\" must be from 1"},
      {"unknown format", [](Json& j) { j["number"]["format"] = "hex"; }, "\"number.format\""},
      {"unknown order", [](Json& j) { j["number"]["wordOrder"] = "middle"; },
       "\"number.wordOrder\""},
      {"no source", [](Json& j) { j["number"].erase("counter"); },
       "\"number\" must give either \"counter\" or \"list\""},
      {"counter and list",
       [](Json& j) {
         j["number"]["list"] = {{"file", "n.txt"}};
       },
       "\"number\" must give either \"counter\" or \"list\""},
      {"list not an object",
       [](Json& j) {
         j["number"].erase("counter");
         j["number"]["list"] = "numbers.txt";
       },
       "\"number.list\" must be an object"},
      {"list without its file",
       [](Json& j) {
         j["number"].erase("counter");
         j["number"]["list"] = Json::object();
       },
       "\"number.list.file\" is missing"},
      {"misspelt list field",
       [](Json& j) {
         j["number"].erase("counter");
         j["number"]["list"] = {{"file", "n.txt"}, {"start", 1}};
       },
       "\"number.list.start\" is not a field"},
      {"ascii digits beyond the words",
       [](Json& j) {
         // At one digit a word, three ascii words hold up to 999, and the counter's last value is
         // still 9999. Bcd packs four digits into a word, so its two words end at 99999999 and the
         // case below with 100000000 is the first value too large.
         j["number"]["format"] = "ascii";
         j["number"]["words"] = 3;
       },
       "is larger than 3 word(s) of ascii can hold (999)"},
      {"step 0", [](Json& j) { j["number"]["counter"]["step"] = 0; }, "\"number.counter.step\""},
      {"last below start", [](Json& j) { j["number"]["counter"]["last"] = 999; },
       "\"number.counter.last\" must not be below"},
      {"last beyond its words", [](Json& j) { j["number"]["counter"]["last"] = 100000000; },
       "\"number.counter.last\" is larger than 2 word(s) of bcd can hold (99999999)"},
      {"start negative", [](Json& j) { j["number"]["counter"]["start"] = -1; },
       "\"number.counter.start\" must be a whole number"},
      {"start fractional", [](Json& j) { j["number"]["counter"]["start"] = 1.5; },
       "\"number.counter.start\" must be a whole number"},
      {"misspelt counter field", [](Json& j) { j["number"]["counter"]["stop"] = 5; },
       "\"number.counter.stop\" is not a field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json job = FullJob();
    c.mutate(job);
    StationJob parsed;
    std::string error;
    EXPECT_FALSE(Parse(job, parsed, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

class StationJobFileTest : public ::testing::Test {
 protected:
  // The path and the name are joined without a separator, so the directory path has to bring its
  // own. The stream is a temporary, closed at the end of its statement, so a reader that follows
  // sees the complete text. Binary mode keeps the bytes, and with them the digest, the same on
  // Windows. An existing file is replaced.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = m_dir.Path() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  TempDir m_dir{"station-job-"};
};

TEST_F(StationJobFileTest, NotJsonAndNoFileAreRefusedWithThePath) {
  StationJob job;
  std::string error;
  const std::string broken = Write("broken.json", "{\"image\": ");
  EXPECT_FALSE(CStationJob::Read(broken, job, error));
  EXPECT_NE(error.find(broken + ": the job is not JSON"), std::string::npos) << error;
  EXPECT_FALSE(CStationJob::Read(m_dir.Path() + "none.json", job, error));
  EXPECT_NE(error.find("none.json is not a file that can be read"), std::string::npos) << error;
  // A directory exists but is no file to read, so existence alone must not be enough.
  EXPECT_FALSE(CStationJob::Read(m_dir.Path(), job, error));
}

TEST_F(StationJobFileTest, OnlyTheImageWithTheJobsDigestIsAccepted) {
  const std::string image = Write("app.out", "the image the engineer tested");
  Json json = FullJob();
  json["image"] = "app.out";
  json["sha256"] = CSha256::OfFile(image);
  StationJob job;
  std::string error;
  ASSERT_TRUE(CStationJob::Read(Write("job.json", json.dump()), job, error)) << error;
  EXPECT_EQ(Path(job.imagePath), Path(image));
  EXPECT_TRUE(CStationJob::CheckImage(job, FileBytes::Read(job.imagePath), error)) << error;

  // Same path, other bytes: the job keeps the digest of the first text, so the check must fail
  // although the file is there and readable.
  Write("app.out", "a valid image, but another one");
  EXPECT_FALSE(CStationJob::CheckImage(job, FileBytes::Read(job.imagePath), error));
  EXPECT_NE(error.find("is not the image the job names"), std::string::npos) << error;
  // With the file gone the error must speak of reading, not of a wrong image, so the failure of
  // FileBytes::Read has to reach CheckImage.
  std::filesystem::remove(image);
  EXPECT_FALSE(CStationJob::CheckImage(job, FileBytes::Read(job.imagePath), error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
}

}  // namespace
