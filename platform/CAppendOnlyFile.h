#pragma once

#include <memory>
#include <string>

// A file that is only ever appended to, one whole record per write, and never truncated: a log
// that several runs (and several programs) add to. Opened once, before anything it should
// record happens, so that a log that cannot be written stops the work instead of losing its
// record afterwards. One implementation per platform, chosen by the build.
class CAppendOnlyFile {
 public:
  CAppendOnlyFile();
  ~CAppendOnlyFile();

  CAppendOnlyFile(const CAppendOnlyFile&) = delete;
  CAppendOnlyFile& operator=(const CAppendOnlyFile&) = delete;

  // Creates the file when missing. false with the system's reason; a FIFO that no program
  // reads is refused at once instead of waited for.
  bool Open(const std::string& path, std::string& reason);

  // Adds text at the end in one write, so that records of programs appending at the same time
  // never interleave. false with the reason when it was not written whole. The write starts with
  // a newline when the file does not end with one, and what was written of a record that failed
  // is taken back, so the file holds whole lines only (a file we may append to but not read
  // gets the append alone).
  bool Append(const std::string& text, std::string& reason);

 private:
  struct Handle;
  std::unique_ptr<Handle> m_handle;
};
