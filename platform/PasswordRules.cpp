/*
 * Decides which password fields of an answer a run takes words from, tests their texts and words
 * the refusals. FirstRefused walks the fields in the order Texts gives them, asks Uses about each
 * and tests the used ones with IsPasswordText; FieldName turns such an index into words. The
 * functions share no state, so they can be called in any order.
 */
#include "platform/PasswordRules.h"

#include <algorithm>
#include <cctype>

namespace password_rules {

namespace {

// Fields 0 to 3 are the unlock words and 4 to 7 the lock words, so the remainder by 4 gives the
// sector in both halves.
constexpr std::size_t kFirstLockField = 4;

}  // namespace

bool IsPasswordText(const std::string& text) {
  return !text.empty() && text.size() <= 4 &&
         std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::array<std::string, kFields> Texts(const PassWordAnswer& answer) {
  return {answer.m_strPass0, answer.m_strPass1, answer.m_strPass2, answer.m_strPass3,
          answer.m_strPass4, answer.m_strPass5, answer.m_strPass6, answer.m_strPass7};
}

bool Uses(const PassWordAnswer& answer, bool withPasswords, std::size_t field) {
  if (!withPasswords) {
    return false;
  }
  return field < kFirstLockField ||
         (answer.m_bFlagSamePass == 0 && answer.m_bSkipSeperatePass == 0);
}

std::optional<std::size_t> FirstRefused(const PassWordAnswer& answer, bool withPasswords) {
  const std::array<std::string, kFields> texts = Texts(answer);
  for (std::size_t field = 0; field < texts.size(); ++field) {
    // A bad text in a field the run does not use is passed over, not reported.
    if (Uses(answer, withPasswords, field) && !IsPasswordText(texts[field])) {
      return field;
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> FirstRefused(const std::array<std::string, 4>& texts) {
  const auto refused = std::find_if_not(texts.begin(), texts.end(), IsPasswordText);
  if (refused == texts.end()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(refused - texts.begin());
}

std::string FieldName(std::size_t field) {
  // Field 5 is a lock field and 5 % 4 is 1, which gives "the lock password 41H".
  return std::string(field < kFirstLockField ? "the unlock password 4" : "the lock password 4") +
         std::to_string(field % kFirstLockField) + "H";
}

std::string Problem(const std::string& name, const std::string& text) {
  return name + (text.empty() ? " is empty" : std::string(" is not ") + kPasswordText);
}

std::string Refusal(const std::string& name, const std::string& text) {
  std::string message = Problem(name, text) + ". Type " + kPasswordText +
                        " in it: an empty field is never taken as 0000 or as the default. "
                        "Nothing has been sent to the device.";
  // The field's name now starts a sentence. message has a first character even for an empty name,
  // because fixed text follows it.
  message[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(message[0])));
  return message;
}

}  // namespace password_rules
