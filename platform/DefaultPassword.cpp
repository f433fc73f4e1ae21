/*
 * Fetches the default password from the user profile and sorts the outcome: a missing key or value
 * gives the built-in password, a valid text is handed over as stored, and anything else fails with
 * a message. password is set only on success, problem only on failure.
 */
#include "platform/DefaultPassword.h"

#include "platform/PasswordRules.h"
#include "platform/SettingsNames.h"

namespace default_password {

namespace {

// Both failure messages get their location here, so scope and section must match those Read asks
// for.
std::string Where(const ISettingsStore& settings) {
  return settings.Where(SettingsScope::User, settings_names::kProfileSection);
}

}  // namespace

bool Read(const ISettingsStore& settings, std::string& password, std::string& problem) {
  std::string value;
  const SettingsStatus status = settings.Read(SettingsScope::User, settings_names::kProfileSection,
                                              settings_names::kDefaultPassword, value);
  if (status == SettingsStatus::NoKey || status == SettingsStatus::NoValue) {
    password = settings_names::kDefaultPasswordValue;
    return true;
  }
  if (status == SettingsStatus::Unreadable) {
    problem = std::string("The setting \"") + settings_names::kDefaultPassword + "\" in " +
              Where(settings) +
              " cannot be read: the settings are there but cannot be opened or are not well "
              "formed.\nCorrect them or make them readable; no port was opened.";
    return false;
  }
  // The status is tested first, so value is checked only after a successful read.
  if (status != SettingsStatus::Ok || !password_rules::IsPasswordText(value)) {
    // The value itself is a password: it is not repeated in the message.
    problem = std::string("The setting \"") + settings_names::kDefaultPassword + "\" in " +
              Where(settings) + " must be " + password_rules::kPasswordText +
              ".\nCorrect or remove it; no port was opened.";
    return false;
  }
  password = value;
  return true;
}

}  // namespace default_password
