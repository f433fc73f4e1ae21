#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "programmer/CSharedStateFile.h"
#include "programmer/INumberSource.h"
#include "programmer/NumberRule.h"

// The numbers of a job's counter (start, step, last): the counter file holds where the
// sequence stands and the numbers given back, and is created at the first number.
class CNumberCounter final : public INumberSource {
 public:
  explicit CNumberCounter(NumberRule rule);

  std::optional<uint64_t> Reserve(std::string& error) override;
  bool Return(uint64_t number, std::string& error) override;
  bool Peek(NumberStock& stock, std::string& error) const override;
  std::string Name() const override;
  std::vector<std::string> Files() const override;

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
  CSharedStateFile m_file;
};
