// Writes a PNG of the main window and of each dialog, as a person sees them:
//   ui_screenshots <folder> [--suffix TEXT] [--dark]
// Under X11 (the screenshots target runs it on Xvfb with a window manager) each picture is taken
// from the screen, frame included; elsewhere from the widget alone. --suffix is added to every
// file name (for the runs at 1.5 and 2 times scale); --dark gives the program a dark palette, as
// a dark desktop would. Exits non-zero when a picture cannot be taken or written, or is blank.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>
#include <QSet>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "DarkPalette.h"
#include "ModalWatcher.h"
#include "platform/CMemorySettingsStore.h"
#include "platform/SettingsNames.h"
#include "platform/Sha256.h"
#include "serial/CComPortMap.h"
#include "serial/CMemoryLine.h"
#include "serial/CPosixTtyLine.h"
#include "sim/CSimBoard.h"
#include "support/RecordingPrompts.h"
#include "ui/CAboutDlg.h"
#include "ui/CFileChooser.h"
#include "ui/CGuiPrompts.h"
#include "ui/CKestrinDoc.h"
#include "ui/CLockConfirmDialog.h"
#include "ui/CMainFrame.h"
#include "ui/CPassWordDialog.h"
#include "ui/CPortDialog.h"
#include "ui/CProgressDialog.h"
#include "ui/CReceivedCharsDialog.h"
#include "ui/CSeveralPortsDialog.h"
#include "ui/res/Artwork.h"
#include "ui/res/ResourceIds.h"

namespace {

const char* const kUserFile = KESTRIN_SOURCE_DIR "/examples/blink.out";

bool OnX11() {
  return QGuiApplication::platformName() == QStringLiteral("xcb");
}

void Pause(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
}

// Lets the window manager frame and place a new window and the window paint itself. The wait
// is bounded: a window manager that never frames it leaves a picture without a frame.
void Settle(QWidget& window) {
  QElapsedTimer clock;
  clock.start();
  while (OnX11() && clock.elapsed() < 3000 && window.frameGeometry() == window.geometry()) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
  Pause(OnX11() ? 400 : 50);
}

class Photographer {
 public:
  Photographer(QString folder, QString suffix)
      : m_folder(std::move(folder)), m_suffix(std::move(suffix)) {}

  // A window the X server has not drawn yet grabs as one colour: it is taken again, a few
  // times, before it counts as blank.
  // The X server can show a window's last paint some time after Qt made it (a table filled at
  // the end of a run was seen missing): the picture is kept once two grabs agree.
  void Save(QWidget& window, const QString& name) {
    Settle(window);
    QImage picture = Grab(window);
    for (int attempt = 0; attempt < 10; ++attempt) {
      Pause(300);
      const QImage again = Grab(window);
      if (again == picture && !IsBlank(again)) {
        break;
      }
      picture = again;
    }
    Keep(picture, name);
  }

  // A picture of one or two colours shows nothing: something was not drawn.
  void Keep(const QImage& image, const QString& name) {
    const QString path = m_folder + QLatin1Char('/') + name + m_suffix + QStringLiteral(".png");
    if (IsBlank(image) || !image.save(path)) {
      std::fprintf(stderr, "cannot take or write %s\n", qPrintable(path));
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
      QMetaObject::invokeMethod(&dialog, "reject");
    });
    doModal();
  }

  bool Failed() const { return m_bFailed; }

 private:
  static QImage Grab(QWidget& window) {
    if (!OnX11()) {
      return window.grab().toImage();
    }
    // From the window's own size and the frame the window manager reports: the frame geometry
    // Qt keeps can lag behind a window manager's first configure.
    const QMargins margins = window.windowHandle()->frameMargins();
    const QRect frame(window.mapToGlobal(QPoint(0, 0)) - QPoint(margins.left(), margins.top()),
                      window.size().grownBy(margins));
    return window.screen()
        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .toImage();
  }

  static bool IsBlank(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < 3; y += 2) {
      for (int x = 0; x < image.width() && colours.size() < 3; x += 2) {
        colours.insert(image.pixel(x, y));
      }
    }
    return image.isNull() || colours.size() < 3;
  }

  QString m_folder;
  QString m_suffix;
  bool m_bFailed = false;
};

SerialLineOpener NoDevice() {
  return [](int, std::string& reason) -> std::unique_ptr<ISerialLine> {
    reason = "none";
    return nullptr;
  };
}

