#include "platform/CIniSettingsStore.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/SettingsLookup.h"
#include "platform/SettingsNames.h"

namespace {

using settings_lookup::Lookup;

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

std::string DefaultMachineDir() {
  const std::string dirs = EnvOr("XDG_CONFIG_DIRS", "/etc/xdg");
  return dirs.substr(0, dirs.find(':'));
}

std::string DefaultUserDir() {
  return EnvOr("XDG_CONFIG_HOME", EnvOr("HOME", "/") + "/.config");
}

// Written only when the file can be changed in place, or created where it belongs.
bool CanWrite(const std::string& file) {
  const QFileInfo info(QString::fromStdString(file));
  if (info.exists()) {
    return ::access(file.c_str(), W_OK) == 0;
  }
  const QString dir = info.absolutePath();
  return QDir().mkpath(dir) && ::access(dir.toLocal8Bit().constData(), W_OK) == 0;
}

enum class FileState { Absent, Readable, Unreadable };

// Only a file that is not there holds no settings. One that is there but cannot be read (no
// access, a folder in its place, a path that cannot be searched) holds settings nobody knows;
// QSettings would read it as empty. Nothing that is not a plain file is opened: a FIFO would
// block the read.
FileState StateOf(const std::string& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? FileState::Absent : FileState::Unreadable;
  }
  if (!S_ISREG(info.st_mode) || ::access(file.c_str(), R_OK) != 0) {
    return FileState::Unreadable;
  }
  return FileState::Readable;
}

// A file QSettings cannot parse (a section header without its ']', a line that is neither a
// value nor a comment) holds only part of what it says. QSettings reports that while it parses
// the file, and it parses a file again only once its size or time has changed: it keeps what it
// read in a cache of the whole process, so a later QSettings on the same file reports no error.
// The verdict is kept the same way, under the same key. ini must have parsed every section.
bool Malformed(const std::string& file, const QSettings& ini) {
  struct Stamp {
    qint64 size = 0;
    QDateTime modified;
    bool operator==(const Stamp&) const = default;
  };
  static std::mutex mutex;
  static std::map<QString, Stamp> malformed;
  const QFileInfo info(QString::fromStdString(file));
  const Stamp stamp{info.size(), info.lastModified()};
  const std::lock_guard<std::mutex> lock(mutex);
  if (ini.status() != QSettings::NoError) {
    malformed[info.absoluteFilePath()] = stamp;
    return true;
  }
  const auto known = malformed.find(info.absoluteFilePath());
  return known != malformed.end() && known->second == stamp;
}

Lookup ReadIni(const std::string& file, const std::string& group, const std::string& name,
               std::string& value) {
  const FileState state = StateOf(file);
  if (state != FileState::Readable) {
    return state == FileState::Absent ? Lookup::NoKey : Lookup::Unreadable;
  }
  QSettings ini(QString::fromStdString(file), QSettings::IniFormat);
  const QStringList groups = ini.childGroups();  // parses every section
  if (Malformed(file, ini)) {
    return Lookup::Unreadable;
  }
  if (!groups.contains(QString::fromStdString(group))) {
    return Lookup::NoKey;
  }
  ini.beginGroup(QString::fromStdString(group));
  const QString qname = QString::fromStdString(name);
  if (!ini.contains(qname)) {
    return Lookup::NoValue;
  }
  const std::string text = ini.value(qname).toString().toStdString();
  if (text.size() > settings_names::kMaxPathValue) {
    return Lookup::NoValue;
  }
  value = text;
  return Lookup::Found;
}

// Saving rewrites the whole file from what was read: a file that could not be read whole is
// left as it is.
SettingsStatus WriteIni(const std::string& file, const std::string& group, const std::string& name,
                        const std::string& value) {
  if (StateOf(file) == FileState::Unreadable) {
    return SettingsStatus::Refused;
  }
  QSettings ini(QString::fromStdString(file), QSettings::IniFormat);
  ini.childGroups();  // parses every section
  if (Malformed(file, ini)) {
    return SettingsStatus::Refused;
  }
  ini.beginGroup(QString::fromStdString(group));
  ini.setValue(QString::fromStdString(name), QString::fromStdString(value));
  ini.endGroup();
  ini.sync();
  return ini.status() == QSettings::NoError ? SettingsStatus::Ok : SettingsStatus::Refused;
}

}  // namespace

