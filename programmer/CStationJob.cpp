/*
 * Turns a station's job text into a checked StationJob, or refuses it with one sentence in error.
 * Read bounds the file's size and hands its text to Parse, which runs a JobReader over the JSON
 * root. The reader's checks run in a fixed order and stop at the first that fails, since some lean
 * on values that earlier ones stored. The job is built in a local copy and moved to the caller
 * only when every check has passed. CheckImage comes later, once the caller holds the image's
 * bytes, and compares their digest with the job's.
 */
#include "programmer/CStationJob.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/Paths.h"

namespace {

using Json = nlohmann::json;

constexpr std::uintmax_t kLargestJob = 1024 * 1024;  // bytes; a job is a few hundred
// The refusal in Slots spells this limit out as text, so the two change together.
constexpr size_t kMostSlots = 32;
// Held in 32 bits so that one past it, 0x10000, can stand for "no valid address" in Place without
// wrapping to 0.
constexpr uint32_t kLastAddress = 0xFFFF;

// A new field needs its name here as well as a check in JobReader::Read; without the name, Known
// refuses every job that uses it.
const std::set<std::string> kJobFields = {
    "image", "sha256", "sectors", "lock",      "passwords", "fileControlsPasswords",
    "slots", "number", "record",  "scanUnitId"};
const std::set<std::string> kNumberFields = {"symbol",    "address", "words", "format",
                                             "wordOrder", "counter", "list"};
const std::set<std::string> kCounterFields = {"file", "start", "step", "last"};
const std::set<std::string> kListFields = {"file"};

// Each check sets the one sentence that names the field, and says whether all is well.
class JobReader {
 public:
  JobReader(std::string folder, std::string& error) : m_folder(std::move(folder)), m_error(error) {}

  bool Read(const Json& root, StationJob& job);

 private:
  // Always returns false, so a check can end with "return Fail(...)" or use it as the last operand
  // of a condition.
  bool Fail(const std::string& field, const std::string& problem) {
    m_error = "the job's field \"" + field + "\" " + problem;
    return false;
  }
  // The prefix is the path to the nested object, such as "number.counter.", so that a refusal
  // names the field as the engineer finds it in the job.
  bool Known(const Json& object, const std::set<std::string>& fields, const std::string& prefix);
  bool Text(const Json& object, const std::string& prefix, const std::string& key,
            std::string& value, bool required = true);
  bool Path(const Json& object, const std::string& prefix, const std::string& key,
            std::string& path);
  bool Flag(const Json& object, const std::string& key, bool& value);
  bool Whole(const Json& object, const std::string& prefix, const std::string& key, uint64_t& value,
             bool required = true);
  bool Digest(const Json& root, StationJob& job);
  bool Sectors(const Json& root, StationJob& job);
  bool Lock(const Json& root, StationJob& job);
  bool Slots(const Json& root, StationJob& job);
  bool Number(const Json& root, StationJob& job);
  bool Place(const Json& number, NumberRule& rule);
  bool Shape(const Json& number, NumberRule& rule);
  bool Source(const Json& number, NumberRule& rule);
  bool Counter(const Json& counter, NumberRule& rule);
  bool List(const Json& list, NumberRule& rule);

