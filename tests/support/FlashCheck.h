#pragma once

#include <gtest/gtest.h>

#include <string>

#include "coff/CCoffLoader.h"
#include "support/RecordingPrompts.h"
#include "target/CSimBoard.h"

// The simulated board's flash holds every word of the sections a run loads from coffPath.
inline void ExpectFlashHolds(const sim::CSimBoard& board, const std::string& coffPath) {
  RecordingPrompts prompts;
  CCoffLoader loader(prompts);
  loader.m_strPath = coffPath;
  ASSERT_EQ(loader.Load(), 1) << coffPath;
  std::size_t at = 0;
  for (int section = 0; section < loader.m_nSections; ++section) {
    const uint16_t size = loader.m_wordImage[at];
    const uint16_t address = loader.m_wordImage[at + 1];
    for (uint16_t i = 0; i < size; ++i) {
      ASSERT_EQ(board.FlashWord(address + i), loader.m_wordImage[at + 2 + i])
          << "address " << address + i;
    }
    at += 2u + size;
  }
}
