/*
 * Gives out the numbers of a text file in the order they stand there, and takes numbers back. The
 * list itself is only read; which numbers have been given is kept in a second file beside it,
 * named after the list with .state added. Reserve and Return load that set under the state file's
 * lock, change it and store it whole, so the object carries no position from call to call. The
 * list is parsed afresh for each Reserve and Peek, and one bad line makes the whole call fail.
 */
#include "programmer/CNumberList.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// bytes; about a million numbers. A list is read whole for every number, under the lock.
constexpr std::uintmax_t kLargestList = 16 * 1024 * 1024;
// A given number costs its digits and a comma in the state, much as it costs its digits and a line
// end in the list; the rest is room for the keys and the list's name.
constexpr std::uintmax_t kLargestState = 2 * kLargestList;

// Dropping the carriage return lets a list with Windows line ends parse like any other. A line of
// blanks alone comes back empty.
std::string Trimmed(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) {
    return {};
  }
  return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

CNumberList::CNumberList(NumberRule rule)
    : m_rule(std::move(rule)), m_state(m_rule.listFile + ".state", kLargestState) {}

std::optional<uint64_t> CNumberList::Reserve(std::string& error) {
  std::unique_ptr<CFileLock> lock = m_state.Lock(error);
  std::vector<uint64_t> numbers;
  std::set<uint64_t> given;
  if (!lock || !LoadList(numbers, error) || !LoadGiven(given, error)) {
    return std::nullopt;
  }
  // The first free number in file order wins, not the smallest: with 30, 10, 20 listed and 30
  // given, the next is 10. If 30 is then returned, it regains its place at the front and goes out
  // before 10.
  const auto free = std::find_if(numbers.begin(), numbers.end(),
                                 [&given](uint64_t number) { return given.count(number) == 0; });
  if (free == numbers.end()) {
    error = "every number of " + Name() + " has been given (" + std::to_string(numbers.size()) +
            " numbers)";
    return std::nullopt;
  }
  given.insert(*free);
  // The number must be on file as given before the caller sees it; if the write fails, none is
  // handed out.
  if (!StoreGiven(given, error)) {
    return std::nullopt;
  }
  return *free;
}

bool CNumberList::Return(uint64_t number, std::string& error) {
  std::unique_ptr<CFileLock> lock = m_state.Lock(error);
  std::set<uint64_t> given;
  if (!lock || !LoadGiven(given, error)) {
    return false;
  }
  // Only the state is consulted, so a number can be returned even after its line has been taken
  // out of the list. A second return of the same number finds nothing to erase and is refused.
  if (given.erase(number) == 0) {
    error = "the number " + std::to_string(number) + " was not given from " + Name();
    return false;
  }
  return StoreGiven(given, error);
}

// Without the lock: the state is only ever replaced whole, and a look creates no file.
bool CNumberList::Peek(NumberStock& stock, std::string& error) const {
  std::vector<uint64_t> numbers;
  std::set<uint64_t> given;
  if (!LoadList(numbers, error) || !LoadGiven(given, error)) {
    return false;
  }
  stock.next = 0;
  stock.left = 0;
  for (uint64_t number : numbers) {
    if (given.count(number) == 0) {
      // Only the first free number is kept, since left is still 0 just then. With none free, next
      // stays 0, and left tells that case from a real number 0.
      stock.next = stock.left == 0 ? number : stock.next;
      ++stock.left;
    }
  }
  stock.summary = Name();
  stock.summary.append(": ").append(std::to_string(numbers.size())).append(" numbers, next ");
  stock.summary.append(std::to_string(stock.next)).append(", ");
  stock.summary.append(std::to_string(stock.left)).append(" left");
  return true;
}

std::string CNumberList::Name() const {
  return "the list " + m_rule.listFile;
}

std::vector<std::string> CNumberList::Files() const {
  return {m_rule.listFile, m_state.Path()};
}

