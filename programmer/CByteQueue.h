#pragma once

#include <cstdint>
#include <memory>

// Fixed-capacity FIFO of bytes: the bytes sent to the target that still await their echo.
// Storage exists from Init to Release; without it every Push and Pop is refused.
class CByteQueue {
 public:
  CByteQueue() = default;
  virtual ~CByteQueue();

  int Init(uint32_t capacity);  // 1, or 0 when no storage could be had
  int Push(uint8_t byte);       // 0 and no change when full or without storage
  int Pop(uint8_t& byte);       // 0 and byte untouched when empty
  uint32_t Count() const;
  void Release();

 private:
  int32_t Next(int32_t index) const;  // the slot after index, wrapping to 0

  int32_t m_nWrite = 0;
  int32_t m_nRead = 0;
  std::unique_ptr<uint8_t[]> m_pStorage;
  uint32_t m_nCapacity = 0;
  uint32_t m_nCount = 0;
};
