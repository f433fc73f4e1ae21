/*
 * Redirects both settings folders through environment variables for the object's lifetime, then
 * puts the earlier values back.
 */
#include "TempSettings.h"

#include <QtGlobal>
#include <cstdlib>

namespace {

const char* const kMachineVar = "KESTRIN_MACHINE_CONFIG_DIR";
const char* const kUserVar = "KESTRIN_USER_CONFIG_DIR";

// Unset gives nullopt, distinct from an empty value, so Restore can unset the variable again.
std::optional<std::string> Get(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

void Restore(const char* name, const std::optional<std::string>& value) {
  if (value) {
    qputenv(name, QByteArray::fromStdString(*value));
  } else {
    qunsetenv(name);
  }
}

}  // namespace

// The old values are read in the initializers, before the body overwrites them.
TempSettings::TempSettings() : m_oldMachine(Get(kMachineVar)), m_oldUser(Get(kUserVar)) {
  qputenv(kMachineVar, (m_dir.path() + "/machine").toLocal8Bit());
  qputenv(kUserVar, (m_dir.path() + "/user").toLocal8Bit());
}

TempSettings::~TempSettings() {
  Restore(kMachineVar, m_oldMachine);
  Restore(kUserVar, m_oldUser);
}
