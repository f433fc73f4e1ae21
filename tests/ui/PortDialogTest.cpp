/*
 * Drives the port dialog through its widgets and checks the COM number it returns, the devices it
 * shows and what reaches the settings store. Run() queues a callback that acts while DoModal()
 * blocks, and Stored() then reads the outcome from the in-memory store the dialog was given. The
 * suite splits on com_ports::Mapped(): one test is for platforms where COMn is the port itself,
 * the MappedPortDialogTest ones for those where it stands for a device, and each skips itself on
 * the other kind.
 */
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "ModalWatcher.h"
#include "platform/CMemorySettingsStore.h"
#include "platform/SettingsNames.h"
#include "serial/CComPortMap.h"
#include "serial/ComPorts.h"
#include "ui/CPortDialog.h"
#include "ui/res/ResourceIds.h"

namespace {

class PortDialogTest : public ::testing::Test {
 protected:
  PortDialogTest() {
    SerialDeviceInfo adapter;
    adapter.path = "/dev/ttyUSB0";
    adapter.byIdPath = "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0";
    adapter.driver = "ftdi_sio";
    SerialDeviceInfo modem;
    modem.path = "/dev/ttyACM0";
    // Only the adapter has a by-id path, so these two devices yield three entries in a device box.
    m_present = {adapter, modem};
  }

  // Runs the dialog; inside it, during() sees it shown and ends it.
  int Run(CPortDialog& dialog, const std::function<void()>& during) {
    // Must be queued before DoModal() blocks: the zero timer fires once an event loop runs, and
    // having the dialog as context drops the call if the dialog is gone by then.
    QTimer::singleShot(0, &dialog, during);
    return dialog.DoModal();
  }

  std::string Stored(int port) const {
    std::string value;
    return m_settings.Read(SettingsScope::User, settings_names::kPortsSection,
                           "COM" + std::to_string(port), value) == SettingsStatus::Ok
               ? value
               : "<none>";
  }

