/*
 * Shows one station slot from a CStationSlot::View. LookOf picks the word and colour for the
 * phase, Show writes the labels, and Paint applies the colour. Show rewrites everything but the
 * name, which the constructor sets, so views may come in any order and nothing stale remains from
 * the one before.
 */
#include "ui/CStationTile.h"

#include <QVBoxLayout>

#include "ui/ReadableColour.h"

namespace {

struct Look {
  const char* word;
  QColor colour;
};

// Hues an operator knows (green passed, red failed, amber busy); the text on them is moved to
// a readable contrast whatever the palette.
Look LookOf(const CStationSlot::View& view) {
  switch (view.phase) {
    case CStationSlot::Phase::Waiting:
      return {"WAITING", QColor(0xd8, 0xdc, 0xe0)};
    case CStationSlot::Phase::Working:
      return {"WORKING", QColor(0xf2, 0xc1, 0x4e)};
    case CStationSlot::Phase::Passed:
      return {"PASS", QColor(0x2e, 0x9d, 0x4f)};
    case CStationSlot::Phase::Failed:
      return {"FAIL", QColor(0xc6, 0x28, 0x28)};
    // Leaves the switch for the return below, which also serves a value outside the enum. With no
    // default, compilers can warn when a new phase is not handled.
    case CStationSlot::Phase::Stopped:
      break;
  }
  return {"STOPPED", QColor(0x70, 0x70, 0x70)};
}

// The scale multiplies the default font size: 4 turns 9 points into 36.
QLabel* AddLabel(QVBoxLayout* layout, int pointScale, bool bold) {
  auto* label = new QLabel;
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * pointScale);
  font.setBold(bold);
  label->setFont(font);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  layout->addWidget(label);
  return label;
}

}  // namespace

CStationTile::CStationTile(const std::string& name, QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::Box);
  // Without this the tile would not fill itself with the Window colour that Paint sets.
  setAutoFillBackground(true);
  setMinimumSize(220, 200);
  auto* layout = new QVBoxLayout(this);
  m_pName = AddLabel(layout, 1, true);
  m_pName->setText(QString::fromStdString(name));
  m_pState = AddLabel(layout, 4, true);
  m_pReason = AddLabel(layout, 1, false);
  m_pProgress = new QProgressBar;
  m_pProgress->setRange(0, 100);
  layout->addWidget(m_pProgress);
  m_pCounts = AddLabel(layout, 1, false);
  m_pNumber = AddLabel(layout, 1, false);
  m_pUnitId = AddLabel(layout, 1, false);
  layout->addStretch();
}

void CStationTile::Show(const CStationSlot::View& view) {
  const Look look = LookOf(view);
  m_pState->setText(QString::fromLatin1(look.word));
  QString reason = QString::fromStdString(view.message).simplified();
  // The hint is added after simplified(), which would turn its line break into a space.
  if (view.needsUnitId && view.phase != CStationSlot::Phase::Stopped) {
    reason = reason.isEmpty() ? QStringLiteral("Scan the next board's unit id")
                              : reason + QStringLiteral("\nScan the next board's unit id");
  }
  // Comes last so that the status of a working board replaces both the message and the scan hint.
  if (view.phase == CStationSlot::Phase::Working) {
    reason = QString::fromStdString(view.status).simplified();
  }
  m_pReason->setText(reason);
  m_pProgress->setVisible(view.phase == CStationSlot::Phase::Working);
  m_pProgress->setValue(view.percent);
  m_pCounts->setText(QStringLiteral("%1 passed, %2 failed").arg(view.passed).arg(view.failed));
  // Tests whether a number is present, not its value, so 0 is shown as "Number 0".
  m_pNumber->setText(view.number ? QStringLiteral("Number %1").arg(*view.number) : QString());
  m_pUnitId->setText(view.unitId
                         ? QStringLiteral("Unit %1").arg(QString::fromStdString(*view.unitId))
                         : QString());
  Paint(look.colour);
}

void CStationTile::Paint(const QColor& background) {
  QPalette colours = palette();
  colours.setColor(QPalette::Window, background);
  // Starts from the text colour now in the palette, which after the first call is the one the
  // previous Paint chose.
  const QColor text = readable_colour::On(colours.color(QPalette::WindowText), background);
  colours.setColor(QPalette::WindowText, text);
  setPalette(colours);
}

int CStationTile::Percent() const {
  return m_pProgress->value();
}
