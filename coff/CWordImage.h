#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

// A word image: for each section record its size word, its address word, then exactly that
// many data words. Records can only be added whole, so every reader may walk the image by its
// size words; nothing else (no index arithmetic) is offered for walking it.
class CWordImage {
 public:
  struct Record {
    uint16_t address = 0;
    std::span<const uint16_t> words;  // size() is the record's size word
  };

  // Walks the records in image order.
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Record;
    using difference_type = std::ptrdiff_t;
    using pointer = const Record*;
    using reference = const Record&;

    Iterator() = default;
    reference operator*() const { return m_record; }
    pointer operator->() const { return &m_record; }
    Iterator& operator++();
    Iterator operator++(int);
    bool operator==(const Iterator& other) const { return m_at == other.m_at; }

   private:
    friend class CWordImage;
    Iterator(const std::vector<uint16_t>* words, std::size_t at);
    void Read();

    const std::vector<uint16_t>* m_words = nullptr;
    std::size_t m_at = 0;
    Record m_record;
  };

  // Appends one record: its size word, its address word and its words. At most 65535 words
  // fit a size word; callers check before (the loader refuses larger sections).
  void Append(uint16_t address, std::span<const uint16_t> words);
  void Clear();

  int16_t SectionCount() const { return m_nSections; }
  int32_t TotalWords() const;  // the sum of the records' sizes
  bool Empty() const { return m_nSections == 0; }

  Iterator begin() const { return Iterator(&m_words, 0); }
  Iterator end() const { return Iterator(&m_words, m_words.size()); }

  // The image as a plain sequence of words, size and address words included.
  const std::vector<uint16_t>& Words() const { return m_words; }

 private:
  std::vector<uint16_t> m_words;
  int16_t m_nSections = 0;
};
