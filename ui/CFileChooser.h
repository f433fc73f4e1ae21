#pragma once

#include <QFileDialog>
#include <QSize>
#include <optional>
#include <string>

#include "platform/ISettingsStore.h"

// The program's file dialogs: the COFF file of Program Flash, the home directory's folder, the
// file a log is saved to and the file run records are appended to. Each is the desktop's own
// dialog where the desktop offers one; otherwise Qt's, in its detailed view, opened large
// enough to show a file's name, size, type and the whole of its date, and at the size the user
// last gave it (kept in the user profile).
//
// Used on the window thread. settings must outlive the chooser.
class CFileChooser {
 public:
  explicit CFileChooser(ISettingsStore& settings);
  virtual ~CFileChooser() = default;

  // Full paths (in the file system's encoding), or std::nullopt when the user cancelled.
  std::optional<std::string> OpenCoffFile(const std::string& initialFolder);
  std::optional<std::string> OpenJobFile(const std::string& initialFolder);
  std::optional<std::string> ChooseFolder(const std::string& title,
                                          const std::string& initialFolder);
  std::optional<std::string> SaveTextFile(const std::string& title,
                                          const std::string& suggestedPath);
  // A JSON Lines file that records are appended to: an existing file is a fine choice, so it
  // is not questioned as one about to be replaced.
  std::optional<std::string> AppendRecordFile(const std::string& title,
                                              const std::string& suggestedPath);

  // Brings a Qt dialog to the size the chooser opens it at; false when the dialog has no widgets
  // of Qt's (a desktop's own dialog keeps its own size).
  bool Prepare(QFileDialog& dialog) const;

 private:
  std::optional<std::string> Run(QFileDialog& dialog);
  void WidenToColumns(QFileDialog& dialog) const;
  QSize RememberedSize() const;
  void Remember(const QSize& size);

  ISettingsStore& m_settings;
};
