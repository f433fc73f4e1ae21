#include "ui/CCoffSummary.h"

#include "coff/CCoffLoader.h"

// The loader guarantees that each record holds as many data words as its size word says, so
// the image is walked by the size words, as the run walks it.
CCoffSummary::CCoffSummary(const std::string& path) {
  CCoffLoader loader(*this);
  loader.m_strPath = path;
  if (loader.Load() != 1) {
    return;
  }
  m_bLoaded = true;
  m_nSections = loader.m_nSections;
  std::size_t index = 0;
  for (int section = 0; section < m_nSections && index < loader.m_wordImage.size(); ++section) {
    const uint16_t size = loader.m_wordImage[index];
    m_nWords += size;
    index += 2 + std::size_t{size};
  }
}

void CCoffSummary::Message(const std::string& text, MessageKind, const std::string&) {
  if (m_strProblem.empty()) {
    m_strProblem = text;
  }
}

std::optional<PassWordAnswer> CCoffSummary::AskSectorsAndPasswords(const PassWordRequest&) {
  return std::nullopt;
}