  std::string m_folder;
  // The caller's own string, written in place; it must outlive the reader.
  std::string& m_error;
};

bool JobReader::Read(const Json& root, StationJob& job) {
  if (!root.is_object()) {
    m_error = "the job is not a JSON object of fields";
    return false;
  }
  // Known goes first so that a misspelt field is named as such: "secters" is refused by that name,
  // not reported as "sectors" missing. A failure part way leaves job half filled, which is why
  // Parse passes a local one.
  return Known(root, kJobFields, "") && Path(root, "", "image", job.imagePath) &&
         Digest(root, job) && Sectors(root, job) && Lock(root, job) &&
         Flag(root, "fileControlsPasswords", job.fileControlsPasswords) && Slots(root, job) &&
         Number(root, job) && Path(root, "", "record", job.recordFile) &&
         Flag(root, "scanUnitId", job.scanUnitId);
}

bool JobReader::Known(const Json& object, const std::set<std::string>& fields,
                      const std::string& prefix) {
  for (const auto& [key, value] : object.items()) {
    if (!fields.count(key)) {
      return Fail(prefix + key, "is not a field a job has (misspelt?)");
    }
  }
  return true;
}

bool JobReader::Text(const Json& object, const std::string& prefix, const std::string& key,
                     std::string& value, bool required) {
  // The presence test must come before any object[key]: on a const Json, indexing a key that is
  // not there is undefined. A missing optional field leaves value as the caller set it.
  if (!object.contains(key)) {
    return !required || Fail(prefix + key, "is missing");
  }
  // The type is tested before get, which throws on a wrong type; Parse catches parse errors only,
  // so each get in the reader stands behind such a test.
  if (!object[key].is_string() || object[key].get<std::string>().empty()) {
    return Fail(prefix + key, "must be a text that is not empty");
  }
  value = object[key].get<std::string>();
  return true;
}

// Relative to the job file's folder, so that a job and its files move together.
bool JobReader::Path(const Json& object, const std::string& prefix, const std::string& key,
                     std::string& path) {
  std::string given;
  if (!Text(object, prefix, key, given)) {
    return false;
  }
  // JSON text is UTF-8, so it goes through paths rather than straight into a filesystem path,
  // whose narrow encoding depends on the platform.
  std::filesystem::path resolved = paths::FromUtf8(given);
  if (resolved.is_relative()) {
    resolved = paths::FromUtf8(m_folder) / resolved;
  }
  // Normalised by text alone, without touching the disk: folder /line/jobs/ with "../images/a.out"
  // gives /line/images/a.out. Whether the file exists is not checked here.
  path = paths::ToUtf8(resolved.lexically_normal());
  return true;
}

bool JobReader::Flag(const Json& object, const std::string& key, bool& value) {
  // A flag left out keeps the default that StationJob gave it.
  if (!object.contains(key)) {
    return true;
  }
  if (!object[key].is_boolean()) {
    return Fail(key, "must be true or false");
  }
  value = object[key].get<bool>();
  return true;
}

bool JobReader::Whole(const Json& object, const std::string& prefix, const std::string& key,
                      uint64_t& value, bool required) {
  if (!object.contains(key)) {
    return !required || Fail(prefix + key, "is missing");
  }
  // The parser marks only whole numbers without a sign as unsigned, so -1, 1.0 and a number too
  // large for 64 bits are all refused here.
  if (!object[key].is_number_unsigned()) {
    return Fail(prefix + key, "must be a whole number, 0 or more");
  }
  value = object[key].get<uint64_t>();
  return true;
}

bool JobReader::Digest(const Json& root, StationJob& job) {
  std::string digest;
  if (!Text(root, "", "sha256", digest)) {
    return false;
  }
  // CheckImage compares the digests as plain text, so capitals are lowered first. The unsigned
  // char matters: tolower is undefined for negative values, which a non-ASCII byte in a signed
  // char would be.
  std::transform(digest.begin(), digest.end(), digest.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (digest.size() != 64 || digest.find_first_not_of("0123456789abcdef") != std::string::npos) {
    return Fail("sha256", "must be the image's SHA-256: 64 hexadecimal digits");
  }
  job.sha256 = digest;
  return true;
}

// At least one: a run with none clears and erases nothing and then fails at its first block.
bool JobReader::Sectors(const Json& root, StationJob& job) {
  if (!root.contains("sectors")) {
    return Fail("sectors", "is missing");
  }
  const Json& sectors = root["sectors"];
  if (!sectors.is_array() || sectors.empty()) {
    return Fail("sectors", "must be a list of sector numbers, 0 to 3, such as [0, 1]");
  }
  for (const Json& sector : sectors) {
    if (!sector.is_number_unsigned() || sector.get<uint64_t>() > 3) {
      return Fail("sectors", "must be a list of sector numbers, 0 to 3, such as [0, 1]");
    }
    // The sector number is the index of its flag, so [0, 1] sets flags 0 and 1, and a sector named
    // twice merely sets the same flag again.
    job.sectors[sector.get<size_t>()] = 1;
  }
  return true;
}

bool JobReader::Lock(const Json& root, StationJob& job) {
  std::string lock;
  if (!Text(root, "", "lock", lock)) {
    return false;
  }
  if (lock == "passwords-file") {
    job.lock = JobLock::PasswordsFile;
    // The passwords file is required with this lock; only its path is resolved here, its contents
    // are read by CStationSetup.
    return Path(root, "", "passwords", job.passwordsFile);
  }
  if (lock != "default-setting" && lock != "none") {
    return Fail("lock", "must be \"passwords-file\", \"default-setting\" or \"none\"");
  }
  job.lock = lock == "none" ? JobLock::None : JobLock::DefaultSetting;
  // A passwords field beside another lock is refused rather than ignored, since the engineer would
  // believe those passwords were in use.
  return !root.contains("passwords") ||
         Fail("passwords", "is only for \"lock\": \"passwords-file\"");
}

bool JobReader::Slots(const Json& root, StationJob& job) {
  if (!root.contains("slots")) {
    return Fail("slots", "is missing");
  }
  const Json& slots = root["slots"];
  if (!slots.is_array() || slots.empty() || slots.size() > kMostSlots) {
    return Fail("slots", "must be a list of 1 to 32 ports");
  }
  for (const Json& slot : slots) {
    if (!slot.is_string() || slot.get<std::string>().empty()) {
      return Fail("slots", "must name each port as a text that is not empty");
    }
    const std::string name = slot.get<std::string>();
    // Each name is also the port the slot opens, so a name given twice would set two slots on one
    // line.
    if (std::find(job.slotNames.begin(), job.slotNames.end(), name) != job.slotNames.end()) {
      return Fail("slots", "names " + name + " twice");
    }
    job.slotNames.push_back(name);
  }
  return true;
}

bool JobReader::Number(const Json& root, StationJob& job) {
  if (!root.contains("number")) {
    // The number is optional: job.number stays empty and the boards are programmed without one.
    return true;
  }
  const Json& number = root["number"];
  if (!number.is_object()) {
    return Fail("number", "must be an object of fields");
  }
  NumberRule rule;
  // The order counts: Shape checks the word count against the address Place stored, and Counter,
  // called by Source, needs the format and word count from Shape.
  if (!Known(number, kNumberFields, "number.") || !Place(number, rule) || !Shape(number, rule) ||
      !Source(number, rule)) {
    return false;
  }
  job.number = rule;
  return true;
}

bool JobReader::Place(const Json& number, NumberRule& rule) {
  // Equal means both given or both missing; either is refused, so exactly one remains below.
  if (number.contains("symbol") == number.contains("address")) {
    return Fail("number", "must give either \"symbol\" or \"address\", not both");
  }
  if (number.contains("symbol")) {
    return Text(number, "number.", "symbol", rule.symbol);
  }
  const Json& address = number["address"];
  // Starts one past the last address, so a value of another type, or a text that is not
  // hexadecimal, falls into the range refusal below.
  uint64_t value = kLastAddress + 1;
  if (address.is_number_unsigned()) {
    value = address.get<uint64_t>();
  } else if (address.is_string()) {
    const std::string text = address.get<std::string>();
    // Accepts "0x" and one to four digits, so stoull cannot throw or overflow: "0x0123" gives 291.
    // A text without the prefix, such as "291", is refused; decimal is written as a JSON number.
    const bool hex = text.size() > 2 && text.size() <= 6 && text.rfind("0x", 0) == 0 &&
                     text.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos;
    value = hex ? std::stoull(text.substr(2), nullptr, 16) : value;
  }
  if (value > kLastAddress) {
    return Fail("number.address", "must be a word address from 0 to 0xFFFF (\"0x0123\" or 291)");
  }
  rule.address = static_cast<uint16_t>(value);
  return true;
}

bool JobReader::Shape(const Json& number, NumberRule& rule) {
  uint64_t words = 0;
  if (!Whole(number, "number.", "words", words)) {
    return false;
  }
  if (words < 1 || words > 4) {
    return Fail("number.words", "must be from 1 to 4");
  }
  rule.words = static_cast<int>(words);
  // The last word must still fit: two words at 0xFFFE end at 0xFFFF and pass, three would end at
  // 0x10000 and are refused. A number placed by symbol has no address yet, so this test is skipped
  // for it.
  if (rule.address && uint64_t{*rule.address} + words - 1 > kLastAddress) {
    return Fail("number.address", "leaves no room for the number's words below 0x10000");
  }
  std::string format;
  if (!Text(number, "number.", "format", format)) {
    return false;
  }
  if (format != "binary" && format != "bcd" && format != "ascii") {
    return Fail("number.format", "must be \"binary\", \"bcd\" or \"ascii\"");
  }
  rule.format = format == "binary" ? NumberFormat::Binary
                : format == "bcd"  ? NumberFormat::Bcd
                                   : NumberFormat::AsciiDigits;
  // Text reads first digit first; numbers are stored least significant word first.
  rule.order =
      rule.format == NumberFormat::AsciiDigits ? WordOrder::HighFirst : WordOrder::LowFirst;
  std::string order;
  if (!Text(number, "number.", "wordOrder", order, false)) {
    return false;
  }
  // Empty can only mean that the field was left out, since Text refuses an empty text; the
  // format's default order then stands.
  if (!order.empty() && order != "low-first" && order != "high-first") {
    return Fail("number.wordOrder", "must be \"low-first\" or \"high-first\"");
  }
  rule.order = order.empty()          ? rule.order
               : order == "low-first" ? WordOrder::LowFirst
                                      : WordOrder::HighFirst;
  return true;
}

// Exactly one source: two would each give numbers the other does not know of.
bool JobReader::Source(const Json& number, NumberRule& rule) {
  if (number.contains("counter") == number.contains("list")) {
    return Fail("number",
                "must give either \"counter\" or \"list\" as its numbers' source, not both");
  }
  if (number.contains("list")) {
    const Json& list = number["list"];
    if (!list.is_object()) {
      return Fail("number.list", "must be an object: file");
    }
    return Known(list, kListFields, "number.list.") && List(list, rule);
  }
  const Json& counter = number["counter"];
  if (!counter.is_object()) {
    return Fail("number.counter", "must be an object: file, start, step, last");
  }
  return Known(counter, kCounterFields, "number.counter.") && Counter(counter, rule);
}

bool JobReader::Counter(const Json& counter, NumberRule& rule) {
  const std::string prefix = "number.counter.";
  // Only step may be left out, keeping the default of NumberRule; start and last must be given.
  if (!Path(counter, prefix, "file", rule.counterFile) ||
      !Whole(counter, prefix, "start", rule.start) ||
      !Whole(counter, prefix, "step", rule.step, false) ||
      !Whole(counter, prefix, "last", rule.last)) {
    return false;
  }
  if (rule.step == 0) {
    return Fail(prefix + "step", "must be 1 or more");
  }
  // Equal bounds pass. Since start is not above last, the capacity test below on last covers start
  // too.
  if (rule.last < rule.start) {
    return Fail(prefix + "last", "must not be below \"start\"");
  }
  const uint64_t largest = LargestNumber(rule.format, rule.words);
  if (rule.last > largest) {
    return Fail(prefix + "last", "is larger than " + std::to_string(rule.words) + " word(s) of " +
                                     NumberFormatName(rule.format) + " can hold (" +
                                     std::to_string(largest) + ")");
  }
  return true;
}

// The list's numbers are read when the station takes one: the list may grow after the job
// is written.
bool JobReader::List(const Json& list, NumberRule& rule) {
  // Counter does not set the source, so a counter rule relies on the default of NumberRule.
  rule.source = NumberSourceKind::List;
  return Path(list, "number.list.", "file", rule.listFile);
}

std::string FolderOf(const std::string& path) {
  std::error_code ignored;
  std::filesystem::path absolute = std::filesystem::absolute(paths::FromUtf8(path), ignored);
  std::filesystem::path folder = absolute.parent_path();
  // Appending an empty name adds the trailing separator that Parse expects of its folder: job.json
  // read in /line gives "/line/".
  folder /= "";
  return paths::ToUtf8(folder);
}

}  // namespace

bool CStationJob::Read(const std::string& path, StationJob& job, std::string& error) {
  std::error_code status;
  const std::filesystem::path file = paths::FromUtf8(path);
  if (!std::filesystem::is_regular_file(file, status)) {
    error = "the job " + path + " is not a file that can be read";
    return false;
  }
  // If the size cannot be read, file_size returns the largest uintmax_t, so that case is refused
  // here as well.
  if (std::filesystem::file_size(file, status) > kLargestJob) {
    error = "the job " + path + " is larger than a job can be (1 MiB)";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    error = "the job " + path + " cannot be read";
    return false;
  }
  // Parse does not know the file's name, so its sentence is given the path here.
  if (!Parse(text.str(), FolderOf(path), job, error)) {
    error = path + ": " + error;
    return false;
  }
  // Set after Parse, which replaces the whole job and would wipe it. CStationSetup uses it to
  // refuse a record that names the job file itself.
  job.jobPath = paths::ToUtf8(std::filesystem::absolute(file, status).lexically_normal());
  return true;
}

bool CStationJob::Parse(const std::string& text, const std::string& folder, StationJob& job,
                        std::string& error) {
  Json root;
  try {
    root = Json::parse(text);
  } catch (const Json::parse_error& failure) {
    error = std::string("the job is not JSON: ") + failure.what();
    return false;
  }
  StationJob parsed;
  if (!JobReader(folder, error).Read(root, parsed)) {
    return false;
  }
  // Reached only when every check passed; on a refusal the caller's job is left as it was.
  job = std::move(parsed);
  return true;
}

bool CStationJob::CheckImage(const StationJob& job, const FileBytes& file, std::string& error) {
  const std::string& digest = file.sha256;
  // Tested before the comparison, so that an image that could not be read is reported as such and
  // not as a digest that differs.
  if (file.tooLarge || !file.failure.empty() || digest.empty()) {
    error = "the job's image " + job.imagePath + " cannot be read";
    return false;
  }
  if (digest != job.sha256) {
    error = "the job's image " + job.imagePath +
            " is not the image the job names: its SHA-256 is " + digest +
            ", the job's \"sha256\" is " + job.sha256;
    return false;
  }
  return true;
}
