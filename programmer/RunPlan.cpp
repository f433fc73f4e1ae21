/*
 * Turns an image, a device row and the user's answer into a plan, and puts that plan into words.
 * PlanRun first collects the sectors, address ranges, word count and a first choice of lock, then
 * Decide checks them and may replace the lock or set a refusal. Decide therefore has to run last,
 * on a plan whose mask and ranges are filled in. Nothing here talks to the board, and a refused
 * plan keeps the values collected so far, so it can still be shown.
 */
#include "programmer/RunPlan.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint16_t kPasswordFirst = 0x0040;
constexpr uint16_t kPasswordLast = 0x0043;
const char* const kLeftAsItWas = "\nThe flash was left as it was.\nTerminating Programmer.";

std::string Hex(uint16_t value) {
  // Six characters and the terminating null fit, since a 16-bit value never needs more than four
  // digits.
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(value));
  return text;
}

std::string RangeText(uint16_t first, uint16_t last) {
  return first == last ? Hex(first) : Hex(first) + "-" + Hex(last);
}

// A sector counts when its flag is exactly 1 and the device row has its bit. With sectorBits
// 0x0003 and flags 1, 0, 1, 0 the mask is 0x0001: sector 2 was chosen but is not on the device.
uint16_t SectorMask(const PlanDevice& device, const PassWordAnswer& answer) {
  const int flags[] = {answer.m_bFlagS0, answer.m_bFlagS1, answer.m_bFlagS2, answer.m_bFlagS3};
  uint16_t mask = 0;
  for (int n = 0; n < 4; ++n) {
    if (flags[n] == 1 && (device.sectorBits & (1u << n)) != 0) {
      mask = static_cast<uint16_t>(mask | (1u << n));
    }
  }
  return mask;
}

LockSource SourceOf(PasswordOrigin origin) {
  switch (origin) {
    case PasswordOrigin::PasswordsFile:
      return LockSource::PasswordsFile;
    case PasswordOrigin::DefaultSetting:
      return LockSource::DefaultSetting;
    case PasswordOrigin::Typed:
      break;
  }
  return LockSource::Typed;
}

// The part of a range that lies on the password locations, if any.
bool CoversPasswords(const RunPlan::Range& range, RunPlan::Range& covered) {
  // The intersection of two inclusive ranges: 0x0042-0x0050 gives 0x0042-0x0043, while
  // 0x0100-0x01ff gives first 0x0100 above last 0x0043, so nothing is covered. The result is
  // written in both cases and means something only when true is returned.
  covered.first = std::max(range.first, kPasswordFirst);
  covered.last = std::min(range.last, kPasswordLast);
  return covered.first <= covered.last;
}

// Two records that write one word: the later one would silently win, or Program fails after
// Clear and Erase.
std::string Overlap(std::vector<RunPlan::Range> ranges) {
  // The ranges came in by value, so sorting leaves the plan's own programming order alone. Once
  // they are sorted, comparing neighbours is enough: if none of them touch, no pair further apart
  // can.
  std::sort(ranges.begin(), ranges.end(),
            [](const RunPlan::Range& a, const RunPlan::Range& b) { return a.first < b.first; });
  for (std::size_t n = 1; n < ranges.size(); ++n) {
    if (ranges[n].first <= ranges[n - 1].last) {
      // The shared part ends where the shorter range ends: 0x0100-0x01ff and 0x0180-0x0280 both
      // write 0x0180-0x01ff.
      const uint16_t last = std::min(ranges[n].last, ranges[n - 1].last);
      return "Sections of the file overlap: " + RangeText(ranges[n - 1].first, ranges[n - 1].last) +
             " and " + RangeText(ranges[n].first, ranges[n].last) + " both write " +
             RangeText(ranges[n].first, last) + "." + kLeftAsItWas;
    }
  }
  return {};
}

std::string SectorsText(uint16_t mask) {
  std::string text;
  for (int n = 0; n < 16; ++n) {
    if ((mask & (1u << n)) != 0) {
      text += (text.empty() ? "" : ", ") + std::to_string(n);
    }
  }
  // Clearing the lowest set bit leaves zero when one sector is set: 0x0004 & 0x0003 is 0, but
  // 0x0003 & 0x0002 is not, hence the plural.
  return (mask & (mask - 1)) == 0 ? "sector " + text : "sectors " + text;
}

std::string LockText(LockSource lock) {
  switch (lock) {
    case LockSource::None:
      return "no lock written";
    case LockSource::Typed:
      return "locked with the words typed";
    case LockSource::PasswordsFile:
      return "locked with the words of the passwords file";
    case LockSource::DefaultSetting:
      return "locked with the \"Default Password\" setting";
    case LockSource::Image:
      return "locked with the file's own words at 0x0040-0x0043";
  }
  return {};
}

void Decide(RunPlan& plan, const PlanDevice& device, const PassWordAnswer& answer) {
  if (plan.sectorMask == 0) {
    plan.refusal = std::string(
                       "None of the sectors chosen is on this device, so nothing would be "
                       "programmed.") +
                   kLeftAsItWas;
    return;
  }
  plan.refusal = Overlap(plan.ranges);
  // The first refusal found stands. On a device that does not secure passwords, the password
  // addresses are left unchecked.
  if (!plan.refusal.empty() || !device.securesPasswords) {
    return;
  }
  for (const RunPlan::Range& range : plan.ranges) {
    RunPlan::Range covered;
    if (!CoversPasswords(range, covered)) {
      continue;
    }
    if (answer.m_bSkipSeperatePass != 0) {
      // With the separate lock skipped, PlanRun left the lock at None; image words at the password
      // locations take its place.
      plan.lock = LockSource::Image;
      continue;
    }
    plan.refusal = "The file writes " + RangeText(covered.first, covered.last) +
                   ", the password locations of this secured device, which would lock it with "
                   "the file's own words.\nIf the file is meant to set the passwords, choose "
                   "\"(COFF file controls password)\" (--skip-password)." +
                   kLeftAsItWas;
    return;
  }
}

}  // namespace

const char* LockSourceName(LockSource source) {
  switch (source) {
    case LockSource::Typed:
      return "typed";
    case LockSource::PasswordsFile:
      return "passwords-file";
    case LockSource::DefaultSetting:
      return "default-setting";
    case LockSource::Image:
      return "image";
    case LockSource::None:
      break;
  }
  return "none";
}

RunPlan PlanRun(const CWordImage& image, const PlanDevice& device, const PassWordAnswer& answer) {
  RunPlan plan;
  plan.sectorMask = SectorMask(device, answer);
  for (const CWordImage::Record& record : image) {
    // An empty record writes nothing, and its size minus one would give a wrong last address. For
    // 256 words at 0x0100 the inclusive last address is 0x01ff.
    if (!record.words.empty()) {
      plan.ranges.push_back(
          {record.address, static_cast<uint16_t>(record.address + record.words.size() - 1)});
      plan.words += static_cast<uint32_t>(record.words.size());
    }
  }
  if (device.securesPasswords && answer.m_bSkipSeperatePass == 0) {
    plan.lock = SourceOf(answer.lockOrigin);
  }
  Decide(plan, device, answer);
  return plan;
}

std::string RunPlan::Text() const {
  std::string programmed;
  for (const Range& range : ranges) {
    programmed += (programmed.empty() ? "" : ", ") + RangeText(range.first, range.last);
  }
  return SectorsText(sectorMask) + " cleared and erased; " + programmed + " programmed (" +
         std::to_string(words) + (words == 1 ? " word); " : " words); ") + LockText(lock);
}
