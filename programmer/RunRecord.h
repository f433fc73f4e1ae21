#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/FileBytes.h"
#include "programmer/RunPlan.h"
#include "programmer/RunResult.h"

// The file a run programmed, named exactly.
struct ImageFacts {
  std::string fileName;  // without its folder
  uint64_t size = 0;     // in bytes
  std::string sha256;    // 64 lower-case hexadecimal digits; "" when the run read no bytes

  // Names a file by its name alone, for a run that never read it.
  static ImageFacts Unread(const std::string& path);
  // The bytes a run read of it, and so loaded.
  static ImageFacts Of(const FileBytes& file);
};

// What one board's run did, for a production bench's records: one per board per run, whatever
// became of it. It holds no password word, only whether the lock passwords were programmed.
struct RunRecord {
  std::chrono::system_clock::time_point start;
  double durationSeconds = 0;
  std::string host;  // "" when the system does not say
  std::string version;
  std::string port;                      // as the user named it: "COM2", or a device path
  std::string devicePath;                // the device that stands for it
  std::optional<std::string> usbSerial;  // the adapter's USB serial number, when the system knows
  std::optional<uint16_t> din;           // the DIN word the device reported
  std::optional<uint16_t> deviceRow;     // the key of the device row it matched
  ImageFacts image;
  std::optional<uint16_t> sectorMask;  // the sectors sent (bit n: sector n); none if never sent
  std::optional<RunPlan> plan;         // none when the run ended before it was made
  bool passwordsProgrammed = false;    // the lock went out and the board confirmed it
  LockState lock = LockState::NoneSent;
  RunResult result = RunResult::Failed;
  std::string message;  // the board's failure message (its first), or its success message
  std::string detail;   // the platform's reason behind the message (an OS error); may be ""
  // A station's board: the slot it was in, the number written into it and the unit id the
  // operator scanned for it. Written only when set, so that a plain run's record keeps its
  // fields.
  std::optional<std::string> slot;
  std::optional<uint64_t> serialNumber;
  std::optional<std::string> unitId;

  // The record as one JSON object on one line, ending with '\n' (JSON Lines). Numbers are
  // numbers, the DIN and row "0x0510" strings, unknown values null; the start is UTC, ISO 8601.
  std::string JsonLine() const;
};
