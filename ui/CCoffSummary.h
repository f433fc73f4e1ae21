#pragma once

#include <cstdint>
#include <string>

#include "platform/IPrompts.h"

// What a COFF file holds for the programmer, read without a word to the user: the number of
// sections the run would send and their data words, or, when the file cannot be loaded, the
// loader's first complaint. The main window shows it beside the last file chosen.
class CCoffSummary : private IPrompts {
 public:
  explicit CCoffSummary(const std::string& path);

  bool m_bLoaded = false;
  int m_nSections = 0;
  int64_t m_nWords = 0;
  std::string m_strProblem;  // the loader's message when m_bLoaded is false

 private:
  void Message(const std::string& text, MessageKind kind, const std::string& detail) override;
  std::optional<PassWordAnswer> AskSectorsAndPasswords(const PassWordRequest& request) override;
};
