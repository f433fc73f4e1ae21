/*
 * Picks the number source by the rule's kind; whatever is not List gets the counter.
 */
#include "programmer/INumberSource.h"

#include "programmer/CNumberCounter.h"
#include "programmer/CNumberList.h"

std::unique_ptr<INumberSource> MakeNumberSource(const NumberRule& rule) {
  if (rule.source == NumberSourceKind::List) {
    return std::make_unique<CNumberList>(rule);
  }
  return std::make_unique<CNumberCounter>(rule);
}
