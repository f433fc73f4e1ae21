/*
 * Runs the loader once in the constructor, acting as its prompt handler so that messages are
 * stored instead of shown.
 */
#include "ui/CCoffSummary.h"

#include "coff/CCoffLoader.h"

CCoffSummary::CCoffSummary(const std::string& path) {
  CCoffLoader loader(*this);
  loader.m_strPath = path;
  if (loader.Load() != 1) {
    return;
  }
  m_bLoaded = true;
  m_nSections = loader.m_wordImage.SectionCount();
  m_nWords = loader.m_wordImage.TotalWords();
}

void CCoffSummary::Message(const std::string& text, MessageKind, const std::string&) {
  // Only the first non-empty message is kept; later ones never replace it.
  if (m_strProblem.empty()) {
    m_strProblem = text;
  }
}

std::optional<PassWordAnswer> CCoffSummary::AskSectorsAndPasswords(const PassWordRequest&) {
  return std::nullopt;
}
