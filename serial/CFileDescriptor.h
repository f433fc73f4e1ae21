#pragma once

// Sole owner of one open file descriptor; closes it when destroyed. -1 holds nothing.
class CFileDescriptor {
 public:
  CFileDescriptor() = default;
  explicit CFileDescriptor(int fd) : m_nFd(fd) {}
  virtual ~CFileDescriptor();

  CFileDescriptor(const CFileDescriptor&) = delete;
  CFileDescriptor& operator=(const CFileDescriptor&) = delete;
  CFileDescriptor(CFileDescriptor&& other) noexcept;
  CFileDescriptor& operator=(CFileDescriptor&& other) noexcept;

  int Get() const { return m_nFd; }
  bool IsValid() const { return m_nFd >= 0; }

  // Closes what is held and takes fd instead.
  void Reset(int fd = -1);

 private:
  int m_nFd = -1;
};