  CMemorySettingsStore m_settings;
  std::vector<SerialDeviceInfo> m_present;
};

// Where COM numbers stand for devices the user maps them to (everywhere but Windows).
class MappedPortDialogTest : public PortDialogTest {
 protected:
  void SetUp() override {
    // A skip in SetUp() keeps the test body from running at all.
    if (!com_ports::Mapped()) {
      GTEST_SKIP() << "COMn is the port itself here: the dialog has no devices to map";
    }
  }
};

// Where COMn is the port itself (Windows), the dialog chooses the port and keeps no device.
TEST_F(PortDialogTest, WhereComNIsThePortItselfOnlyThePortIsChosen) {
  if (com_ports::Mapped()) {
    GTEST_SKIP() << "COM numbers are mapped to devices here";
  }
  CPortDialog dialog(m_settings, m_present);
  // m_nPort is an index from 0, like those of Radio() and DeviceBox(), while settings keys count
  // from 1: index 2 is COM3.
  dialog.m_nPort = 2;
  const int result = Run(dialog, [&] {
    EXPECT_TRUE(dialog.Radio(2)->isChecked());
    for (int index = 0; index < 4; ++index) {
      EXPECT_TRUE(dialog.Radio(index)->isVisible()) << index;
      EXPECT_FALSE(dialog.DeviceBox(index)->isVisible()) << index;
    }
    dialog.Radio(3)->click();
    dialog.OkButton()->click();
  });
  ASSERT_EQ(result, res::IDOK);
  EXPECT_EQ(dialog.m_nPort, 3);
  for (int port = 1; port <= 4; ++port) {
    EXPECT_EQ(Stored(port), "<none>") << port;
  }
}

TEST_F(MappedPortDialogTest, ShowsEachPortsDeviceAndOffersTheDevicesPresent) {
  // COM2 shows up at index 1. Its path is not among m_present, so a kept device must be shown even
  // while it is unplugged; the unmapped COM1 and COM4 fall back to ttyS0 and ttyS3.
  ASSERT_TRUE(CComPortMap(m_settings).SetPath(2, "/dev/ttyUSB7"));
  CPortDialog dialog(m_settings, m_present);
  Run(dialog, [&] {
    EXPECT_EQ(dialog.DeviceBox(0)->currentText(), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(dialog.DeviceBox(1)->currentText(), QStringLiteral("/dev/ttyUSB7"));
    EXPECT_EQ(dialog.DeviceBox(3)->currentText(), QStringLiteral("/dev/ttyS3"));
    QStringList offered;
    for (int i = 0; i < dialog.DeviceBox(0)->count(); ++i) {
      offered << dialog.DeviceBox(0)->itemText(i);
    }
    EXPECT_EQ(offered, (QStringList{"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", "/dev/ttyUSB0",
                                    "/dev/ttyACM0"}));
    dialog.reject();
  });
}

TEST_F(MappedPortDialogTest, OkKeepsTheChangedDevicesAndCancelKeepsNothing) {
  {
    CPortDialog dialog(m_settings, m_present);
    Run(dialog, [&] {
      dialog.DeviceBox(1)->setCurrentIndex(0);
      dialog.DeviceBox(3)->setEditText(QStringLiteral("/dev/ttyS9"));
      dialog.CancelButton()->click();
    });
  }
  // Read before the second dialog works on the same store, or its OK would hide a write made by
  // Cancel.
  EXPECT_EQ(Stored(2), "<none>");
  EXPECT_EQ(Stored(4), "<none>");

  CPortDialog dialog(m_settings, m_present);
  dialog.m_nPort = 1;
  const int result = Run(dialog, [&] {
    EXPECT_TRUE(dialog.Radio(1)->isChecked());
    dialog.DeviceBox(1)->setCurrentIndex(0);
    // The blanks around the path must be gone from the stored value.
    dialog.DeviceBox(3)->setEditText(QStringLiteral(" /dev/ttyS9 "));
    dialog.OkButton()->click();
  });
  ASSERT_EQ(result, res::IDOK);
  EXPECT_EQ(dialog.m_nPort, 1);
  EXPECT_EQ(Stored(1), "<none>") << "an unchanged default stays a default";
  EXPECT_EQ(Stored(2), "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0");
  EXPECT_EQ(Stored(4), "/dev/ttyS9");
}

TEST_F(MappedPortDialogTest, AnEmptyOrUnsavableDeviceKeepsTheDialogOpenWithAReason) {
  struct Row {
    bool refuseWrites;
    const char* text;
    const char* message;
  };
  const std::vector<Row> table = {
      {false, "", "Choose the device that stands for COM3."},
      {true, "/dev/ttyUSB1", "The device for COM3 could not be kept in your settings."},
  };
  for (const Row& row : table) {
    // A store of its own for each row, since the refusal set here would otherwise carry over.
    CMemorySettingsStore settings;
    if (row.refuseWrites) {
      settings.RefuseWrites(SettingsScope::User);
    }
    CPortDialog dialog(settings, m_present);
    std::vector<std::string> messages;
    bool stillOpenAfterMessage = false;
    ModalWatcher watcher([&](QWidget* modal) {
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        messages.push_back(TextOf(*box));
        // The box has to be answered here, while the click on OK is still being handled.
        box->button(QMessageBox::Ok)->click();
      } else if (modal == &dialog && !messages.empty()) {
        stillOpenAfterMessage = true;
        dialog.reject();
      }
    });
    const int result = Run(dialog, [&] {
      dialog.DeviceBox(2)->setEditText(QString::fromLatin1(row.text));
      dialog.OkButton()->click();
    });
    // This comes from the watcher's reject(), so OK itself ended nothing.
    EXPECT_EQ(result, res::IDCANCEL);
    EXPECT_EQ(messages, (std::vector<std::string>{row.message}));
    EXPECT_TRUE(stillOpenAfterMessage);
    std::string value;
    EXPECT_NE(settings.Read(SettingsScope::User, settings_names::kPortsSection, "COM3", value),
              SettingsStatus::Ok);
  }
}

}  // namespace
