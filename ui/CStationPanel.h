#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/ISettingsStore.h"
#include "programmer/CStation.h"
#include "programmer/CStationSetup.h"
#include "ui/CStationTile.h"
#include "ui/CTickSource.h"

// The window's client area in station mode: a tile per slot, reflowed into a near-square grid,
// and, when the job asks for unit ids, the line a barcode scanner types into (ending with
// Enter). It owns the station and steps it from the window's clock on the window thread: when
// a slot's port has news, or when the station's next step is due.
//
// Lives on the window thread.
class CStationPanel : public QWidget {
  Q_OBJECT

 public:
  // settings outlives the panel; setup is prepared.
  CStationPanel(std::unique_ptr<CStationSetup> setup, ISettingsStore& settings,
                CStation::LineOpenerOf openerOf, QWidget* parent = nullptr);
  ~CStationPanel() override;

  // Opens the job's record and starts stepping; false with the reason, nothing opened.
  bool Start(std::string& error);
  // Every board in work interrupted, its number given back, every port closed.
  void Stop();

  const CStation& Station() const { return *m_station; }
  CStationTile& Tile(size_t index) { return *m_tiles.at(index); }
  QLineEdit* UnitIdEdit() const { return m_pScan; }
  QLabel* ScanNote() const { return m_pScanNote; }

 private:
  void Build();
  void OnTick();
  void Scanned();
  void Redraw();

  std::unique_ptr<CStationSetup> m_setup;
  std::unique_ptr<CStation> m_station;
  CTickSource m_ticks;
  CSerialCommPort::NewsHandler m_wake;  // a tick soon, as a port's news makes one
  std::vector<CStationTile*> m_tiles;
  QLineEdit* m_pScan = nullptr;
  QLabel* m_pScanNote = nullptr;
};
