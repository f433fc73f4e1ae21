#pragma once

#include <memory>
#include <string>

#include "platform/ISettingsStore.h"
#include "programmer/CStationSlot.h"
#include "programmer/INumberSource.h"
#include "programmer/StationJob.h"

// Everything a station decides before its first port opens, for every front end: the job read
// and checked, its image read once, matched against its digest and loaded (with its symbols
// when the number is placed by one), the number placed and its numbers found not used up, the
// answer to the sectors and passwords question built from the job's sectors and lock, and the
// record found to be none of the files the station reads. Each refusal is one sentence naming
// what to mend. The plan's number source belongs to the setup, which must outlive the station.
class CStationSetup {
 public:
  CStationSetup() = default;
  CStationSetup(const CStationSetup&) = delete;
  CStationSetup& operator=(const CStationSetup&) = delete;

  bool Prepare(const std::string& jobPath, const ISettingsStore& settings, std::string& error);

  const StationJob& Job() const { return m_job; }
  const StationPlan& Plan() const { return m_plan; }
  // Where the number goes ("0x3F00", or "_board_serial (0x3F00)"); empty without a number.
  const std::string& NumberPlace() const { return m_place; }
  // Where the numbers come from and how many are left, as they stood; empty without a number.
  const std::string& NumberSummary() const { return m_numberStock; }

 private:
  bool Load(const FileBytes& file, std::string& error);
  bool PlaceNumber(const CCoffSymbolTable& symbols, const CWordImage& words, std::string& error);
  bool CheckNumbers(std::string& error);
  bool Answer(const ISettingsStore& settings, std::string& error);
  bool CheckRecord(std::string& error) const;

  StationJob m_job;
  StationPlan m_plan;
  std::unique_ptr<INumberSource> m_numbers;
  std::string m_place;
  std::string m_numberStock;
};
