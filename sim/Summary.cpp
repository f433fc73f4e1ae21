/*
 * Renders a run's report as one line of key=value words. Small helpers each turn one part of the
 * report into a single word, with "-" for something that did not happen in the run, and
 * FormatSummary joins them in a fixed order.
 */
#include "sim/Summary.h"

#include "sim/DeviceRows.h"
#include "sim/SimNames.h"

namespace sim {
namespace {

std::string Byte(const std::optional<uint8_t>& value) {
  return value ? "0x" + Hex(*value, 2) : "-";
}

std::string Line(const Report& report) {
  if (!report.lineChecked) {
    return "-";
  }
  return report.lineProblems.empty() ? "ok" : report.lineProblems;
}

// The order of the tests matters: "-" without a sector command, "none" for a row without code
// security, then "open", "unlocked" or "refused" from the two lock flags.
std::string Lock(const Report& report, uint16_t din) {
  if (!report.sectorCommand) {
    return "-";
  }
  if (!RowOf(din).codeSecurity) {
    return "none";
  }
  if (!report.locked) {
    return "open";
  }
  return report.unlocked ? "unlocked" : "refused";
}

std::string FaultList(const Report& report) {
  std::string text;
  for (const std::string& fault : report.faults) {
    text += (text.empty() ? "" : ",") + fault;
  }
  return text.empty() ? "none" : text;
}

// Keeps only the text before the first space, since a space would split the value in the summary
// line. Without a space, find gives npos and substr returns the whole text.
std::string Mismatch(const Report& report) {
  if (report.streamMismatch.empty()) {
    return "none";
  }
  return report.streamMismatch.substr(0, report.streamMismatch.find(' '));
}

std::string End(const Report& report) {
  if (report.hungUp) {
    return "hung-up";
  }
  return report.hostClosed ? "host-closed" : "open";
}

}  // namespace

std::string FormatSummary(const Report& report, uint16_t din) {
  std::string sectors = report.sectorCommand ? "0x" + Hex(*report.sectorCommand, 4) : "-";
  // Only the last flag word is shown, in decimal, unlike the hexadecimal sector mask.
  std::string flag = report.flagWords.empty() ? "-" : std::to_string(report.flagWords.back());
  return "run=" + std::to_string(report.run) + " reached=" + PhaseName(report.reached) + " din=0x" +
         Hex(din, 4) + " line=" + Line(report) + " sync=" + std::to_string(report.syncBytes) +
         " sectors=" + sectors + " lock=" + Lock(report, din) +
         " clear=" + Byte(report.clearStatus) + " erase=" + Byte(report.eraseStatus) +
         " blocks=" + std::to_string(report.blocksProgrammed) +
         " failed=" + std::to_string(report.blocksFailed) +
         " words=" + std::to_string(report.wordsProgrammed) + " flag=" + flag +
         " faults=" + FaultList(report) + " mismatch=" + Mismatch(report) + " end=" + End(report);
}

}  // namespace sim
