/*
 * Makes fixed program images, one kernel and three algorithms for each of two folders, and offers
 * them in two forms: as COFF files in a folder tree and as the byte streams of their loadable
 * sections. Build fills every section from a seed, so each run gives the same words. Both forms
 * can start from the same images, which are built at first use and then kept, so a stream can be
 * compared with what a host sends after reading the file.
 */
#include "sim/AlgoImages.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "sim/CSimBoard.h"

namespace sim {
namespace {

constexpr uint16_t kCode = 0x0020;
constexpr uint16_t kData = 0x0040;
constexpr uint16_t kUninitialised = 0x0080;
// No bit is set here, so Loadable has to test for zero separately from its mask.
constexpr uint16_t kRegular = 0x0000;

// Leading words of every code section: bytes a line in the wrong mode would eat or turn into
// something else (CR, LF, XON, XOFF, the interrupt and end-of-file characters, DEL, the sync
// answer), so that a host with its port set up wrongly fails on them.
constexpr std::array<uint16_t, 12> kAwkwardWords = {0x0D0D, 0xAAAA, 0x1311, 0x0311, 0x0A0D, 0xFFFF,
                                                    0x0000, 0x7F1A, 0x1C04, 0x00FF, 0xFF00, 0x0D00};

struct SectionPlan {
  const char* name;
  uint16_t address;
  uint16_t words;
  uint16_t flags;
  uint8_t page;
};

struct ImagePlan {
  uint32_t seed;
  uint32_t entryPoint;
  std::vector<SectionPlan> sections;
};

// The generator's state is the caller's and runs on from section to section: resizing one section
// changes the contents of those after it in the same image.
std::vector<uint16_t> Contents(uint32_t& state, const SectionPlan& plan) {
  std::vector<uint16_t> words;
  for (uint16_t i = 0; i < plan.words; ++i) {
    // The state advances for awkward words too, so the words after them do not depend on that
    // table's values.
    state = state * 1103515245u + 12345u;
    bool awkward = plan.flags == kCode && i < kAwkwardWords.size();
    // The upper half is used because the low bits of such a generator repeat after short periods.
    words.push_back(awkward ? kAwkwardWords[i] : static_cast<uint16_t>(state >> 16));
  }
  return words;
}

coffwriter::File Build(const ImagePlan& plan) {
  coffwriter::File file;
  file.entryPoint = plan.entryPoint;
  uint32_t state = plan.seed;
  for (const SectionPlan& section : plan.sections) {
    coffwriter::Section out;
    out.name = section.name;
    out.physicalAddress = section.address;
    out.virtualAddress = section.address;
    out.flags = section.flags;
    out.page = section.page;
    out.words = Contents(state, section);
    // The words stay in place for a section without raw data; both its flag and hasRawData make
    // Loadable refuse it.
    if (section.flags == kUninitialised) {
      out.hasRawData = false;
    }
    file.sections.push_back(out);
  }
  return file;
}

// Sizes keep every stream far below the 5000 words a host can have in flight.
const coffwriter::File& Kernel() {
  // Built once and kept until the program ends, so references and section pointers taken from it
  // stay valid.
  static const coffwriter::File file = Build({0x4B45524E,
                                              0x8000,
                                              {{".text", 0x8000, 240, kCode, 0},
                                               {".data", 0x8100, 96, kData, 0},
                                               {".bss", 0x8200, 64, kUninitialised, 0}}});
  return file;
}

const coffwriter::File& VX7G(Algo algo) {
  // The order has to follow the numeric values of Algo, as in VX7E and AlgoName, because the value
  // is used directly as an unchecked index.
  static const std::array<coffwriter::File, 3> files = {
      Build({0x47434C52,
             0x9000,
             {{".text", 0x9000, 180, kCode, 0},
              {".const", 0x9100, 40, kRegular, 0},
              {".bss", 0x9200, 32, kUninitialised, 0}}}),
      Build({0x47455253,
             0x9404,
             {{".text", 0x9400, 200, kCode, 0}, {".data", 0x9500, 60, kData, 0}}}),
      // The entry point has bits above 16: only its low half travels.
      Build({0x47505247,
             0x00019800,
             {{".text", 0x9800, 260, kCode, 0},
              {".data", 0x9A00, 80, kData, 0},
              {".bss", 0x9B00, 48, kUninitialised, 0}}}),
  };
  return files[static_cast<size_t>(algo)];
}

const coffwriter::File& VX7E(Algo algo) {
  static const std::array<coffwriter::File, 3> files = {
      Build({0x45434C52,
             0xA000,
             {{".text", 0xA000, 150, kCode, 0}, {".data", 0xA100, 50, kData, 0}}}),
      // A data section on page 1 is not loaded.
      Build({0x45455253,
             0xA410,
             {{".text", 0xA400, 170, kCode, 0},
              {".data", 0xA500, 30, kData, 0},
              {".vars", 0x0300, 16, kData, 1}}}),
      Build({0x45505247,
             0xA800,
             {{".text", 0xA800, 300, kCode, 0},
              {".data", 0xAA00, 70, kData, 0},
              {".bss", 0xAB00, 40, kUninitialised, 0}}}),
  };
  return files[static_cast<size_t>(algo)];
}

// Low byte first: 0x9404 goes out as 04 94. Bits above the low 16 are dropped.
void PutWord(std::vector<uint8_t>& out, uint32_t word) {
  out.push_back(static_cast<uint8_t>(word & 0xFF));
  out.push_back(static_cast<uint8_t>((word >> 8) & 0xFF));
}

// The pointers lead into file, which must outlive the result and keep its section list unchanged
// meanwhile.
std::vector<const coffwriter::Section*> LoadableSections(const coffwriter::File& file) {
  std::vector<const coffwriter::Section*> sections;
  for (const coffwriter::Section& section : file.sections) {
    if (Loadable(section)) {
      sections.push_back(&section);
    }
  }
  return sections;
}

void PutSection(std::vector<uint8_t>& out, const coffwriter::Section& section) {
  PutWord(out, section.virtualAddress);
  // The count travels less one: 240 words are announced as 239. An empty section would wrap to
  // 0xFFFF, so callers pass only what Loadable accepts.
  PutWord(out, static_cast<uint32_t>(section.words.size() - 1));
  for (uint16_t word : section.words) {
    PutWord(out, word);
  }
}

bool MakeDirectories(const std::string& path, std::string& error) {
  // Starting at 1 skips a leading slash. What follows the last slash is the file's name and is not
  // created as a folder.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    // A folder that already exists is no failure, so the tree can be written again over an earlier
    // one.
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
      error = "cannot create " + folder + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

bool WriteOne(const std::string& homeDir, const std::string& relative, const coffwriter::File& file,
              std::string& error) {
  // Nothing is put between the two, so a homeDir that is not empty has to end in a slash.
  const std::string path = homeDir + relative;
  if (!MakeDirectories(path, error)) {
    return false;
  }
  if (!coffwriter::WriteFile(path, file)) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

const coffwriter::File& KernelFile() {
  return Kernel();
}

const coffwriter::File& AlgoFile(const std::string& folder, Algo algo) {
  // Any folder name other than VX7E gets the VX7G images.
  return folder == "VX7E" ? VX7E(algo) : VX7G(algo);
}

const char* AlgoName(Algo algo) {
  static const std::array<const char*, 3> names = {"Clear", "Erase", "Program"};
  return names[static_cast<size_t>(algo)];
}

bool Loadable(const coffwriter::Section& section) {
  constexpr uint16_t kLoadedKinds = 0x0004 | 0x0008 | 0x0020 | 0x0040 | 0x0100 | 0x0200 | 0x0400;
  bool kind = section.flags == 0 || (section.flags & kLoadedKinds) != 0;
  // All four conditions must hold: .vars of the VX7E Erase image has a loaded kind and words, yet
  // stays out because its page is 1.
  return kind && section.page == 0 && section.hasRawData && !section.words.empty();
}

std::vector<uint8_t> KernelStream(const coffwriter::File& file) {
  std::vector<uint8_t> out;
  for (const coffwriter::Section* section : LoadableSections(file)) {
    PutSection(out, *section);
  }
  return out;
}

std::vector<uint8_t> AlgorithmStream(const coffwriter::File& file) {
  std::vector<uint8_t> out;
  std::vector<const coffwriter::Section*> sections = LoadableSections(file);
  for (size_t i = 0; i < sections.size(); ++i) {
    PutSection(out, *sections[i]);
    // A word after each section tells whether more follow: 0 for yes, 1 after the last. VX7G's
    // Clear thus takes 183 words for .text, 43 for .const and one for the entry point, 454 bytes
    // in all.
    PutWord(out, i + 1 == sections.size() ? 1 : 0);
  }
  // An entry point of 0x00019800 is sent as 0x9800. With no loadable section this word is the
  // whole stream.
  PutWord(out, file.entryPoint & 0xFFFF);
  return out;
}

bool WriteAlgosTree(const std::string& homeDir, std::string& error) {
  // The kernel is written under VX7G only; the loop below adds the algorithms of both folders.
  if (!WriteOne(homeDir, "Algos/VX7G/Kernel/Kernel.out", Kernel(), error)) {
    return false;
  }
  for (const char* folder : {"VX7G", "VX7E"}) {
    for (Algo algo : {Algo::Clear, Algo::Erase, Algo::Program}) {
      std::string name = AlgoName(algo);
      std::string relative = std::string("Algos/") + folder + "/" + name + "/" + name + ".out";
      // The first failure ends the work with error set, and files written before it stay on disk.
      if (!WriteOne(homeDir, relative, AlgoFile(folder, algo), error)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace sim