// The main window with its port on a simulated board in this process, and a home directory
// of its own: a successful run, then a failed one, each photographed when its message is gone.
class BenchWindow {
 public:
  explicit BenchWindow(const QString& home)
      : m_frame(m_prompts, m_settings, CPosixTtyLine::OpenerFor(m_portMap.Resolver())) {
    std::string error;
    sim::WriteAlgosTree(home.toStdString() + "/", error);
    m_settings.Write(SettingsScope::Machine, settings_names::kMachineKey,
                     settings_names::kInstallPath, home.toStdString() + "/");
    m_frame.OnCreate();
    m_frame.UpdateFrameTitle(CKestrinDoc());
    CRunLog& log = m_frame.RunPanel().Log();
    m_prompts.SetMessageObserver(
        [&log](const std::string& text, MessageKind kind, const std::string& detail) {
          log.AddShown(text, kind, detail);
        });
    m_frame.m_chooseCoffFile = [](const std::string&) { return std::string(kUserFile); };
    m_frame.show();
  }
  ~BenchWindow() { m_prompts.SetMessageObserver(nullptr); }

  void Run(sim::BoardConfig config) {
    config.baud = 0;
    sim::CSimBoard board(std::move(config));
    std::string error;
    if (!board.Start(error)) {
      std::fprintf(stderr, "simulated board: %s\n", error.c_str());
      return;
    }
    m_portMap.SetPath(1, board.DevicePath());
    ModalWatcher watcher([](QWidget* modal) {
      if (auto* port = qobject_cast<CPortDialog*>(modal)) {
        port->OkButton()->click();
      } else if (auto* passwords = qobject_cast<CPassWordDialog*>(modal)) {
        if (!passwords->property("answered").toBool()) {
          passwords->setProperty("answered", true);
          QTimer::singleShot(0, passwords, [passwords] { passwords->OkButton()->click(); });
        }
      } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        box->button(QMessageBox::Ok)->click();
      }
    });
    m_frame.Action(res::ID_PORT_SETTINGS)->trigger();
    m_frame.Action(res::ID_PROGRAM_FLASH)->trigger();
  }

  // Program Several Ports with a board per config on COM1 up; done sees the dialog once the
  // run has ended, before it is closed.
  void RunSeveral(std::vector<sim::BoardConfig> configs,
                  const std::function<void(CSeveralPortsDialog&)>& done) {
    std::vector<std::unique_ptr<sim::CSimBoard>> boards;
    for (sim::BoardConfig& config : configs) {
      config.baud = 0;
      boards.push_back(std::make_unique<sim::CSimBoard>(std::move(config)));
      std::string error;
      if (!boards.back()->Start(error)) {
        std::fprintf(stderr, "simulated board: %s\n", error.c_str());
        return;
      }
      m_portMap.SetPath(static_cast<int>(boards.size()), boards.back()->DevicePath());
    }
    bool started = false;
    bool photographed = false;
    ModalWatcher watcher([&](QWidget* modal) {
      if (auto* dialog = qobject_cast<CSeveralPortsDialog*>(modal)) {
        if (!started) {
          started = true;
          for (std::size_t row = 0; row < boards.size(); ++row) {
            dialog->Check(static_cast<int>(row))->setChecked(true);
          }
          QTimer::singleShot(0, dialog, [dialog] { dialog->ProgramButton()->click(); });
        } else if (!dialog->Running() && !dialog->Records().empty() && !photographed) {
          photographed = true;
          QTimer::singleShot(0, dialog, [dialog, &done] {
            done(*dialog);
            dialog->CloseButton()->click();
          });
        }
      } else if (auto* passwords = qobject_cast<CPassWordDialog*>(modal)) {
        if (!passwords->property("answered").toBool()) {
          passwords->setProperty("answered", true);
          QTimer::singleShot(0, passwords, [passwords] { passwords->OkButton()->click(); });
        }
      }
    });
    m_frame.Action(res::ID_PROGRAM_SEVERAL_PORTS)->trigger();
  }

  CMainFrame& Frame() { return m_frame; }

 private:
  CMemorySettingsStore m_settings;
  CComPortMap m_portMap{m_settings};
  CGuiPrompts m_prompts;
  CMainFrame m_frame;
};

void MainWindow(Photographer& camera) {
  QTemporaryDir home;
  BenchWindow bench(home.path());
  sim::BoardConfig good;
  good.din = 0x0520;
  bench.Run(good);
  camera.Save(bench.Frame(), QStringLiteral("main-window-after-run"));
  sim::BoardConfig faulty;
  faulty.din = 0x0520;
  faulty.faults.status = sim::StatusCodeFault{{sim::StatusOf::Erase, 0}, 0x91};
  bench.Run(faulty);
  camera.Save(bench.Frame(), QStringLiteral("main-window-after-failed-run"));
}

