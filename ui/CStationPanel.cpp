#include "ui/CStationPanel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

CStationPanel::CStationPanel(std::unique_ptr<CStationSetup> setup, ISettingsStore& settings,
                             CStation::LineOpenerOf openerOf, QWidget* parent)
    : QWidget(parent),
      m_setup(std::move(setup)),
      m_ticks([this] { OnTick(); }, [this] { return m_station->NextStepAt(); }) {
  m_wake = m_ticks.NewsHandler();
  m_station = std::make_unique<CStation>(*m_setup, settings, std::move(openerOf), m_wake);
  Build();
}

// The station's ports close before the clock that their news is told to goes.
CStationPanel::~CStationPanel() {
  Stop();
}

void CStationPanel::Build() {
  auto* layout = new QVBoxLayout(this);
  if (m_setup->Job().scanUnitId) {
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Scan unit id:"));
    m_pScan = new QLineEdit;
    m_pScan->setObjectName(QStringLiteral("scanUnitId"));
    m_pScan->setPlaceholderText(QStringLiteral("Scan unit id"));
    label->setBuddy(m_pScan);
    m_pScanNote = new QLabel;
    row->addWidget(label);
    row->addWidget(m_pScan, 1);
    row->addWidget(m_pScanNote, 2);
    layout->addLayout(row);
    connect(m_pScan, &QLineEdit::returnPressed, this, [this] { Scanned(); });
  }
  // As near a square as the slots allow: 1, 2 side by side, 2 by 2, 3 by 2, 3 by 3...
  const auto count = static_cast<int>(m_setup->Job().slotNames.size());
  const int columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(count))));
  // Tiles keep a size that reads from across the room; a station of more slots than the
  // screen holds at that size scrolls rather than pushing the window past the screen.
  auto* tiles = new QWidget;
  auto* grid = new QGridLayout(tiles);
  grid->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < count; ++i) {
    auto* tile = new CStationTile(m_setup->Job().slotNames[static_cast<size_t>(i)]);
    grid->addWidget(tile, i / columns, i % columns);
    m_tiles.push_back(tile);
  }
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(tiles);
  layout->addWidget(scroll, 1);
}

bool CStationPanel::Start(std::string& error) {
  if (!m_station->Open(error)) {
    return false;
  }
  Redraw();
  if (!m_ticks.Start(StepMode::Event)) {
    error = CTickSource::kStartFailed;
    m_station->Stop();
    return false;
  }
  return true;
}

void CStationPanel::Stop() {
  m_ticks.Stop();
  m_station->Stop();
  Redraw();
}

void CStationPanel::OnTick() {
  m_station->Step();
  Redraw();
  if (m_station->Ended()) {
    m_ticks.Stop();
    m_station->Stop();
  }
}

void CStationPanel::Redraw() {
  for (size_t i = 0; i < m_tiles.size() && i < m_station->Slots(); ++i) {
    m_tiles[i]->Show(m_station->View(i));
  }
}

// The line is emptied either way, ready for the next scan; the note says where the id went. A
// slot that was given an id knocks at once: the clock may be waiting for news that no port of
// an idle slot can bring.
void CStationPanel::Scanned() {
  const std::string id = m_pScan->text().toStdString();
  m_pScan->clear();
  std::string error;
  const std::optional<size_t> slot = m_station->GiveUnitId(id, error);
  m_pScanNote->setText(slot ? QStringLiteral("%1 goes into %2")
                                  .arg(QString::fromStdString(id).trimmed(),
                                       QString::fromStdString(m_station->SlotName(*slot)))
                            : QString::fromStdString(error));
  Redraw();
  if (slot) {
    m_wake();
  }
}
