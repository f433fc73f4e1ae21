#include "programmer/CNumberCounter.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/CFileLock.h"

namespace {

using Json = nlohmann::json;

constexpr std::uintmax_t kLargestState = 1024 * 1024;  // bytes; returned numbers are few

}  // namespace

CNumberCounter::CNumberCounter(NumberRule rule) : m_rule(std::move(rule)) {}

std::optional<uint64_t> CNumberCounter::Reserve(std::string& error) {
  std::unique_ptr<CFileLock> lock = CFileLock::Acquire(m_rule.counterFile + ".lock", error);
  State state;
  if (!lock || !Load(state, error)) {
    return std::nullopt;
  }
  uint64_t number = 0;
  if (!state.returned.empty()) {
    const auto smallest = std::min_element(state.returned.begin(), state.returned.end());
    number = *smallest;
    state.returned.erase(smallest);
  } else if (state.next) {
    number = *state.next;
    const bool lastOne = m_rule.last - number < m_rule.step;
    state.next = lastOne ? std::nullopt : std::optional<uint64_t>(number + m_rule.step);
  } else {
    error = "every number of the counter " + m_rule.counterFile + " has been given (the last is " +
            std::to_string(m_rule.last) + ")";
    return std::nullopt;
  }
  if (!Store(state, error)) {
    return std::nullopt;
  }
  return number;
}

bool CNumberCounter::Return(uint64_t number, std::string& error) {
  std::unique_ptr<CFileLock> lock = CFileLock::Acquire(m_rule.counterFile + ".lock", error);
  State state;
  if (!lock || !Load(state, error)) {
    return false;
  }
  if (!OnTheSequence(number) || (state.next && number >= *state.next) ||
      std::count(state.returned.begin(), state.returned.end(), number) != 0) {
    error = "the number " + std::to_string(number) + " was not given by the counter " +
            m_rule.counterFile;
    return false;
  }
  state.returned.push_back(number);
  return Store(state, error);
}

// Without the lock: the file is only ever replaced whole, and a look creates no lock file.
bool CNumberCounter::Peek(uint64_t& next, uint64_t& left, std::string& error) const {
  State state;
  if (!Load(state, error)) {
    return false;
  }
  left = state.returned.size();
  if (state.next) {
    left += (m_rule.last - *state.next) / m_rule.step + 1;
  }
  next = !state.returned.empty() ? *std::min_element(state.returned.begin(), state.returned.end())
                                 : state.next.value_or(0);
  return true;
}

// A file that is not there yet is a counter at its start. One that is there but cannot be
// read as a state of this counter stops the station: numbers may have been given from it,
// and a guess could give one twice.
bool CNumberCounter::Load(State& state, std::string& error) const {
  std::error_code status;
  const std::filesystem::path file(m_rule.counterFile);
  if (!std::filesystem::exists(file, status) && !status) {
    state.next = m_rule.start;
    return true;
  }
  if (!std::filesystem::is_regular_file(file, status) ||
      std::filesystem::file_size(file, status) > kLargestState) {
    error = Damaged("it is not a counter file");
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  Json json = Json::parse(text.str(), nullptr, false);
  if (!in || json.is_discarded() || !json.is_object() || !json.contains("next") ||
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

// Written beside the file and renamed over it, so that the file always holds a whole state.
bool CNumberCounter::Store(const State& state, std::string& error) const {
  Json json{{"next", nullptr}, {"returned", state.returned}};
  if (state.next) {
    json["next"] = *state.next;
  }
  const std::string fresh = m_rule.counterFile + ".new";
  {
    std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
    out << json.dump() << '\n';
    out.close();
    if (!out) {
      error = "the counter " + m_rule.counterFile + " cannot be written (" + fresh + ")";
      return false;
    }
  }
  std::error_code status;
  std::filesystem::rename(fresh, m_rule.counterFile, status);
  if (status) {
    error = "the counter " + m_rule.counterFile + " cannot be replaced: " + status.message();
    std::filesystem::remove(fresh, status);
    return false;
  }
  return true;
}

bool CNumberCounter::OnTheSequence(uint64_t number) const {
  return number >= m_rule.start && number <= m_rule.last &&
         (number - m_rule.start) % m_rule.step == 0;
}

std::string CNumberCounter::Damaged(const std::string& what) const {
  return "the counter " + m_rule.counterFile + " cannot be used: " + what +
         ". Numbers may have been given from it, so the station does not guess; mend it or " +
         "give the job another counter";
}