// Four boards of three device rows at once, the fourth unplugged during its data blocks.
void SeveralPorts(Photographer& camera) {
  QTemporaryDir home;
  BenchWindow bench(home.path());
  std::vector<sim::BoardConfig> boards(4);
  boards[1].din = 0x0520;
  boards[2].din = 0x0810;
  boards[3].faults.hangUpAt = sim::ByteSite{sim::Stream::Block, 600};
  bench.RunSeveral(boards, [&camera](CSeveralPortsDialog& dialog) {
    camera.Save(dialog, QStringLiteral("several-ports-after-failed-board"));
  });
}

// A fresh start: no port, so the status bar says where to choose one.
void FreshWindow(Photographer& camera) {
  CMemorySettingsStore settings;
  RecordingPrompts prompts;
  CMainFrame frame(prompts, settings, NoDevice());
  frame.OnCreate();
  frame.UpdateFrameTitle(CKestrinDoc());
  frame.show();
  camera.Save(frame, QStringLiteral("main-window-fresh"));
}

bool WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) {
    Pause(50);
  }
  return done();
}

// A station of four slots of simulated boards that come and go, the second slot's failing at
// their second block: all four working, then a pass and a fail while other slots go on with
// their next boards.
void Station(Photographer& camera) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/";
  CMemorySettingsStore settings;
  std::string error;
  sim::WriteAlgosTree(folder + "home/", error);
  settings.Write(SettingsScope::Machine, settings_names::kMachineKey, settings_names::kInstallPath,
                 folder + "home/");
  QFile::copy(QStringLiteral(KESTRIN_SOURCE_DIR "/examples/station/board.out"),
              QString::fromStdString(folder + "board.out"));
  std::vector<std::unique_ptr<sim::CSimBoard>> boards;
  std::string ports;
  for (int slot = 1; slot <= 4; ++slot) {
    sim::BoardConfig config;
    config.plugCycle = sim::PlugCycle{300 * slot, 200};
    config.flashTiming = sim::FlashTiming::Real;  // a clear or erase long enough to be seen
    if (slot == 2) {
      config.faults.status = sim::StatusCodeFault{{sim::StatusOf::Block, 1}, 0x02};
      config.plugCycle = sim::PlugCycle{5000, 500};  // its FAIL stays in sight a while
    }
    config.linkPath = folder + "slot" + std::to_string(boards.size() + 1);
    boards.push_back(std::make_unique<sim::CSimBoard>(std::move(config)));
    boards.back()->Start(error);
    ports.append(ports.empty() ? "\"" : ", \"")
        .append(folder + "slot" + std::to_string(boards.size()))
        .append("\"");
  }
  std::string job = "{\"image\": \"board.out\", \"sha256\": \"";
  job.append(CSha256::OfFile(folder + "board.out"));
  job.append("\", \"sectors\": [0, 1], \"lock\": \"default-setting\", \"slots\": [");
  job.append(ports).append("], \"number\": {\"symbol\": \"_board_serial\", \"words\": 2, ");
  job.append("\"format\": \"bcd\", \"counter\": {\"file\": \"serial.counter\", \"start\": 1000, ");
  job.append("\"last\": 9999}}, \"record\": \"station.jsonl\"}");
  std::ofstream(folder + "job.json") << job;

  RecordingPrompts prompts;
  CMainFrame frame(prompts, settings, NoDevice());
  frame.OnCreate();
  frame.UpdateFrameTitle(CKestrinDoc());
  frame.show();
  if (!frame.OpenJob(folder + "job.json")) {
    std::fprintf(stderr, "station: %s\n", prompts.Messages().front().text.c_str());
    return;
  }
  CStationPanel& station = *frame.Station();
  const auto state = [&station](size_t slot) { return station.Tile(slot).StateText(); };
  const QString working = QStringLiteral("WORKING");
  // Far enough into the boards that the bars show how far each has come.
  WaitFor(
      [&] { return state(0) == working && state(3) == working && station.Tile(0).Percent() >= 30; },
      60000);
  camera.Save(frame, QStringLiteral("station-working"));
  WaitFor([&] { return state(0) == QStringLiteral("PASS") && state(1) == QStringLiteral("FAIL"); },
          60000);
  camera.Save(frame, QStringLiteral("station-pass-fail"));
  frame.OnLeaveStationMode();
}

