#pragma once

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <array>
#include <vector>

#include "platform/ISettingsStore.h"
#include "serial/CComPortMap.h"
#include "serial/SerialDevices.h"

// Chooses the port of the next runs, COM1 to COM4, and where COM numbers are mapped to devices
// (com_ports::Mapped()) which device each of them stands for: beside each port its device, to
// be typed or picked from the serial devices present. The devices are kept in the user's
// settings when the dialog is confirmed; the port is not. On Windows COMn is the port itself
// and the dialog has the radio buttons only.
class CPortDialog : public QDialog {
  Q_OBJECT

 public:
  // settings must outlive the dialog; present lists the devices offered for picking.
  CPortDialog(ISettingsStore& settings, const std::vector<SerialDeviceInfo>& present,
              QWidget* parent = nullptr);

  int DoModal();  // res::IDOK or res::IDCANCEL

  QRadioButton* Radio(int index) const { return m_radios.at(static_cast<std::size_t>(index)); }
  QComboBox* DeviceBox(int index) const { return m_devices.at(static_cast<std::size_t>(index)); }
  QPushButton* OkButton() const { return m_pOk; }
  QPushButton* CancelButton() const { return m_pCancel; }

  // Index of the selected radio button, 0 to 3 for COM1 to COM4.
  int m_nPort = 0;

 public slots:
  void accept() override;

 private:
  void AddDeviceBox(std::size_t index, QComboBox* box,
                    const std::vector<SerialDeviceInfo>& present);
  bool StoreDevices();
  void Refuse(const QString& text);

  CComPortMap m_portMap;
  std::array<QRadioButton*, 4> m_radios{};
  std::array<QComboBox*, 4> m_devices{};
  QButtonGroup m_group;
  QPushButton* m_pOk = nullptr;
  QPushButton* m_pCancel = nullptr;
};
