#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "coff/CCoffLoader.h"

namespace {

class SilentPrompts : public IPrompts {
 public:
  void Message(const std::string&, MessageKind, const std::string&) override { ++m_nMessages; }
  std::optional<PassWordAnswer> AskSectorsAndPasswords(const PassWordRequest&) override {
    return std::nullopt;
  }
  int m_nMessages = 0;
};

// One in-memory file for the whole run, reopened by path on every input, so nothing touches
// the disk.
int InputFile() {
  static const int fd = memfd_create("coff-fuzz-input", 0);
  return fd;
}

bool Store(const uint8_t* data, size_t size) {
  const int fd = InputFile();
  if (fd < 0 || ftruncate(fd, 0) != 0) {
    return false;
  }
  size_t done = 0;
  while (done < size) {
    const ssize_t written = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (written <= 0) {
      return false;
    }
    done += static_cast<size_t>(written);
  }
  return true;
}

// What every reader relies on: the image walks record by record to its exact end, holds
// as many records as its section count, and never holds more data words than the file has
// bytes for.
bool ImageIsSound(const CCoffLoader& loader, size_t fileSize) {
  const std::vector<uint16_t>& image = loader.m_wordImage.Words();
  size_t at = 0;
  size_t dataWords = 0;
  int records = 0;
  while (at < image.size()) {
    if (image.size() - at < 2u + image[at]) {
      return false;
    }
    dataWords += image[at];
    at += 2u + image[at];
    ++records;
  }
  return records == loader.m_wordImage.SectionCount() && dataWords * 2 <= fileSize;
}

// Every name came from the file's bytes, so together they cannot outgrow it, and a failed load
// keeps none.
bool SymbolsAreSound(const CCoffLoader& loader, size_t fileSize, int result) {
  const std::vector<CoffSymbol>& symbols = loader.SymbolTable().Symbols();
  size_t nameBytes = 0;
  for (const CoffSymbol& symbol : symbols) {
    nameBytes += symbol.name.size();
  }
  return nameBytes <= fileSize && symbols.size() * 18 <= fileSize &&
         (result == 1 || symbols.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!Store(data, size)) {
    std::abort();
  }
  SilentPrompts prompts;
  CCoffLoader loader(prompts);
  loader.m_strPath = "/proc/self/fd/" + std::to_string(InputFile());
  loader.m_bReadSymbols = true;
  const int result = loader.Load();
  // A structural fault ends the load, so besides the three header checks at most one more
  // message may appear; a failure must always say something.
  const bool messagesSound =
      prompts.m_nMessages <= 4 && (result == 1) == (prompts.m_nMessages == 0);
  if (!ImageIsSound(loader, size) || !SymbolsAreSound(loader, size, result) || !messagesSound) {
    std::abort();
  }
  return 0;
}