bool CNumberList::LoadList(std::vector<uint64_t>& numbers, std::string& error) const {
  const CSharedStateFile list(m_rule.listFile, kLargestList);
  std::optional<std::string> text;
  std::string problem;
  // A successful Read without text means the file does not exist. Unlike a missing state, a
  // missing list is an error, as there is nothing to give from.
  if (list.Read(text, problem) && !text) {
    problem = "it is not there";
  }
  if (!text) {
    error = Name() + " cannot be used: " + problem;
    return false;
  }
  // A list caught while an editor rewrites it can end halfway through a line, and "70" cut
  // from "7001" would be a number of its own.
  if (!text->empty() && text->back() != '\n') {
    error = Name() + ", line " + std::to_string(std::count(text->begin(), text->end(), '\n') + 1) +
            ": the last line has no line end (is the list being written?); end it with one";
    return false;
  }
  std::istringstream lines(*text);
  std::map<uint64_t, size_t> seen;  // number, its line
  size_t lineNumber = 0;
  for (std::string line; std::getline(lines, line);) {
    std::optional<uint64_t> number;
    // The line number goes up for skipped lines too, so that messages point at the line an editor
    // shows.
    if (!ParseLine(line, ++lineNumber, number, error)) {
      return false;
    }
    // emplace keeps the first entry when the number is already there, so seen still holds the
    // earlier line for the message. Comparing values rather than text makes 7 and 007 duplicates.
    if (number && !seen.emplace(*number, lineNumber).second) {
      error = Name() + ", line " + std::to_string(lineNumber) + ": " + std::to_string(*number) +
              " is in the list already (line " + std::to_string(seen[*number]) +
              "); each number may be given once";
      return false;
    }
    if (number) {
      numbers.push_back(*number);
    }
  }
  return true;
}

// Nothing in number for a line the list skips.
bool CNumberList::ParseLine(const std::string& line, size_t lineNumber,
                            std::optional<uint64_t>& number, std::string& error) const {
  const std::string text = Trimmed(line);
  if (text.empty() || text.front() == '#') {
    return true;
  }
  const std::string where = Name() + ", line " + std::to_string(lineNumber) + ": ";
  uint64_t value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Two cases are too large: digits that overflow uint64_t, and a whole-line number above what the
  // job's format and words can hold. For the first, value is not set by from_chars, so the message
  // quotes the text instead.
  if (status == std::errc::result_out_of_range ||
      (status == std::errc() && end == text.data() + text.size() &&
       value > LargestNumber(m_rule.format, m_rule.words))) {
    error = where + text + " is larger than " + std::to_string(m_rule.words) + " word(s) of " +
            NumberFormatName(m_rule.format) + " can hold (" +
            std::to_string(LargestNumber(m_rule.format, m_rule.words)) + ")";
    return false;
  }
  // from_chars stops at the first character that is no digit, so 12a yields 12 with end short of
  // the text's end; without the end test it would pass as 12. A sign, as in -5 or +5, fails at
  // once.
  if (status != std::errc() || end != text.data() + text.size()) {
    error = where + "\"" + text +
            "\" is not a decimal number (one a line; a line that starts with '#' is a comment)";
    return false;
  }
  number = value;
  return true;
}

// No state yet: nothing has been given. A state that cannot be read stops the station rather
// than start the list again.
bool CNumberList::LoadGiven(std::set<uint64_t>& given, std::string& error) const {
  std::optional<std::string> text;
  std::string problem;
  if (!m_state.Read(text, problem)) {
    error = Damaged(problem);
    return false;
  }
  if (!text) {
    return true;
  }
  const Json json = Json::parse(*text, nullptr, false);
  // The object is const, where operator[] on a missing key is undefined, so contains has to be
  // asked first.
  if (json.is_discarded() || !json.is_object() || !json.contains("given") ||
      !json["given"].is_array()) {
    error = Damaged("it is not a list's state");
    return false;
  }
  for (const Json& number : json["given"]) {
    if (!number.is_number_unsigned()) {
      error = Damaged("a number given is not a whole number");
      return false;
    }
    // Not checked against the list: a given number whose line has been removed stays in the set,
    // is written back by StoreGiven, and is still taken if the line reappears.
    given.insert(number.get<uint64_t>());
  }
  return true;
}

bool CNumberList::StoreGiven(const std::set<uint64_t>& given, std::string& error) const {
  // The whole set is written, in ascending order. LoadGiven reads back only the given key; the
  // list key records which list the state belongs to.
  const Json json{{"list", m_rule.listFile}, {"given", given}};
  if (!m_state.Replace(json.dump() + '\n', error)) {
    error = "the list's state " + error;
    return false;
  }
  return true;
}

std::string CNumberList::Damaged(const std::string& what) const {
  std::string text = "the list's state " + m_state.Path();
  text.append(" cannot be used: ").append(what);
  return text.append(". Numbers may have been given from ")
      .append(m_rule.listFile)
      .append(", so the station does not guess; mend the state or give the job another list");
}
