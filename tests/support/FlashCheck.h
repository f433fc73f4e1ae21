#pragma once

#include <gtest/gtest.h>

#include <string>

#include "coff/CCoffLoader.h"
#include "sim/CSimBoard.h"
#include "support/RecordingPrompts.h"

// The simulated board's flash holds every word of the sections a run loads from coffPath.
inline void ExpectFlashHolds(const sim::CSimBoard& board, const std::string& coffPath) {
  RecordingPrompts prompts;
  CCoffLoader loader(prompts);
  loader.m_strPath = coffPath;
  ASSERT_EQ(loader.Load(), 1) << coffPath;
  for (const CWordImage::Record& record : loader.m_wordImage) {
    for (std::size_t i = 0; i < record.words.size(); ++i) {
      ASSERT_EQ(board.FlashWord(static_cast<uint32_t>(record.address + i)), record.words[i])
          << "address " << record.address + i;
    }
  }
}
