#pragma once

#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "platform/IPrompts.h"

// The main window's run log: every status text and every message, one time-stamped entry each,
// kept for as long as the window is open, across runs; selectable, with Save Log... and Clear.
// It is shown text only: the log never holds what the user typed into the password dialog.
//
// Lives on the window thread.
class CRunLog : public QWidget {
  Q_OBJECT

 public:
  // Answers "where shall the log go" with a full path, or std::nullopt when cancelled.
  using SaveChooser = std::function<std::optional<std::string>(const std::string& suggested)>;

  explicit CRunLog(QWidget* parent = nullptr);

  void AddStatus(const std::string& text);
  void AddMessage(const std::string& text, MessageKind kind);
  // A message box as it was shown: its text, and its detail under it.
  void AddShown(const std::string& text, MessageKind kind, const std::string& detail);
  void AddNote(const std::string& text);  // the log's own entries: a run starting, a cancel

  QString Text() const { return m_pText->toPlainText(); }
  // false with a reason in words.
  bool SaveTo(const std::string& path, std::string& error) const;
  void OnSaveLog();
  void Clear();

  QPlainTextEdit* TextArea() const { return m_pText; }
  QPushButton* SaveButton() const { return m_pSave; }
  QPushButton* ClearButton() const { return m_pClear; }

  SaveChooser m_chooseSaveFile;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Add(const char* label, const std::string& text);
  void ColourPlaceholder();

  QPlainTextEdit* m_pText = nullptr;
  QPushButton* m_pSave = nullptr;
  QPushButton* m_pClear = nullptr;
};
