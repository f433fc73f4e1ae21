#include "platform/FileBytes.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <new>
#include <system_error>

#include "platform/Paths.h"
#include "platform/PosixError.h"
#include "platform/Sha256.h"

namespace {

// Small enough that a stop is seen at once, large enough that reading costs no more than one
// read call per piece.
constexpr std::size_t kPiece = std::size_t{1} << 20;

// Names a path that exists but cannot be read as a file (a directory, a device, a FIFO whose
// open would block); empty when the path is a regular file or does not exist.
std::string NotAFileReason(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(paths::FromUtf8(path), error);
  if (error || !std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) {
    return {};
  }
  if (std::filesystem::is_directory(status)) {
    return std::make_error_code(std::errc::is_a_directory).message();
  }
  return "Not a regular file";
}

// A file that grows while it is read is cut at the size it had when opened: that is the file
// the user chose.
void ReadPieces(std::ifstream& in, FileBytes& file, const std::function<bool()>& stopped) {
  CSha256 hash;
  while (file.bytes.size() < file.size) {
    if (stopped && stopped()) {
      file.stopped = true;
      return;
    }
    const std::size_t done = file.bytes.size();
    const std::size_t piece =
        static_cast<std::size_t>(std::min<uint64_t>(kPiece, file.size - done));
    file.bytes.resize(done + piece);
    in.read(reinterpret_cast<char*>(file.bytes.data() + done), static_cast<std::streamsize>(piece));
    const std::size_t got = static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0));
    hash.Add(file.bytes.data() + done, got);
    if (got != piece) {
      file.bytes.resize(done + got);
      file.failure = in.bad() ? PosixError("", errno) : std::string();
      break;  // the file shrank: what it holds now is what was read
    }
  }
  if (file.failure.empty()) {
    file.sha256 = hash.HexDigest();
  }
}

}  // namespace

FileBytes FileBytes::Read(const std::string& path, const std::function<bool()>& stopped) {
  FileBytes file;
  file.path = path;
  file.failure = NotAFileReason(path);
  if (!file.failure.empty()) {
    return file;
  }
  errno = 0;
  std::ifstream in(paths::FromUtf8(path), std::ios::binary);
  if (!in.is_open()) {
    file.failure = PosixError("", errno != 0 ? errno : ENOENT);
    return file;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  in.seekg(0, std::ios::beg);
  file.size = end > 0 ? static_cast<uint64_t>(end) : 0;
  if (file.size > kMostBytes) {
    file.tooLarge = true;
    return file;
  }
  try {
    file.bytes.reserve(static_cast<std::size_t>(file.size));
    ReadPieces(in, file, stopped);
  } catch (const std::bad_alloc&) {
    file.bytes = {};
    file.failure = std::make_error_code(std::errc::not_enough_memory).message();
  }
  return file;
}
