#include "platform/DefaultPassword.h"

#include <algorithm>
#include <cctype>

#include "platform/SettingsNames.h"

namespace default_password {

bool Read(const ISettingsStore& settings, std::string& password, std::string& problem) {
  std::string value;
  const SettingsStatus status = settings.Read(SettingsScope::User, settings_names::kProfileSection,
                                              settings_names::kDefaultPassword, value);
  if (status == SettingsStatus::NoKey || status == SettingsStatus::NoValue) {
    password = settings_names::kDefaultPasswordValue;
    return true;
  }
  if (status != SettingsStatus::Ok || !IsPasswordText(value)) {
    // The value itself is a password: it is not repeated in the message.
    problem = std::string("The setting \"") + settings_names::kDefaultPassword + "\" in " +
              settings.Where(SettingsScope::User, settings_names::kProfileSection) +
              " must be one to four hexadecimal digits.\nCorrect or remove it; no port was opened.";
    return false;
  }
  password = value;
  return true;
}

bool IsPasswordText(const std::string& text) {
  return !text.empty() && text.size() <= 4 &&
         std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return std::isxdigit(c) != 0; });
}

}  // namespace default_password
