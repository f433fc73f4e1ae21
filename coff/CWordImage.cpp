/*
 * Keeps section records back to back in one vector of 16-bit words, where each size word tells the
 * iterator how far the next record lies.
 */
#include "coff/CWordImage.h"

CWordImage::Iterator::Iterator(const std::vector<uint16_t>* words, std::size_t at)
    : m_words(words), m_at(at) {
  Read();
}

CWordImage::Iterator& CWordImage::Iterator::operator++() {
  // Two header words plus the data: after a 3-word record at 0 comes 5.
  m_at += 2 + m_record.words.size();
  Read();
  return *this;
}

CWordImage::Iterator CWordImage::Iterator::operator++(int) {
  Iterator before = *this;
  ++*this;
  return before;
}

void CWordImage::Iterator::Read() {
  if (m_at + 2 > m_words->size()) {
    m_record = Record{};
    return;
  }
  const uint16_t size = (*m_words)[m_at];
  m_record.address = (*m_words)[m_at + 1];
  // The span views the image's own storage, so an Append during a walk can invalidate it.
  m_record.words = std::span<const uint16_t>(m_words->data() + m_at + 2, size);
}

void CWordImage::Append(uint16_t address, std::span<const uint16_t> words) {
  m_words.push_back(static_cast<uint16_t>(words.size()));
  m_words.push_back(address);
  m_words.insert(m_words.end(), words.begin(), words.end());
  ++m_nSections;
}

void CWordImage::Clear() {
  m_words.clear();
  m_nSections = 0;
}

int32_t CWordImage::TotalWords() const {
  int32_t total = 0;
  for (const Record& record : *this) {
    total += static_cast<int32_t>(record.words.size());
  }
  return total;
}
