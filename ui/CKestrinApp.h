#pragma once

#include <QStringList>
#include <memory>

#include "platform/ISettingsStore.h"
#include "ui/CGuiPrompts.h"

class CKestrinDoc;
class CMainFrame;

// The application: the settings, the prompts the core uses, the document and the main window.
// Lives on the window thread for the whole program, after the QApplication is created and
// before its event loop runs.
class CKestrinApp {
 public:
  CKestrinApp();
  virtual ~CKestrinApp();

  CKestrinApp(const CKestrinApp&) = delete;
  CKestrinApp& operator=(const CKestrinApp&) = delete;

  // Creates the document and the main window and shows it; false when the window cannot be
  // built or the command line is not understood, and the program ends. arguments: the program's
  // (the first is its name); `--job JOB` opens the window in station mode.
  bool InitInstance(const QStringList& arguments = {});

  void OnAppAbout();

  CMainFrame* MainFrame() const { return m_pMainFrame.get(); }

 private:
  bool OpenJobOf(const QStringList& arguments);

  std::unique_ptr<ISettingsStore> m_pSettings;
  ISettingsStore& m_settings;
  CGuiPrompts m_prompts;
  std::unique_ptr<CKestrinDoc> m_pDocument;
  std::unique_ptr<CMainFrame> m_pMainFrame;
};
