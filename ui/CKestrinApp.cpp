#include "ui/CKestrinApp.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>

#include "platform/SystemSettings.h"
#include "serial/ComPorts.h"
#include "serial/DeviceLine.h"
#include "ui/CAboutDlg.h"
#include "ui/CKestrinDoc.h"
#include "ui/CMainFrame.h"
#include "ui/SystemFont.h"
#include "ui/res/Artwork.h"
#include "ui/res/ResourceIds.h"

CKestrinApp::CKestrinApp() : m_pSettings(OpenSystemSettings()), m_settings(*m_pSettings) {}

// The window goes before the document it shows.
CKestrinApp::~CKestrinApp() {
  m_prompts.SetMessageObserver(nullptr);
  m_pMainFrame.reset();
  m_pDocument.reset();
}

bool CKestrinApp::InitInstance(const QStringList& arguments) {
  QApplication::setApplicationName(QStringLiteral("Kestrin"));
  QApplication::setOrganizationName(QStringLiteral("Quellmark"));
  QApplication::setWindowIcon(artwork::AppIcon());
  system_font::SettleApplicationFont();

  m_pDocument = std::make_unique<CKestrinDoc>();
  if (!m_pDocument->OnNewDocument()) {
    return false;
  }
  // The settings are read at every open, so a device chosen in the port dialog is used by the
  // next run.
  ISettingsStore& settings = m_settings;
  m_pMainFrame = std::make_unique<CMainFrame>(
      m_prompts, m_settings,
      DeviceLineOpener([&settings](int port) { return com_ports::DeviceOf(settings, port); }));
  if (m_pMainFrame->OnCreate() != 0) {
    return false;
  }
  m_pMainFrame->UpdateFrameTitle(*m_pDocument);
  CRunLog& log = m_pMainFrame->RunPanel().Log();
  m_prompts.SetMessageObserver(
      [&log](const std::string& text, MessageKind kind, const std::string& detail) {
        log.AddShown(text, kind, detail);
      });
  QObject::connect(m_pMainFrame->Action(res::ID_APP_ABOUT), &QAction::triggered, m_pMainFrame.get(),
                   [this] { OnAppAbout(); });
  m_pMainFrame->show();
  return OpenJobOf(arguments);
}

// A job that cannot run is said in the window, which stays open; a command line that is not
// understood ends the program after saying why.
bool CKestrinApp::OpenJobOf(const QStringList& arguments) {
  if (arguments.isEmpty()) {
    return true;
  }
  QCommandLineParser parser;
  const QCommandLineOption job(QStringLiteral("job"),
                               QStringLiteral("Open the window as the station of a job file."),
                               QStringLiteral("JOB"));
  parser.addOption(job);
  if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty()) {
    const QString why = parser.errorText().isEmpty() ? QStringLiteral("unexpected argument: ") +
                                                           parser.positionalArguments().front()
                                                     : parser.errorText();
    m_prompts.Message("kestrin: " + why.toStdString() + "\nUsage: kestrin [--job JOB]",
                      MessageKind::Error, "");
    return false;
  }
  if (parser.isSet(job)) {
    m_pMainFrame->OpenJob(parser.value(job).toStdString());
  }
  return true;
}

void CKestrinApp::OnAppAbout() {
  CAboutDlg dialog(m_pMainFrame.get());
  dialog.DoModal();
}
