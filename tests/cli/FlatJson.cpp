/*
 * Parses one line from left to right: Parse builds a Reader, whose Object reads the members and
 * hands each value to AnyValue, which picks the reader for it by how the value begins. The readers
 * share the position m_at and move it past what they accept. A failure travels back as false with
 * the first message kept in m_error, and Parse turns it into std::nullopt. Whitespace between
 * tokens is not skipped.
 */
#include "FlatJson.h"

#include <cctype>
#include <cstdlib>

namespace flat_json {
namespace {

class Reader {
 public:
  explicit Reader(const std::string& text) : m_text(text) {}

  bool Object(flat_json::Object& object) {
    if (!Take('{')) {
      return false;
    }
    if (Take('}')) {
      return AtEnd();
    }
    do {
      std::string name;
      Value value;
      // The checks run left to right and stop at the first that fails. A name seen before is
      // refused, so {"a":1,"a":2} fails instead of keeping one of the two values.
      if (!String(name) || !Take(':') || !AnyValue(value) || object.count(name) != 0) {
        return Fail("a member");
      }
      object[name] = value;
    } while (Take(','));
    return Take('}') && AtEnd();
  }

  const std::string& Error() const { return m_error; }

 private:
  bool AnyValue(Value& value) {
    if (Peek() == '"') {
      value.kind = Value::Kind::String;
      return String(value.text);
    }
    if (Peek() == '[') {
      value.kind = Value::Kind::Array;
      return Array(value.text);
    }
    for (const char* word : {"true", "false", "null"}) {
      if (m_text.compare(m_at, std::string(word).size(), word) == 0) {
        value.kind = word[0] == 'n' ? Value::Kind::Null : Value::Kind::Bool;
        value.text = word;
        m_at += value.text.size();
        return true;
      }
    }
    value.kind = Value::Kind::Number;
    return Number(value.text);
  }

  bool Number(std::string& number) {
    const std::size_t start = m_at;
    if (Peek() == '-') {
      ++m_at;
    }
    while (std::isdigit(static_cast<unsigned char>(Peek())) != 0 || Peek() == '.') {
      ++m_at;
    }
    number = m_text.substr(start, m_at - start);
    char* end = nullptr;
    std::strtod(number.c_str(), &end);
    if (!number.empty() && end == number.c_str() + number.size()) {
      return true;
    }
    return Fail("a number");
  }

  bool Array(std::string& items) {
    const std::size_t start = m_at;
    Take('[');
    if (!Take(']')) {
      std::string number;
      do {
        if (!Number(number)) {
          return false;
        }
      } while (Take(','));
      if (!Take(']')) {
        return Fail("]");
      }
    }
    // The slice includes both brackets: [0,1] is kept as those five characters.
    items = m_text.substr(start, m_at - start);
    return true;
  }

  bool String(std::string& text) {
    if (!Take('"')) {
      return Fail("a string");
    }
    text.clear();
    while (m_at < m_text.size() && m_text[m_at] != '"') {
      const char c = m_text[m_at++];
      if (static_cast<unsigned char>(c) < 0x20) {
        return Fail("no control character in a string");
      }
      if (c != '\\') {
        text += c;
      } else if (!Escape(text)) {
        return false;
      }
    }
    // An unclosed string records no message here; Object then reports a member expected at the end
    // of the line.
    return Take('"');
  }

  bool Escape(std::string& text) {
    const char c = m_at < m_text.size() ? m_text[m_at++] : '\0';
    const std::string simple = "\"\\/bfnrt";
    const std::string meant = "\"\\/\b\f\n\r\t";
    if (simple.find(c) != std::string::npos && c != '\0') {
      // Both strings keep the same order, so an index into one serves the other: n is at 5 in
      // simple and the newline is at 5 in meant.
      text += meant[simple.find(c)];
      return true;
    }
    if (c != 'u' || m_at + 4 > m_text.size()) {
      return Fail("an escape");
    }
    const long code = std::strtol(m_text.substr(m_at, 4).c_str(), nullptr, 16);
    m_at += 4;
    if (code < 0x80) {
      text += static_cast<char>(code);
    } else {
      text += "\xef\xbf\xbd";  // what the records use for bytes that are no UTF-8
    }
    return true;
  }

  char Peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }
  bool Take(char c) {
    if (Peek() != c) {
      return false;
    }
    ++m_at;
    return true;
  }
  bool AtEnd() const { return m_at == m_text.size(); }
  // The first message wins, as it comes from the innermost reader: {"a":x} gives "expected a
  // number at 5", and the later call for a member leaves that in place.
  bool Fail(const std::string& expected) {
    if (m_error.empty()) {
      m_error = "expected " + expected + " at " + std::to_string(m_at);
    }
    return false;
  }

  // A reference, so the text must outlive the reader, as line does in Parse.
  const std::string& m_text;
  std::size_t m_at = 0;
  std::string m_error;
};

}  // namespace

std::optional<Object> Parse(const std::string& line, std::string& error) {
  Reader reader(line);
  Object object;
  if (!reader.Object(object)) {
    // Object records no message for a missing last brace or for text after it, so those cases get
    // the general one.
    error = reader.Error().empty() ? "not a flat JSON object" : reader.Error();
    return std::nullopt;
  }
  return object;
}

}  // namespace flat_json
