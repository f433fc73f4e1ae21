#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "programmer/NumberRule.h"

// The numbers of a job's counter (start, step, last), shared by every slot of a station and by
// every station process that names the same counter file. Each call holds an exclusive lock on
// FILE.lock (every process honours it) while it reads FILE, decides and replaces FILE by a
// rename, so no two callers ever get the same number and a reader never sees half a file.
//
// A number leaves the pool when it is reserved. A board that failed gives it back (Return),
// and the next Reserve, in any process, gives it out again before any new number; a board that
// succeeded keeps it for good. A process that ends between the two loses its reserved numbers:
// a gap in the sequence, never a number given twice.
class CNumberCounter {
 public:
  explicit CNumberCounter(NumberRule rule);

  // Nothing, with the reason, when every number has been given or the file cannot be used.
  std::optional<uint64_t> Reserve(std::string& error);
  bool Return(uint64_t number, std::string& error);
  // The number the next Reserve gives and how many are left, without taking one (next is 0
  // when none is left).
  bool Peek(uint64_t& next, uint64_t& left, std::string& error) const;

 private:
  struct State {
    std::optional<uint64_t> next;  // none once the sequence is used up
    std::vector<uint64_t> returned;
  };

  bool Load(State& state, std::string& error) const;
  bool Store(const State& state, std::string& error) const;
  bool OnTheSequence(uint64_t number) const;
  std::string Damaged(const std::string& what) const;

  NumberRule m_rule;
};