CIniSettingsStore::CIniSettingsStore()
    : m_machineDir(EnvOr("KESTRIN_MACHINE_CONFIG_DIR", DefaultMachineDir())),
      m_userDir(EnvOr("KESTRIN_USER_CONFIG_DIR", DefaultUserDir())),
      m_machineFile(m_machineDir + "/Quellmark/Velmaran/Kestrin.conf"),
      m_overlayFile(m_userDir + "/Quellmark/Velmaran/Kestrin.machine.conf"),
      m_userFile(m_userDir + "/Quellmark/Velmaran/Kestrin.conf") {}

CIniSettingsStore::Location CIniSettingsStore::MachineLocation(const std::string& key,
                                                               const std::string& root) const {
  QStringList parts = QString::fromStdString(key).split('\\', Qt::SkipEmptyParts);
  if (!parts.isEmpty() && parts.front() == "Software") {
    parts.pop_front();
  }
  const std::string group =
      parts.isEmpty() ? std::string("General") : parts.takeLast().toStdString();
  const std::string stem = parts.isEmpty() ? std::string("Kestrin") : parts.join('/').toStdString();
  return {root + "/" + stem + ".conf", group};
}

// Beside the user profile, named after the machine file it stands in for.
CIniSettingsStore::Location CIniSettingsStore::OverlayLocation(const std::string& key) const {
  Location at = MachineLocation(key, m_userDir);
  at.file.replace(at.file.size() - std::string(".conf").size(), std::string::npos, ".machine.conf");
  return at;
}

CIniSettingsStore::Location CIniSettingsStore::UserLocation(const std::string& key) const {
  return {m_userFile, key};
}

SettingsStatus CIniSettingsStore::Read(SettingsScope scope, const std::string& key,
                                       const std::string& name, std::string& value) const {
  if (scope == SettingsScope::User) {
    const Location at = UserLocation(key);
    return settings_lookup::ToStatus(ReadIni(at.file, at.group, name, value));
  }
  const Location overlay = OverlayLocation(key);
  const Location machine = MachineLocation(key, m_machineDir);
  return settings_lookup::ReadMachineScope(
      [&] { return ReadIni(overlay.file, overlay.group, name, value); },
      [&] { return ReadIni(machine.file, machine.group, name, value); });
}

SettingsStatus CIniSettingsStore::Write(SettingsScope scope, const std::string& key,
                                        const std::string& name, const std::string& value) {
  if (value.size() > settings_names::kMaxPathValue) {
    return SettingsStatus::Refused;
  }
  if (scope == SettingsScope::User) {
    const Location at = UserLocation(key);
    return CanWrite(at.file) ? WriteIni(at.file, at.group, name, value) : SettingsStatus::Refused;
  }
  const Location machine = MachineLocation(key, m_machineDir);
  if (CanWrite(machine.file)) {
    return WriteIni(machine.file, machine.group, name, value);
  }
  const Location overlay = OverlayLocation(key);
  return CanWrite(overlay.file) ? WriteIni(overlay.file, overlay.group, name, value)
                                : SettingsStatus::Refused;
}

// The file a read of the key would use: for the machine scope, the overlay once it holds the
// key, else the machine file.
std::string CIniSettingsStore::Where(SettingsScope scope, const std::string& key) const {
  Location at = UserLocation(key);
  if (scope == SettingsScope::Machine) {
    const Location overlay = OverlayLocation(key);
    std::string ignored;
    at = ReadIni(overlay.file, overlay.group, std::string(), ignored) == Lookup::NoKey
             ? MachineLocation(key, m_machineDir)
             : overlay;
  }
  return at.file + ", section [" + at.group + "]";
}
