/*
 * Gives out the numbers start, start + step and so on up to last, and takes numbers back. Reserve
 * and Return each hold the file's lock while they load the state, change it in memory and store
 * it, so no position is remembered in the object between calls. Load and Store translate between
 * State and a JSON object with the keys next and returned. A number of the sequence counts as
 * given when it lies below next, or next is empty, and it is not among the returned ones.
 */
#include "programmer/CNumberCounter.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

constexpr std::uintmax_t kLargestState = 1024 * 1024;  // bytes; returned numbers are few

}  // namespace

// The path is taken from m_rule because rule has been moved from by then; this relies on m_rule
// being declared before m_file.
CNumberCounter::CNumberCounter(NumberRule rule)
    : m_rule(std::move(rule)), m_file(m_rule.counterFile, kLargestState) {}

std::optional<uint64_t> CNumberCounter::Reserve(std::string& error) {
  std::unique_ptr<CFileLock> lock = m_file.Lock(error);
  State state;
  if (!lock || !Load(state, error)) {
    return std::nullopt;
  }
  uint64_t number = 0;
  // Returned numbers go out first, smallest first, so gaps are filled before the sequence moves
  // on.
  if (!state.returned.empty()) {
    const auto smallest = std::min_element(state.returned.begin(), state.returned.end());
    number = *smallest;
    state.returned.erase(smallest);
  } else if (state.next) {
    number = *state.next;
    // Comparing the distance to last avoids the overflow that number + step could have near the
    // top of uint64_t. With start 10, step 10 and last 25, giving 20 leaves 5, less than a step,
    // so next becomes empty.
    const bool lastOne = m_rule.last - number < m_rule.step;
    state.next = lastOne ? std::nullopt : std::optional<uint64_t>(number + m_rule.step);
  } else {
    error = "every number of " + Name() + " has been given (the last is " +
            std::to_string(m_rule.last) + ")";
    return std::nullopt;
  }
  // Stored before the number is handed over: if the write fails, the caller gets no number.
  if (!Store(state, error)) {
    return std::nullopt;
  }
  return number;
}

bool CNumberCounter::Return(uint64_t number, std::string& error) {
  std::unique_ptr<CFileLock> lock = m_file.Lock(error);
  State state;
  if (!lock || !Load(state, error)) {
    return false;
  }
  // With next empty the sequence has been used up, so there is no upper bound left to test. The
  // count refuses a number already given back, which Reserve would otherwise hand out twice.
  if (!OnTheSequence(number) || (state.next && number >= *state.next) ||
      std::count(state.returned.begin(), state.returned.end(), number) != 0) {
    error = "the number " + std::to_string(number) + " was not given by " + Name();
    return false;
  }
  state.returned.push_back(number);
  return Store(state, error);
}

// Without the lock: the file is only ever replaced whole, and a look creates no lock file.
bool CNumberCounter::Peek(NumberStock& stock, std::string& error) const {
  State state;
  if (!Load(state, error)) {
    return false;
  }
  stock.left = state.returned.size();
  if (state.next) {
    // The + 1 counts next itself: from 4 to 10 by 3 it is 6 / 3 + 1 = 3, for 4, 7 and 10.
    stock.left += (m_rule.last - *state.next) / m_rule.step + 1;
  }
  stock.next = !state.returned.empty()
                   ? *std::min_element(state.returned.begin(), state.returned.end())
                   : state.next.value_or(0);
  stock.summary = Name();
  stock.summary.append(": ").append(std::to_string(m_rule.start)).append(" to ");
  stock.summary.append(std::to_string(m_rule.last))
      .append(" by ")
      .append(std::to_string(m_rule.step));
  stock.summary.append(" (next ").append(std::to_string(stock.next)).append(", ");
  stock.summary.append(std::to_string(stock.left)).append(" left)");
  return true;
}

std::string CNumberCounter::Name() const {
  return "the counter " + m_rule.counterFile;
}

std::vector<std::string> CNumberCounter::Files() const {
  return {m_rule.counterFile};
}

// A file that is not there yet is a counter at its start. One that is there but cannot be
// read as a state of this counter stops the station: numbers may have been given from it,
// and a guess could give one twice.
bool CNumberCounter::Load(State& state, std::string& error) const {
  std::optional<std::string> text;
  std::string problem;
  if (!m_file.Read(text, problem)) {
    error = Damaged(problem);
    return false;
  }
  if (!text) {
    state.next = m_rule.start;
    return true;
  }
  Json json = Json::parse(*text, nullptr, false);
  // The contains tests must come before the indexing: operator[] on a non-const object adds a null
  // for a missing key, and a null next means a used-up sequence.
  if (json.is_discarded() || !json.is_object() || !json.contains("next") ||
      !json.contains("returned") || !json["returned"].is_array()) {
    error = Damaged("it is not a counter's state");
    return false;
  }
  if (json["next"].is_number_unsigned() && OnTheSequence(json["next"].get<uint64_t>())) {
    state.next = json["next"].get<uint64_t>();
  } else if (!json["next"].is_null()) {
    error = Damaged("its next number is not one of this counter's");
    return false;
  }
  for (const Json& number : json["returned"]) {
    if (!number.is_number_unsigned() || !OnTheSequence(number.get<uint64_t>())) {
      error = Damaged("a returned number is not one of this counter's");
      return false;
    }
    state.returned.push_back(number.get<uint64_t>());
  }
  return true;
}

bool CNumberCounter::Store(const State& state, std::string& error) const {
  Json json{{"next", nullptr}, {"returned", state.returned}};
  if (state.next) {
    json["next"] = *state.next;
  }
  if (!m_file.Replace(json.dump() + '\n', error)) {
    error = "the counter " + error;
    return false;
  }
  return true;
}

bool CNumberCounter::OnTheSequence(uint64_t number) const {
  // The lower bound is tested first so that the subtraction cannot wrap. With start 1 and step 3,
  // 7 belongs (6 % 3 is 0) and 8 does not.
  return number >= m_rule.start && number <= m_rule.last &&
         (number - m_rule.start) % m_rule.step == 0;
}

std::string CNumberCounter::Damaged(const std::string& what) const {
  std::string text = Name();
  text.append(" cannot be used: ").append(what);
  return text.append(". Numbers may have been given from it, so the station does not guess; ")
      .append("mend it or give the job another counter");
}
