#pragma once

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

// A folder of the test's own, removed with everything in it when the object goes.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "kestrin-test-") {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    std::mt19937_64 random(static_cast<uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^ std::random_device{}()));
    // create_directory reports false for a folder that exists already: another test's.
    for (int attempt = 0; !error && attempt < 100; ++attempt) {
      const std::filesystem::path candidate = base / (prefix + std::to_string(random() % 1000000));
      if (std::filesystem::create_directory(candidate, error)) {
        m_path = candidate.string() + static_cast<char>(std::filesystem::path::preferred_separator);
        return;
      }
    }
  }
  ~TempDir() {
    std::error_code ignored;
    if (!m_path.empty()) {
      std::filesystem::remove_all(m_path, ignored);
    }
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Ends with the platform's separator; empty if none was made.
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};
