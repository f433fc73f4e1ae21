#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

// A folder of the test's own, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrin-test-XXXXXX").string();
    m_path = ::mkdtemp(pattern.data()) != nullptr ? pattern + "/" : "";
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return m_path; }  // ends with '/'; empty if none was made

 private:
  std::string m_path;
};
