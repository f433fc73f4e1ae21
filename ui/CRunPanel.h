#pragma once

#include <QLabel>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "programmer/BoardProgress.h"
#include "ui/CRunLog.h"

// The main window's client area: what the next run will use and what the last one found (the
// port and the device behind it, the home directory, the COFF file with its sections and words,
// the identified device), and under it the run log. The main window tells it what changed;
// it knows of a run only the progress snapshots Observe() is handed.
//
// Lives on the window thread.
class CRunPanel : public QWidget {
  Q_OBJECT

 public:
  enum class Row { Port, Home, CoffFile, Device };

  explicit CRunPanel(QWidget* parent = nullptr);

  // port 0: none chosen yet.
  void ShowPort(int port, const std::string& device);
  // home "": none set. holdsKernel: the kernel a run needs is there.
  void ShowHomeDirectory(const std::string& home, bool holdsKernel);
  // Reads the file (quietly) for its sections and words; "" shows none.
  void ShowCoffFile(const std::string& path);

  // A run is about to start with file on port: notes it in the log and forgets the device.
  void RunStarting(const std::string& file, int port, const std::string& device);
  // After every tick of a run: logs each status text not logged yet, however many came since
  // the last tick, and shows the device once identified.
  void Observe(const BoardProgress& progress);
  void RunCancelled();

  CRunLog& Log() { return *m_pLog; }
  QLabel* Field(Row row) const;

  // The links shown while no port or no home directory is set.
  std::function<void()> m_onChoosePort;
  std::function<void()> m_onSetHome;

 private:
  void ShowDevice(uint16_t din, uint16_t row);
  static void ShowLink(QLabel& field, const QString& text);
  static void ShowPlain(QLabel& field, const QString& text);

  QLabel* m_pPort = nullptr;
  QLabel* m_pHome = nullptr;
  QLabel* m_pCoffFile = nullptr;
  QLabel* m_pDevice = nullptr;
  CRunLog* m_pLog = nullptr;

  int m_nRuns = 0;
  std::size_t m_nStatusesLogged = 0;  // of the run's status texts
  uint16_t m_nShownDin = 0;
  uint16_t m_nShownRow = 0;
};
