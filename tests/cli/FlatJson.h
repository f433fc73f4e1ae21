#pragma once

#include <map>
#include <optional>
#include <string>

// Reads one line of JSON that holds a flat object: its values strings, numbers, true, false,
// null or arrays of numbers. Strict, so a record that is not valid JSON fails the test. Each
// value is kept as its text: a string unescaped, anything else as written.
namespace flat_json {

struct Value {
  enum class Kind { String, Number, Bool, Null, Array };
  Kind kind = Kind::Null;
  std::string text;
};

using Object = std::map<std::string, Value>;

// std::nullopt when line is not such an object (error says where).
std::optional<Object> Parse(const std::string& line, std::string& error);

}  // namespace flat_json
