/*
 * Turns the bench's passwords input into a PassWordAnswer. Read opens the file and hands its
 * stream to Parse, which brings the whole text to UTF-8 and then takes it line by line, stopping
 * at the first line it refuses. Each accepted line fills one of the two optionals in
 * PasswordsFromFile, and Answer later puts the fallback in place of one left unset. The caller
 * passes in an empty PasswordsFromFile, since Parse does not clear it, and uses it only after
 * success: lines before a refused one have already been stored.
 */
#include "programmer/CPasswordsFile.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

#include "platform/PasswordRules.h"
#include "platform/Paths.h"
#include "platform/PosixError.h"

namespace {

// Far more than two lines of passwords and comments; a larger input is not a passwords file.
constexpr std::size_t kMostBytes = 64 * 1024;

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";

// Writes one code point as one to four UTF-8 bytes, six bits to each trailing byte. 0xE9 gives
// 0xC0 | 3 and 0x80 | 0x29, so C3 A9.
void AppendUtf8(char32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// PowerShell's > writes UTF-16 LE. A surrogate out of its pair becomes U+FFFD instead of taking
// the next unit with it.
std::string FromUtf16Le(std::string_view bytes) {
  std::string text;
  // A lone last byte would be passed over here; ReadText has already refused an odd length.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit = [&bytes](std::size_t at) {
      return static_cast<char32_t>(static_cast<unsigned char>(bytes[at]) |
                                   (static_cast<unsigned char>(bytes[at + 1]) << 8));
    };
    char32_t code = unit(i);
    // The bound on i + 3 makes sure both bytes of the following unit exist before it is read.
    if (code >= 0xD800 && code < 0xDC00 && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 &&
        unit(i + 2) < 0xE000) {
      // Each half of the pair carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600, and the extra step skips the unit already used.
      code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (code >= 0xD800 && code < 0xE000) {
      code = 0xFFFD;
    }
    AppendUtf8(code, text);
  }
  return text;
}

// The text of a passwords file as Windows editors save it too: UTF-8 with or without a
// byte-order mark, or UTF-16 LE with one.
bool ReadText(std::istream& in, std::string& text, std::string& error) {
  // One byte more than the limit is asked for, so an input of exactly 65536 bytes passes and a
  // longer one shows itself without being read to its end.
  std::string bytes(kMostBytes + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  // A short input sets eof and fail as a matter of course; only bad means that reading itself went
  // wrong.
  if (in.bad()) {
    error = "passwords file: read error";
    return false;
  }
  if (bytes.size() > kMostBytes) {
    error = "passwords file: larger than " + std::to_string(kMostBytes / 1024) +
            " KiB; it holds only two lines";
    return false;
  }
  const std::string_view view(bytes);
  if (view.starts_with(kUtf16LeMark)) {
    // The mark is two bytes long, so the parity of the whole input is that of the text after it.
    if (bytes.size() % 2 != 0) {
      error = "passwords file: UTF-16 text with an odd number of bytes";
      return false;
    }
    text = FromUtf16Le(view.substr(kUtf16LeMark.size()));
  } else {
    text = view.starts_with(kUtf8Mark) ? bytes.substr(kUtf8Mark.size()) : bytes;
  }
  return true;
}

// Takes one line, storing its words in passwords only when the line is complete. A carriage return
// left by Windows line ends counts as white space for >>, so it never becomes part of a word.
bool ParseLine(const std::string& line, int number, PasswordsFromFile& passwords,
               std::string& error) {
  std::istringstream words(line);
  std::string kind;
  words >> kind;
  if (kind.empty() || kind[0] == '#') {
    return true;
  }
  std::optional<std::array<std::string, 4>>* target = kind == "unlock" ? &passwords.unlock
                                                      : kind == "lock" ? &passwords.lock
                                                                       : nullptr;
  const std::string where = "passwords file, line " + std::to_string(number) + ": ";
  if (target == nullptr) {
    // The word found is not repeated in the message, since it could be a password put in the wrong
    // place.
    error = where + "expected \"unlock\" or \"lock\"";
    return false;
  }
  // A repeated line is refused rather than letting the later one win, so the order of lines never
  // decides which passwords are used.
  if (target->has_value()) {
    error = where + "a second \"" + kind + "\" line";
    return false;
  }
  std::array<std::string, 4> fields;
  if (!CPasswordsFile::ParseWords(words, fields)) {
    error = where + "expected four passwords of " + password_rules::kPasswordText;
    return false;
  }
  *target = fields;
  return true;
}

}  // namespace

bool CPasswordsFile::ParseWords(std::istream& words, std::array<std::string, 4>& fields) {
  for (std::string& field : fields) {
    words >> field;
    if (!password_rules::IsPasswordText(field)) {
      return false;
    }
  }
  std::string extra;
  // Succeeds only when no further word can be read; trailing white space is allowed, a fifth word
  // or a comment after the passwords is not.
  return !(words >> extra);
}

// An empty input, or one of comments only, succeeds with both lines unset.
bool CPasswordsFile::Parse(std::istream& in, PasswordsFromFile& passwords, std::string& error) {
  std::string text;
  if (!ReadText(in, text, error)) {
    return false;
  }
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    if (!ParseLine(line, ++number, passwords, error)) {
      return false;
    }
  }
  return true;
}

bool CPasswordsFile::Read(const std::string& path, PasswordsFromFile& passwords,
                          std::string& error) {
  // A folder opens as a stream that reads as empty: the run would lock with the defaults.
  std::error_code folder;
  // A path that does not exist also gives false here, with the error code unused, and is reported
  // by the failed open below.
  if (std::filesystem::is_directory(paths::FromUtf8(path), folder)) {
    error = "cannot read the passwords file " + path +
            ": it is a folder; give the file that holds the unlock and lock lines";
    return false;
  }
  // Binary: Windows' text mode would end a UTF-16 file at its first 0x1A byte.
  std::ifstream file(paths::FromUtf8(path), std::ios::binary);
  if (!file) {
    error = PosixError("cannot read the passwords file " + path, errno);
    return false;
  }
  return Parse(file, passwords, error);
}

// The fallback replaces a whole line, never a single field: with only a lock line given,
// m_strPass0 to 3 hold the fallback and m_strPass4 to 7 the four words of that line.
PassWordAnswer CPasswordsFile::Answer(const std::array<int, 4>& sectors,
                                      const PasswordsFromFile& given, const std::string& fallback,
                                      bool samePassword, bool skipPassword) {
  using Words = std::array<std::string, 4>;
  const Words defaults{fallback, fallback, fallback, fallback};
  const Words unlock = given.unlock.value_or(defaults);
  const Words lock = given.lock.value_or(defaults);
  PassWordAnswer answer;
  answer.m_bFlagS0 = sectors[0];
  answer.m_bFlagS1 = sectors[1];
  answer.m_bFlagS2 = sectors[2];
  answer.m_bFlagS3 = sectors[3];
  answer.m_bFlagSamePass = samePassword ? 1 : 0;
  answer.m_bSkipSeperatePass = skipPassword ? 1 : 0;
  answer.m_strPass0 = unlock[0];
  answer.m_strPass1 = unlock[1];
  answer.m_strPass2 = unlock[2];
  answer.m_strPass3 = unlock[3];
  answer.m_strPass4 = lock[0];
  answer.m_strPass5 = lock[1];
  answer.m_strPass6 = lock[2];
  answer.m_strPass7 = lock[3];
  return answer;
}
