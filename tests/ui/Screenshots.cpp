// Writes a PNG of the main window and of each dialog, so that anyone can look at them:
//   ui_screenshots <folder>
// Exits non-zero when a picture cannot be written.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/CMemorySettingsStore.h"
#include "support/RecordingPrompts.h"
#include "ui/CAboutDlg.h"
#include "ui/CKestrinDoc.h"
#include "ui/CKestrinView.h"
#include "ui/CMainFrame.h"
#include "ui/CPassWordDialog.h"
#include "ui/CPortDialog.h"
#include "ui/CProgressDialog.h"
#include "ui/res/Artwork.h"
#include "ui/res/ResourceIds.h"

namespace {

class Photographer {
 public:
  explicit Photographer(QString folder) : m_folder(std::move(folder)) {}

  void Save(QWidget& widget, const QString& name) {
    QApplication::processEvents();
    Keep(widget.grab().toImage(), name);
  }

  void Keep(const QImage& image, const QString& name) {
    const QString path = m_folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!image.save(path)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      m_bFailed = true;
    } else {
      std::printf("%s\n", qPrintable(path));
    }
  }

  // Runs a dialog's own modal loop, photographs it from inside, then cancels it.
  void SaveModal(QDialog& dialog, const QString& name, const std::function<int()>& doModal,
                 const std::function<void()>& prepare = {}) {
    QTimer::singleShot(0, &dialog, [&] {
      if (prepare) {
        prepare();
      }
      Save(dialog, name);
      dialog.reject();
    });
    doModal();
  }

  bool Failed() const { return m_bFailed; }

 private:
  QString m_folder;
  bool m_bFailed = false;
};

SerialLineOpener NoDevice() {
  return [](int, std::string& reason) -> std::unique_ptr<ISerialLine> {
    reason = "none";
    return nullptr;
  };
}

void MainWindow(Photographer& camera, CMemorySettingsStore& settings) {
  RecordingPrompts prompts;
  CMainFrame frame(prompts, settings, NoDevice());
  frame.OnCreate();
  frame.setCentralWidget(new CKestrinView);
  frame.UpdateFrameTitle(CKestrinDoc());
  frame.show();
  camera.Save(frame, QStringLiteral("main-window"));
}

void PasswordDialogs(Photographer& camera) {
  struct Row {
    int enablePass;
    int sectors;
    const char* name;
  };
  for (const Row& row : {Row{1, 4, "password-dialog-0520"}, Row{0, 4, "password-dialog-0510"},
                         Row{1, 2, "password-dialog-0810"}}) {
    CPassWordDialog dialog("a5c3");
    dialog.m_bEnablePass = row.enablePass;
    dialog.m_nSectorCount = row.sectors;
    camera.SaveModal(dialog, QString::fromLatin1(row.name), [&] { return dialog.DoModal(); });
  }
}

void ProgressDialog(Photographer& camera) {
  CProgressDialog dialog;
  camera.SaveModal(
      dialog, QStringLiteral("progress-dialog"), [&] { return dialog.DoModal(); },
      [&] {
        std::strcpy(dialog.m_szStatus, "Programming data block at address 0x0100");
        dialog.UpdateProgress(42);
      });
}

void PortDialog(Photographer& camera, CMemorySettingsStore& settings) {
  SerialDeviceInfo adapter;
  adapter.path = "/dev/ttyUSB0";
  adapter.byIdPath = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0";
  adapter.driver = "ftdi_sio";
  CPortDialog dialog(settings, {adapter});
  dialog.m_nPort = 1;
  camera.SaveModal(dialog, QStringLiteral("port-dialog"), [&] { return dialog.DoModal(); });
}

void AboutBox(Photographer& camera) {
  CAboutDlg dialog;
  camera.SaveModal(dialog, QStringLiteral("about-dialog"), [&] { return dialog.DoModal(); });
}

void MessageBox(Photographer& camera) {
  QMessageBox box(QMessageBox::Information, QStringLiteral("Kestrin"),
                  QStringLiteral("Programming completed succesfully !\n Terminating programmer. "
                                 "\n\t\t\t\t\t\t\t"),
                  QMessageBox::Ok);
  camera.SaveModal(box, QStringLiteral("message-box"), [&] { return box.exec(); });
}

void Artwork(Photographer& camera) {
  camera.Keep(artwork::ToolbarStrip(), QStringLiteral("toolbar-strip"));
  camera.Keep(artwork::AppIconImage(32), QStringLiteral("icon-32"));
  camera.Keep(artwork::AppIconImage(16), QStringLiteral("icon-16"));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication application(argc, argv);
  if (argc != 2 || !QDir().mkpath(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "usage: ui_screenshots <folder to write the pictures into>\n");
    return 2;
  }
  Photographer camera(QString::fromLocal8Bit(argv[1]));
  CMemorySettingsStore settings;
  MainWindow(camera, settings);
  PasswordDialogs(camera);
  ProgressDialog(camera);
  PortDialog(camera, settings);
  AboutBox(camera);
  MessageBox(camera);
  Artwork(camera);
  return camera.Failed() ? 1 : 0;
}
