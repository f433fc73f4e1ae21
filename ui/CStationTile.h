#pragma once

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <string>

#include "programmer/CStationSlot.h"

// One slot of a station as an operator sees it from across the room: the slot's name, a large
// word for its state (WAITING, WORKING, PASS, FAIL, STOPPED) on a colour of its own, the reason
// of a failure, a progress bar while working, the slot's counts, the last number written and
// the unit id. The word says it all without the colour; the colour only speeds it up.
//
// Lives on the window thread.
class CStationTile : public QFrame {
  Q_OBJECT

 public:
  CStationTile(const std::string& name, QWidget* parent = nullptr);

  void Show(const CStationSlot::View& view);

  QString StateText() const { return m_pState->text(); }
  QString ReasonText() const { return m_pReason->text(); }
  QString CountsText() const { return m_pCounts->text(); }
  QString NumberText() const { return m_pNumber->text(); }
  QString UnitIdText() const { return m_pUnitId->text(); }
  int Percent() const;

 private:
  void Paint(const QColor& background);

  QLabel* m_pName;
  QLabel* m_pState;
  QLabel* m_pReason;
  QProgressBar* m_pProgress;
  QLabel* m_pCounts;
  QLabel* m_pNumber;
  QLabel* m_pUnitId;
};
