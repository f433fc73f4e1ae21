#pragma once

#include <optional>
#include <string>

#include "platform/IPrompts.h"

// Prompts that keep the first message, for a check that turns the loader's message into its
// own refusal; the question is answered with Cancel.
class CFirstMessage : public IPrompts {
 public:
  void Message(const std::string& text, MessageKind kind, const std::string& detail) override;
  std::optional<PassWordAnswer> AskSectorsAndPasswords(const PassWordRequest& request) override;
  // The message on one line, its detail in brackets; empty when none came.
  std::string Text() const;

 private:
  std::string m_text;
  std::string m_detail;
};
