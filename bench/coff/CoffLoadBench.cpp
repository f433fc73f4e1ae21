// Loading a 64K-word image (16 sections of 4096 words). Reported against two limits: reading
// the same file's bytes in one go (what any loader must at least pay), and sending the image
// over the 38400-baud line (what the user waits for anyway).
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "coff/CCoffLoader.h"
#include "tools/CoffWriter.h"

namespace {

constexpr int kSections = 16;
constexpr int kWordsPerSection = 4096;
// 8N1: ten bit times per byte, two bytes per target word.
constexpr double kLineBytesPerSecond = 38400.0 / 10.0;

// Message does nothing because printing would add its own cost to the timed loads. The password
// question gets an empty answer, so a run never waits for a person.
class SilentPrompts : public IPrompts {
 public:
  void Message(const std::string&, MessageKind, const std::string&) override {}
  std::optional<PassWordAnswer> AskSectorsAndPasswords(const PassWordRequest&) override {
    return std::nullopt;
  }
};

coffwriter::File SixtyFourKWords() {
  coffwriter::File file;
  for (int s = 0; s < kSections; ++s) {
    coffwriter::Section section;
    section.name = ".s" + std::to_string(s);
    // The sections lie end to end without gap or overlap: section 1 starts at 4096, and section 15
    // starts at 61440 and ends at 65535, the last 16-bit address.
    section.virtualAddress = static_cast<uint32_t>(s * kWordsPerSection);
    section.words.resize(kWordsPerSection);
    for (int w = 0; w < kWordsPerSection; ++w) {
      // The largest value is 15 * 31 + 4095 = 4560, so the cast cuts nothing off.
      section.words[w] = static_cast<uint16_t>(s * 31 + w);
    }
    file.sections.push_back(section);
  }
  return file;
}

class TempFile {
 public:
  explicit TempFile(const coffwriter::File& file) {
    std::string pattern = (std::filesystem::temp_directory_path() / "coff-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's own writable buffer. If it
    // fails, m_path stays empty and Ok() stays false.
    if (mkdtemp(pattern.data()) != nullptr) {
      m_dir = pattern;
      m_path = (m_dir / "image.out").string();
      m_ok = coffwriter::WriteFile(m_path, file);
    }
  }
  ~TempFile() {
    std::error_code ignored;
    // The overload with an error code reports a failed removal there instead of throwing, which
    // matters in a destructor.
    std::filesystem::remove_all(m_dir, ignored);
  }
  const std::string& Path() const { return m_path; }
  bool Ok() const { return m_ok; }

 private:
  std::filesystem::path m_dir;
  std::string m_path;
  bool m_ok = false;
};

// Mean seconds to read the whole file into memory with one read.
double RawReadSeconds(const std::string& path) {
  constexpr int kRounds = 200;
  std::vector<char> bytes(std::filesystem::file_size(path));
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    // The file is opened again in each round, so the mean includes opening and closing it. The
    // buffer is allocated once, outside the timed part.
    std::ifstream in(path, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    benchmark::DoNotOptimize(bytes.data());
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / kRounds;
}

void BM_LoadSixtyFourKWords(benchmark::State& state) {
  const TempFile file(SixtyFourKWords());
  if (!file.Ok()) {
    state.SkipWithError("cannot write the benchmark file");
    return;
  }
  SilentPrompts prompts;
  CCoffLoader loader(prompts);
  loader.m_strPath = file.Path();
  // The ratios below need the mean time of a load as a number inside this function, so a second
  // clock runs around the library's own loop.
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (loader.Load() != 1) {
      state.SkipWithError("load failed");
      return;
    }
    benchmark::DoNotOptimize(loader.m_wordImage.Words().data());
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double loadSeconds = elapsed.count() / static_cast<double>(state.iterations());
  // An image of 65536 words is 131072 bytes, which take 131072 / 3840 = 34.1 s on the line.
  const double lineSeconds =
      2.0 * static_cast<double>(loader.m_wordImage.Words().size()) / kLineBytesPerSecond;
  state.counters["words"] = static_cast<double>(loader.m_wordImage.Words().size());
  // The raw reads run here, after the loop, so their 200 rounds do not count as load time.
  state.counters["load_per_raw_read"] = loadSeconds / RawReadSeconds(file.Path());
  state.counters["load_per_line_time"] = loadSeconds / lineSeconds;
}

BENCHMARK(BM_LoadSixtyFourKWords)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
