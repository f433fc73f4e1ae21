#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "serial/TtyAccess.h"

namespace tty_access {
namespace {

constexpr mode_t kGroupReadWrite = S_IRGRP | S_IWGRP;

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string UserName(uid_t uid) {
  const passwd* user = ::getpwuid(uid);
  return user != nullptr ? user->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  const group* entry = ::getgrgid(gid);
  return entry != nullptr ? entry->gr_name : std::to_string(gid);
}

bool ProcessHasGroup(gid_t gid) {
  if (::getegid() == gid) {
    return true;
  }
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) {
    return false;
  }
  std::unique_ptr<gid_t[]> groups(new gid_t[static_cast<std::size_t>(count)]);
  const int got = ::getgroups(count, groups.get());
  for (int i = 0; i < got; ++i) {
    if (groups[static_cast<std::size_t>(i)] == gid) {
      return true;
    }
  }
  return false;
}

bool IsNumber(const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    if (std::isdigit(static_cast<unsigned char>(*c)) == 0) {
      return false;
    }
  }
  return *text != '\0';
}

std::string ProgramName(const std::string& pid) {
  std::ifstream comm("/proc/" + pid + "/comm");
  std::string name;
  std::getline(comm, name);
  return name.empty() ? "unknown program" : name;
}

// Only links into /dev are looked at: a device is opened there, and a stat of anything else
// (a file on a stalled network mount) could keep the open waiting.
bool HoldsDevice(const std::string& fdDir, const char* entry, dev_t device) {
  const std::string link = fdDir + "/" + entry;
  char target[16] = {};
  if (::readlink(link.c_str(), target, sizeof target - 1) < 5 ||
      std::string(target, 5) != "/dev/") {
    return false;
  }
  struct stat info {};
  return ::stat(link.c_str(), &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == device;
}

// The number of the pseudo-terminal whose slave device this is (/dev/pts/N), or -1 for any other
// device. Unix 98 slaves have the majors 136 to 143, 256 terminals each.
long PtyIndex(dev_t device) {
  const unsigned int major = ::major(device);
  return major >= 136 && major <= 143 ? static_cast<long>((major - 136) * 256 + ::minor(device))
                                      : -1;
}

// The master side of pseudo-terminal index: the multiplexer, whose descriptor names the
// terminal it opened in its fdinfo.
bool HoldsMaster(const std::string& pid, const char* entry, long index) {
  const std::string link = "/proc/" + pid + "/fd/" + entry;
  char target[16] = {};
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
  const std::string name(target, length > 0 ? static_cast<std::size_t>(length) : 0);
  if (index < 0 || (name != "/dev/ptmx" && name != "/dev/pts/ptmx")) {
    return false;
  }
  std::ifstream info("/proc/" + pid + "/fdinfo/" + entry);
  std::string line;
  while (std::getline(info, line)) {
    if (line.rfind("tty-index:", 0) == 0) {
      return std::strtol(line.c_str() + 10, nullptr, 10) == index;
    }
  }
  return false;
}

// A process that holds the master side of the same pseudo-terminal is the device's far end
// (a board emulator), even when it keeps the slave open too: no competitor for its bytes.
bool ProcessHolds(const std::string& pid, dev_t device) {
  const std::string fdDir = "/proc/" + pid + "/fd";
  DIR* fds = ::opendir(fdDir.c_str());
  if (fds == nullptr) {
    return false;  // gone, or not ours to look at
  }
  const long index = PtyIndex(device);
  bool holds = false;
  bool farEnd = false;
  while (const dirent* entry = ::readdir(fds)) {
    if (IsNumber(entry->d_name)) {
      holds = holds || HoldsDevice(fdDir, entry->d_name, device);
      farEnd = farEnd || HoldsMaster(pid, entry->d_name, index);
    }
  }
  ::closedir(fds);
  return holds && !farEnd;
}

}  // namespace

std::string PermissionAdvice(const std::string& path, const NodeOwnership& node) {
  const std::string denied = "permission denied on " + path;
  const bool groupMayOpen = (node.mode & kGroupReadWrite) == kGroupReadWrite;
  if (groupMayOpen && node.inGroup) {
    return denied + " although this session has its group " + Quoted(node.group) +
           ": an access control list or a security policy keeps it out";
  }
  const std::string rule =
      "a udev rule must give the device to a group of yours (for instance "
      "dialout)";
  if (groupMayOpen && node.groupIsRoot) {
    return denied + ": only its owner " + Quoted(node.owner) +
           " and the group \"root\" may open it, and root is no group to join; " + rule;
  }
  if (groupMayOpen) {
    return denied + ": members of the group " + Quoted(node.group) +
           " may open it; join it with: sudo usermod -aG " + node.group +
           " \"$USER\", then log in again";
  }
  return denied + ": only its owner " + Quoted(node.owner) + " may open it (mode " +
         Octal(node.mode) + "); " + rule;
}

bool OwnershipOf(const std::string& path, NodeOwnership& node) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return false;
  }
  node.mode = info.st_mode;
  node.owner = UserName(info.st_uid);
  node.group = GroupName(info.st_gid);
  node.groupIsRoot = info.st_gid == 0;
  node.inGroup = ProcessHasGroup(info.st_gid);
  return true;
}

// Linux lists every process's open descriptors under /proc; where there is no /proc, nothing
// is found.
std::vector<Holder> OtherHolders(dev_t device) {
  std::vector<Holder> holders;
  DIR* processes = ::opendir("/proc");
  if (processes == nullptr) {
    return holders;
  }
  const std::string self = std::to_string(::getpid());
  while (const dirent* entry = ::readdir(processes)) {
    const std::string pid = entry->d_name;
    if (IsNumber(entry->d_name) && pid != self && ProcessHolds(pid, device)) {
      holders.push_back({static_cast<pid_t>(std::stol(pid)), ProgramName(pid)});
    }
  }
  ::closedir(processes);
  return holders;
}

std::string InUseReason(const std::string& path, const std::vector<Holder>& holders) {
  std::string reason = path + " is in use by another program";
  for (std::size_t i = 0; i < holders.size(); ++i) {
    reason +=
        (i == 0 ? ": " : ", ") + holders[i].name + " (pid " + std::to_string(holders[i].pid) + ")";
  }
  return reason;
}

}  // namespace tty_access
