#include "programmer/RunRecord.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/Sha256.h"

namespace {

// The length of the UTF-8 sequence that starts text[at], or 0 when none does: a name on a
// POSIX file system may hold any bytes, and a record must stay valid JSON whatever it quotes.
std::size_t Utf8Length(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  const std::size_t length = lead < 0xC2   ? 0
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
  const unsigned char second = byte(at + 1);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
    return 0;
  }
  return length;
}

std::string EscapedChar(unsigned char c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\t':
      return "\\t";
    case '\r':
      return "\\r";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    default:
      break;
  }
  char code[8];
  std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(c));
  return code;
}

// A JSON string; bytes that are no UTF-8 become U+FFFD rather than breaking the line.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      out += c < 0x20 || c == '"' || c == '\\' ? EscapedChar(c) : std::string(1, text[at]);
      ++at;
    } else if (const std::size_t length = Utf8Length(text, at); length > 0) {
      out.append(text, at, length);
      at += length;
    } else {
      out += "\\ufffd";
      ++at;
    }
  }
  return out + "\"";
}

std::string QuotedOrNull(const std::optional<std::string>& text) {
  return text ? Quoted(*text) : "null";
}

std::string HexWordOrNull(const std::optional<uint16_t>& word) {
  if (!word) {
    return "null";
  }
  char text[16];
  std::snprintf(text, sizeof text, "\"0x%04x\"", static_cast<unsigned>(*word));
  return text;
}

std::string SectorsOrNull(const std::optional<uint16_t>& mask) {
  if (!mask) {
    return "null";
  }
  std::string list = "[";
  for (int sector = 0; sector < 16; ++sector) {
    if ((*mask & (1u << sector)) != 0) {
      if (list.size() > 1) {
        list += ',';
      }
      list += std::to_string(sector);
    }
  }
  return list + "]";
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

ImageFacts ImageFacts::OfFile(const std::string& path) {
  ImageFacts facts;
  facts.fileName = std::filesystem::path(path).filename().string();
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  facts.size = error ? 0 : size;
  facts.sha256 = CSha256::OfFile(path);
  return facts;
}

std::string RunRecord::JsonLine() const {
  std::string line = "{";
  const auto field = [&line](const char* name, const std::string& json) {
    line += (line.size() > 1 ? ",\"" : "\"") + std::string(name) + "\":" + json;
  };
  field("start", Quoted(Iso8601Utc(start)));
  field("duration", Seconds(durationSeconds));
  field("host", host.empty() ? "null" : Quoted(host));
  field("version", Quoted(version));
  field("port", Quoted(port));
  field("device", Quoted(devicePath));
  field("usbSerial", QuotedOrNull(usbSerial));
  field("din", HexWordOrNull(din));
  field("deviceRow", HexWordOrNull(deviceRow));
  field("imageFile", Quoted(image.fileName));
  field("imageSize", std::to_string(image.size));
  field("imageSha256", image.sha256.empty() ? "null" : Quoted(image.sha256));
  field("sectors", SectorsOrNull(sectorMask));
  field("passwordsProgrammed", passwordsProgrammed ? "true" : "false");
  field("result", Quoted(ResultName(result)));
  field("message", Quoted(message));
  field("detail", Quoted(detail));
  return line + "}\n";
}
