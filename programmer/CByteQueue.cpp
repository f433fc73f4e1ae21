/*
 * A ring over one array: Push and Pop each advance their own index, and the count tells full from
 * empty when the two meet.
 */
#include "programmer/CByteQueue.h"

#include <new>

CByteQueue::~CByteQueue() = default;

int CByteQueue::Init(uint32_t capacity) {
  // A failed allocation gives null here instead of throwing, and the capacity then becomes 0.
  m_pStorage.reset(new (std::nothrow) uint8_t[capacity]());
  m_nCapacity = m_pStorage ? capacity : 0;
  m_nWrite = 0;
  m_nRead = 0;
  m_nCount = 0;
  return m_pStorage ? 1 : 0;
}

int CByteQueue::Push(uint8_t byte) {
  if (!m_pStorage || m_nCount >= m_nCapacity) {
    return 0;
  }
  m_pStorage[m_nWrite] = byte;
  m_nWrite = Next(m_nWrite);
  ++m_nCount;
  return 1;
}

int CByteQueue::Pop(uint8_t& byte) {
  if (!m_pStorage || m_nCount == 0) {
    return 0;
  }
  byte = m_pStorage[m_nRead];
  m_nRead = Next(m_nRead);
  --m_nCount;
  return 1;
}

uint32_t CByteQueue::Count() const {
  return m_nCount;
}

void CByteQueue::Release() {
  m_pStorage.reset();
  m_nCapacity = 0;
  m_nWrite = 0;
  m_nRead = 0;
  m_nCount = 0;
}

int32_t CByteQueue::Next(int32_t index) const {
  // With a capacity of 4, index 2 gives 3 and index 3 gives 0.
  return static_cast<uint32_t>(index) + 1 == m_nCapacity ? 0 : index + 1;
}
