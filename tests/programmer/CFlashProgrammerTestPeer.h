/*
 * Gives tests a way to the inner parts of CFlashProgrammer through static methods that forward to
 * it and keep no state of their own. Tests can send and read single words, and look at the echo
 * queue, run counters and user image.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "programmer/CFlashProgrammer.h"

// Reaches the programmer's word framing and run data that the owner never sees.
class CFlashProgrammerTestPeer {
 public:
  static int SendWord(CFlashProgrammer& programmer, int value) {
    return programmer.SendWord(value);
  }
  static int GetWord(CFlashProgrammer& programmer, int& word) { return programmer.GetWord(word); }

  static uint32_t EchoCount(const CFlashProgrammer& programmer) {
    return programmer.m_echoQueue.Count();
  }
  // Empties the queue while reading it, so the programmer has none of these bytes left to compare
  // with a later echo.
  static std::vector<uint8_t> DrainEcho(CFlashProgrammer& programmer) {
    std::vector<uint8_t> bytes;
    uint8_t byte = 0;
    while (programmer.m_echoQueue.Pop(byte) == 1) {
      bytes.push_back(byte);
    }
    return bytes;
  }
  static int PushEcho(CFlashProgrammer& programmer, uint8_t byte) {
    return programmer.m_echoQueue.Push(byte);
  }

  static int32_t Finished(const CFlashProgrammer& programmer) { return programmer.m_nFinished; }
  static int32_t TotalWords(const CFlashProgrammer& programmer) { return programmer.m_nTotalWords; }
  static int32_t SectorMask(const CFlashProgrammer& programmer) { return programmer.m_nSectorMask; }
  // Refers to the live image. Copy it to compare the image before and after a step.
  static const std::vector<uint16_t>& UserImage(const CFlashProgrammer& programmer) {
    return programmer.m_userImage.Words();
  }
  static int16_t UserSections(const CFlashProgrammer& programmer) {
    return programmer.m_userImage.SectionCount();
  }
};
