#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "programmer/NumberRule.h"

// What a source holds now, for a person deciding whether a station can run from it.
struct NumberStock {
  uint64_t next = 0;    // the number the next Reserve gives; 0 when none is left
  uint64_t left = 0;    // how many Reserve can still give
  std::string summary;  // where the numbers come from and how many are left, as one phrase
};

// Where a station's per-board numbers come from, shared by every slot of a station and by
// every station process that names the same file. Each Reserve and Return is atomic across
// them all, so no two boards are ever given the same number.
//
// A number leaves the source when it is reserved. A board that failed gives it back (Return)
// and it is given out again before any new number; a board that succeeded keeps it for good.
// A process that ends between the two loses its reserved numbers: a gap, never a number twice.
// Called from one thread per object; objects in other threads or processes may share the file.
class INumberSource {
 public:
  virtual ~INumberSource() = default;

  // Nothing, with the reason, when every number has been given or the files cannot be used.
  virtual std::optional<uint64_t> Reserve(std::string& error) = 0;
  virtual bool Return(uint64_t number, std::string& error) = 0;
  // Without taking a number, and without creating a file.
  virtual bool Peek(NumberStock& stock, std::string& error) const = 0;
  // "the counter FILE", "the list FILE": how a message names the source.
  virtual std::string Name() const = 0;
  // Every file the source reads or replaces, so that nothing else (the record) is written there.
  virtual std::vector<std::string> Files() const = 0;
};

// The source the rule names: its counter or its list.
std::unique_ptr<INumberSource> MakeNumberSource(const NumberRule& rule);
