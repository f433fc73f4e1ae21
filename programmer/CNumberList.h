#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "programmer/CSharedStateFile.h"
#include "programmer/INumberSource.h"
#include "programmer/NumberRule.h"

// The numbers of a job's list file, given in the list's order. The engineer's list is only
// read, never changed: which numbers have been given is kept beside it, in LIST.state, as the
// set of numbers given out and not given back. So a number given back is given again before
// any later one, a number kept stays given even if the list is reordered or edited, and
// numbers appended to the list later are given after the rest.
//
// The list holds one decimal number a line; blank lines and lines that start with '#' are
// skipped. A number that does not fit the rule's words and format, or one that appears twice,
// is refused naming its line: the whole list is unusable until it is mended, since a list in
// doubt could give one number to two boards.
class CNumberList final : public INumberSource {
 public:
  explicit CNumberList(NumberRule rule);

  std::optional<uint64_t> Reserve(std::string& error) override;
  bool Return(uint64_t number, std::string& error) override;
  bool Peek(NumberStock& stock, std::string& error) const override;
  std::string Name() const override;
  std::vector<std::string> Files() const override;

 private:
  bool LoadList(std::vector<uint64_t>& numbers, std::string& error) const;
  bool ParseLine(const std::string& line, size_t lineNumber, std::optional<uint64_t>& number,
                 std::string& error) const;
  bool LoadGiven(std::set<uint64_t>& given, std::string& error) const;
  bool StoreGiven(const std::set<uint64_t>& given, std::string& error) const;
  std::string Damaged(const std::string& what) const;

  NumberRule m_rule;
  CSharedStateFile m_state;
};
