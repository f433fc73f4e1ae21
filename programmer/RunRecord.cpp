#include "programmer/RunRecord.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/Paths.h"

namespace {

using Json = nlohmann::json;

// The length of the UTF-8 sequence that starts text[at], or 0 when none does.
std::size_t Utf8Length(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  const std::size_t length = lead < 0x80   ? 1
                             : lead < 0xC2 ? 0
                             : lead < 0xE0 ? 2
                             : lead < 0xF0 ? 3
                             : lead < 0xF5 ? 4
                                           : 0;
  if (length == 0 || at + length > text.size()) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      return 0;
    }
  }
  // Overlong forms, UTF-16 surrogates and code points past U+10FFFF.
  const unsigned char second = length > 1 ? byte(at + 1) : 0;
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
    return 0;
  }
  return length;
}

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// A name on a POSIX file system may hold any bytes, and a record must stay valid JSON whatever
// it quotes. Each byte that is no part of a whole UTF-8 sequence becomes U+FFFD on its own, so
// the record shows how many bytes were lost (the library's own replacement folds a cut sequence
// into one).
std::string ValidUtf8(const std::string& text) {
  std::string valid;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8Length(text, at);
    valid += length > 0 ? text.substr(at, length) : kReplacement;
    at += std::max<std::size_t>(length, 1);
  }
  return valid;
}

std::string Dumped(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A JSON string. Non-ASCII characters are written as themselves, except U+FFFD: it is written
// as the escape \ufffd, so that a reader sees in plain text where a name or message was mended.
std::string Quoted(const std::string& text) {
  std::string json = Dumped(ValidUtf8(text));
  const std::string replacement = kReplacement;
  for (std::size_t at = json.find(replacement); at != std::string::npos;
       at = json.find(replacement, at)) {
    json.replace(at, replacement.size(), "\\ufffd");
  }
  return json;
}

std::string QuotedOrNull(const std::optional<std::string>& text) {
  return text ? Quoted(*text) : Dumped(nullptr);
}

std::string HexWordOrNull(const std::optional<uint16_t>& word) {
  if (!word) {
    return Dumped(nullptr);
  }
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(*word));
  return Dumped(text);
}

std::string SectorsOrNull(const std::optional<uint16_t>& mask) {
  if (!mask) {
    return Dumped(nullptr);
  }
  Json sectors = Json::array();
  for (int sector = 0; sector < 16; ++sector) {
    if ((*mask & (1u << sector)) != 0) {
      sectors.push_back(sector);
    }
  }
  return Dumped(sectors);
}

// The plan as the run decided it; its text never holds a password.
std::string PlanOrNull(const std::optional<RunPlan>& plan) {
  if (!plan) {
    return Dumped(nullptr);
  }
  Json ranges = Json::array();
  for (const RunPlan::Range& range : plan->ranges) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x-0x%04x", static_cast<unsigned>(range.first),
                  static_cast<unsigned>(range.last));
    ranges.push_back(text);
  }
  std::string json = "{\"sectors\":";
  json += SectorsOrNull(plan->sectorMask);
  json += ",\"ranges\":";
  json += Dumped(ranges);
  json += ",\"words\":";
  json += Dumped(plan->words);
  json += ",\"lock\":";
  json += Quoted(LockSourceName(plan->lock));
  json += ",\"refusal\":";
  json += plan->Sound() ? Dumped(nullptr) : Quoted(plan->refusal);
  json += '}';
  return json;
}

std::string Iso8601Utc(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto ms = floor<milliseconds>(when);
  const auto day = floor<days>(ms);
  const year_month_day date(day);
  const hh_mm_ss<milliseconds> time(ms - day);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                static_cast<int>(time.subseconds().count()));
  return text;
}

// Always three decimals, "0.000" included: the library writes a number in its shortest form
// ("0.0", "9.4"), and a record keeps one form for the time.
std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds < 0 ? 0.0 : seconds);
  return text;
}

}  // namespace

const char* ResultName(RunResult result) {
  switch (result) {
    case RunResult::Succeeded:
      return "succeeded";
    case RunResult::Cancelled:
      return "cancelled";
    case RunResult::Planned:
      return "planned";
    case RunResult::Interrupted:
      return "interrupted";
    case RunResult::Failed:
      break;
  }
  return "failed";
}

const char* LockName(LockState lock) {
  switch (lock) {
    case LockState::SentConfirmed:
      return "locked";
    case LockState::SentUnconfirmed:
      return "unknown";
    case LockState::NoneSent:
      break;
  }
  return "none";
}

ImageFacts ImageFacts::Unread(const std::string& path) {
  ImageFacts facts;
  facts.fileName = paths::ToUtf8(paths::FromUtf8(path).filename());
  return facts;
}

ImageFacts ImageFacts::Of(const FileBytes& file) {
  ImageFacts facts = Unread(file.path);
  facts.size = file.bytes.size();
  facts.sha256 = file.sha256;
  return facts;
}

std::string RunRecord::JsonLine() const {
  const std::pair<const char*, std::string> fields[] = {
      {"start", Quoted(Iso8601Utc(start))},
      {"duration", Seconds(durationSeconds)},
      {"host", host.empty() ? Dumped(nullptr) : Quoted(host)},
      {"version", Quoted(version)},
      {"port", Quoted(port)},
      {"device", Quoted(devicePath)},
      {"usbSerial", QuotedOrNull(usbSerial)},
      {"din", HexWordOrNull(din)},
      {"deviceRow", HexWordOrNull(deviceRow)},
      {"imageFile", Quoted(image.fileName)},
      {"imageSize", Dumped(image.size)},
      {"imageSha256", image.sha256.empty() ? Dumped(nullptr) : Quoted(image.sha256)},
      {"sectors", SectorsOrNull(sectorMask)},
      {"passwordsProgrammed", Dumped(passwordsProgrammed)},
      {"result", Quoted(ResultName(result))},
      {"message", Quoted(message)},
      {"detail", Quoted(detail)},
      {"plan", PlanOrNull(plan)},
      {"lock", Quoted(LockName(lock))},
  };
  // Appended piece by piece: GCC 12 at -O3 sees an overlap that is not there in a chain of
  // operator+ that starts with a literal.
  std::string line(1, '{');
  for (const auto& [name, json] : fields) {
    if (line.size() > 1) {
      line += ',';
    }
    line += Dumped(name);
    line += ':';
    line += json;
  }
  if (slot) {
    line += ",\"slot\":";
    line += Quoted(*slot);
  }
  if (serialNumber) {
    line += ",\"serialNumber\":";
    line += Dumped(*serialNumber);
  }
  if (unitId) {
    line += ",\"unitId\":";
    line += Quoted(*unitId);
  }
  line += "}\n";
  return line;
}
