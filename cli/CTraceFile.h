#pragma once

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

// The file a run's trace goes to, once the run has made sure it is none of the files it reads.
// Open proves the file can be written by writing and flushing the header before any port
// opens; a write that fails later is kept and reported at the end.
class CTraceFile {
 public:
  // Creates or empties path and writes the header. false with the reason; a file it created
  // is removed again. A FIFO that no program reads is refused at once, not waited on.
  bool Open(const std::string& path, std::string& error);

  std::ostream& Stream() { return m_stream; }

  // From the thread that wrote: keeps the first reason a write failed.
  void NoteLost(const std::string& reason);

  // Once no more is written: why the trace is incomplete, or empty when it is whole.
  std::string Lost();

  const std::string& Path() const { return m_path; }

 private:
  static bool FifoHasReader(const std::string& path, std::string& error);

  std::string m_path;
  std::ofstream m_stream;
  std::mutex m_mutex;
  std::string m_lost;
};
