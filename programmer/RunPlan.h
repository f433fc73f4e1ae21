#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "coff/CWordImage.h"
#include "platform/IPrompts.h"

// Where the words that lock the board come from, or that none are written.
enum class LockSource {
  None,            // the device has no code security, or the user chose to write no lock
  Typed,           // the words typed in the dialog or at the terminal
  PasswordsFile,   // a passwords file
  DefaultSetting,  // the "Default Password" setting
  Image,           // the image's own words at the password locations ("file controls password")
};

// "none", "typed", "passwords-file", "default-setting", "image": the words records use.
const char* LockSourceName(LockSource source);

// What the device row says that a plan needs.
struct PlanDevice {
  uint16_t sectorBits = 0x000F;   // the sectors this row takes from the answer
  bool securesPasswords = false;  // a password row: the lock section is appended unless skipped
};

// What a run will do to one board, decided once after identification and the user's answer,
// before the first Clear byte: the sectors it clears and erases, the image's address ranges
// and words it programs, and the lock it writes. A plan the host knows cannot succeed, or would
// do harm, carries the refusal; the run then stops with the flash as it was.
struct RunPlan {
  struct Range {
    uint16_t first = 0;
    uint16_t last = 0;
  };

  uint16_t sectorMask = 0;
  std::vector<Range> ranges;  // the image's records, in the order they are programmed
  uint32_t words = 0;         // the image's words, without the lock section
  LockSource lock = LockSource::None;
  std::string refusal;  // empty when the plan is sound

  bool Sound() const { return refusal.empty(); }

  // One line, the same wherever it is shown: "sectors 0, 1 cleared and erased; 0x0100-0x01ff
  // programmed (256 words); locked with the \"Default Password\" setting". Never a password.
  std::string Text() const;
};

// The plan of a run of image on a device of this row, answered with answer.
RunPlan PlanRun(const CWordImage& image, const PlanDevice& device, const PassWordAnswer& answer);
