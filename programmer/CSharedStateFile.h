#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/CFileLock.h"

// A small state that every slot and every station process naming the same file shares. A
// change holds Lock() while it reads, decides and replaces the file, so no two changes
// interleave (every process honours the lock on FILE.lock); the file is only ever replaced
// whole by a rename, so a reader without the lock never sees half of it.
class CSharedStateFile {
 public:
  // largest: bytes; a bigger file is taken as not this state rather than read into memory.
  CSharedStateFile(std::string path, std::uintmax_t largest);

  const std::string& Path() const { return m_path; }

  // Waits until the lock is held. Nothing, with the system's reason, when FILE.lock cannot be
  // opened or created.
  std::unique_ptr<CFileLock> Lock(std::string& error) const;
  // Nothing in text when the file is not there yet. False, with what is wrong, when it is there
  // but is not a file, is larger than the state can be, or cannot be read.
  bool Read(std::optional<std::string>& text, std::string& problem) const;
  // Written beside the file (FILE.new) and renamed over it; nothing left behind on failure.
  bool Replace(const std::string& text, std::string& error) const;

 private:
  std::string m_path;
  std::uintmax_t m_largest;
};
