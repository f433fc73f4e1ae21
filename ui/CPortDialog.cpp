/*
 * Lays out four radio buttons, each beside an editable box with the device path the port map gives
 * for that port. DoModal ticks the button for m_nPort and waits; on OK, accept first stores the
 * edited paths through the map and only then copies the checked button into m_nPort and closes.
 * Port numbers count from 1 in the map, while button ids and m_nPort count from 0.
 */
#include "ui/CPortDialog.h"

#include <QGroupBox>
#include <QMessageBox>
#include <algorithm>

#include "serial/ComPorts.h"
#include "ui/CDialogTemplate.h"
#include "ui/res/ResourceIds.h"

namespace {

// Empty fields are skipped, so no stray commas appear: a device with only the product "Probe" and
// the ids 12ab and 0001 gives "Probe, 12ab:0001".
QString Describe(const SerialDeviceInfo& device) {
  QStringList parts;
  for (const std::string& part : {device.manufacturer, device.product, device.driver}) {
    if (!part.empty()) {
      parts << QString::fromStdString(part);
    }
  }
  if (!device.vendorId.empty()) {
    parts << QString::fromStdString(device.vendorId + ":" + device.productId);
  }
  return parts.join(QStringLiteral(", "));
}

}  // namespace

CPortDialog::CPortDialog(ISettingsStore& settings, const std::vector<SerialDeviceInfo>& present,
                         QWidget* parent)
    : QDialog(parent), m_portMap(settings) {
  CDialogTemplate dlg(*this, QStringLiteral("Edit Port Settings"), 307, 98);
  dlg.AddFrame<QGroupBox>(CDialogTemplate::kNoId, QStringLiteral("Port Selection"), 10, 10, 230,
                          75);
  for (std::size_t index = 0; index < m_radios.size(); ++index) {
    const int row = static_cast<int>(index);
    m_radios[index] = dlg.Add<QRadioButton>(res::IDC_COM1 + row, 20, 20 + 15 * row, 30, 15);
    m_radios[index]->setText(QStringLiteral("COM%1").arg(row + 1));
    // The button's id is its row, so checkedId() in accept is already the value for m_nPort: COM3
    // has id 2.
    m_group.addButton(m_radios[index], row);
    AddDeviceBox(index, dlg.Add<QComboBox>(res::IDC_COM1_DEVICE + row, 55, 21 + 15 * row, 175, 13),
                 present);
  }
  m_pOk = dlg.Add<QPushButton>(res::IDOK, 250, 7, 50, 14);
  m_pOk->setText(QStringLiteral("OK"));
  m_pOk->setDefault(true);
  m_pCancel = dlg.Add<QPushButton>(res::IDCANCEL, 250, 24, 50, 14);
  m_pCancel->setText(QStringLiteral("Cancel"));
  connect(m_pOk, &QPushButton::clicked, this, &CPortDialog::accept);
  connect(m_pCancel, &QPushButton::clicked, this, &CPortDialog::reject);
}

// The list offers each device present, under its stable name too when it has one; the text
// shows the device the port stands for now and may be edited.
void CPortDialog::AddDeviceBox(std::size_t index, QComboBox* box,
                               const std::vector<SerialDeviceInfo>& present) {
  m_devices[index] = box;
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  for (const SerialDeviceInfo& device : present) {
    const QString about = Describe(device);
    if (!device.byIdPath.empty()) {
      box->addItem(QString::fromStdString(device.byIdPath));
      box->setItemData(box->count() - 1, about, Qt::ToolTipRole);
    }
    box->addItem(QString::fromStdString(device.path));
    box->setItemData(box->count() - 1, about, Qt::ToolTipRole);
  }
  // Set after the items are added: the first item added to an empty combo box becomes the current
  // one and would put its own text here.
  box->setEditText(QString::fromStdString(m_portMap.Path(static_cast<int>(index) + 1)));
  // Hidden rather than left out, so m_devices holds four boxes whether ports are mapped or not.
  box->setVisible(com_ports::Mapped());
}

int CPortDialog::DoModal() {
  // m_nPort is public and may hold anything: -1 ticks COM1 and 7 ticks COM4. One button is thus
  // checked from the start.
  m_radios.at(static_cast<std::size_t>(std::clamp(m_nPort, 0, 3)))->setChecked(true);
  return exec() == QDialog::Accepted ? res::IDOK : res::IDCANCEL;
}

void CPortDialog::accept() {
  if (!StoreDevices()) {
    return;
  }
  // Reached only once the devices are stored; after a refusal the dialog stays open and m_nPort
  // keeps its old value.
  m_nPort = m_group.checkedId();
  QDialog::accept();
}

// Only a device that changed is written, so an unchanged default stays a default.
bool CPortDialog::StoreDevices() {
  // Where ports are not mapped the loop ends before its first pass, and the hidden boxes are never
  // read.
  for (std::size_t index = 0; com_ports::Mapped() && index < m_devices.size(); ++index) {
    const int port = static_cast<int>(index) + 1;
    const std::string chosen = m_devices[index]->currentText().trimmed().toStdString();
    if (chosen == m_portMap.Path(port)) {
      continue;
    }
    if (chosen.empty()) {
      Refuse(QStringLiteral("Choose the device that stands for COM%1.").arg(port));
      return false;
    }
    if (!m_portMap.SetPath(port, chosen)) {
      Refuse(QStringLiteral("The device for COM%1 could not be kept in your settings.").arg(port));
      return false;
    }
  }
  return true;
}

void CPortDialog::Refuse(const QString& text) {
  QMessageBox::warning(this, QStringLiteral("Kestrin"), text);
}