// 800 bytes in the receive ring, through a port on an in-memory line.
void ReceivedCharacters(Photographer& camera) {
  auto line = std::make_unique<CMemoryLine>();
  CMemoryLinePeer peer = line->Peer();
  std::vector<std::unique_ptr<CMemoryLine>> lines;
  lines.push_back(std::move(line));
  CMemorySettingsStore settings;
  RecordingPrompts prompts;
  CMainFrame frame(prompts, settings, CMemoryLine::OpenerHanding(std::move(lines)));
  frame.OnCreate();
  CSerialCommPort& port = frame.SerialPort();
  port.SetParams(1, 38400, 0, 8, 1);
  port.OpenPort();
  std::vector<uint8_t> bytes(800);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  }
  if (!peer.Send(bytes) || !WaitUntil([&] { return port.ReceivedCount() == bytes.size(); }, 5000)) {
    std::fprintf(stderr, "the 800 bytes did not arrive\n");
  }
  port.ClosePort();
  frame.show();
  ModalWatcher watcher([&](QWidget* modal) {
    if (auto* dialog = qobject_cast<CReceivedCharsDialog*>(modal)) {
      if (!dialog->property("taken").toBool()) {
        dialog->setProperty("taken", true);
        QTimer::singleShot(0, dialog, [&camera, dialog] {
          camera.Save(*dialog, QStringLiteral("received-characters-800"));
          dialog->OkButton()->click();
        });
      }
    }
  });
  frame.Action(res::ID_VIEW_RECEIVED_CHARACTERS)->trigger();
}

void FolderChooser(Photographer& camera) {
  QTemporaryDir bench;
  const QString home = bench.filePath(QStringLiteral("kestrin-home"));
  std::string error;
  sim::WriteAlgosTree(home.toStdString() + "/", error);
  QDir().mkpath(bench.filePath(QStringLiteral("firmware")));
  CMemorySettingsStore settings;
  CFileChooser chooser(settings);
  ModalWatcher watcher([&](QWidget* modal) {
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      if (!dialog->property("taken").toBool()) {
        dialog->setProperty("taken", true);
        QTimer::singleShot(0, dialog, [&camera, dialog] {
          camera.Save(*dialog, QStringLiteral("folder-chooser"));
          QMetaObject::invokeMethod(dialog, "reject");
        });
      }
    }
  });
  chooser.ChooseFolder("Set Home Directory", home.toStdString());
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
  // What the notes say as the user works: unlock words typed and "Use Same..." ticked, which
  // the greyed lock fields show; a lock field emptied, which OK refuses.
  CPassWordDialog same("a5c3");
  same.m_bEnablePass = 1;
  same.m_strPass0 = same.m_strPass1 = same.m_strPass2 = same.m_strPass3 = "1f2e";
  camera.SaveModal(
      same, QStringLiteral("password-dialog-0520-same"), [&] { return same.DoModal(); },
      [&] { same.Box(res::IDC_SAME_PASSWORD)->click(); });
  CPassWordDialog emptied("a5c3");
  emptied.m_bEnablePass = 1;
  camera.SaveModal(
      emptied, QStringLiteral("password-dialog-0520-emptied"), [&] { return emptied.DoModal(); },
      [&] { emptied.Field(res::IDC_LOCK_PASS41)->clear(); });
  CLockConfirmDialog confirm;
  camera.SaveModal(confirm, QStringLiteral("lock-confirm-dialog"),
                   [&] { return confirm.DoModal(); });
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

void PortDialog(Photographer& camera) {
  CMemorySettingsStore settings;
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

void Artwork(Photographer& camera, bool dark) {
  camera.Keep(artwork::ToolbarStrip(dark, 1.0), QStringLiteral("toolbar-strip"));
  camera.Keep(artwork::ToolbarStrip(dark, 2.0), QStringLiteral("toolbar-strip-2x"));
  camera.Keep(artwork::AppIconImage(32), QStringLiteral("icon-32"));
}

void UseDarkPalette() {
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setPalette(DarkDesktopPalette());
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication application(argc, argv);
  const QStringList args = QApplication::arguments();
  const qsizetype suffixAt = args.indexOf(QStringLiteral("--suffix"));
  const bool dark = args.contains(QStringLiteral("--dark"));
  if (args.size() < 2 || !QDir().mkpath(args[1]) || (suffixAt > 0 && suffixAt + 1 >= args.size())) {
    std::fprintf(stderr, "usage: ui_screenshots <folder> [--suffix TEXT] [--dark]\n");
    return 2;
  }
  if (dark) {
    UseDarkPalette();
  }
  Photographer camera(args[1], suffixAt > 0 ? args[suffixAt + 1] : QString());
  MainWindow(camera);
  SeveralPorts(camera);
  Station(camera);
  FreshWindow(camera);
  ReceivedCharacters(camera);
  FolderChooser(camera);
  PasswordDialogs(camera);
  ProgressDialog(camera);
  PortDialog(camera);
  AboutBox(camera);
  MessageBox(camera);
  Artwork(camera, dark);
  return camera.Failed() ? 1 : 0;
}
