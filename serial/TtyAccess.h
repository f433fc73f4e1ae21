#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Who may open a serial device node and who has it open: the facts behind the reasons that
// CPosixTtyLine gives when it cannot have a device.
namespace tty_access {

// What the device node says about who may open it.
struct NodeOwnership {
  mode_t mode = 0;           // permission bits of the node
  std::string owner;         // user name, or the number when it has none
  std::string group;         // group name, or the number when it has none
  bool groupIsRoot = false;  // gid 0: membership is no remedy anybody should be given
  bool inGroup = false;      // this process already has the group
};

// The reason for an open refused for lack of permission, with the remedy that fits the node:
// join its group (and log in again), or, when only its owner or the root group may open it, a
// udev rule.
std::string PermissionAdvice(const std::string& path, const NodeOwnership& node);

// The ownership of the node at path; false when it cannot be looked at.
bool OwnershipOf(const std::string& path, NodeOwnership& node);

// Another process that has the device open.
struct Holder {
  pid_t pid = 0;
  std::string name;  // the program's name as the system keeps it
};

// Every process other than this one that holds an open descriptor of the character device
// with this device number. Processes that may not be looked at are left out, so an empty list
// means "none that can be seen".
std::vector<Holder> OtherHolders(dev_t device);

// "PATH is in use by another program", naming the holders when there are any.
std::string InUseReason(const std::string& path, const std::vector<Holder>& holders);

}  // namespace tty_access
