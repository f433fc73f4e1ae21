#pragma once

#include <QString>

// The program's document. It holds nothing: a run's only input is the file chosen in Program
// Flash. It exists for the window's title, which names the document.
class CKestrinDoc {
 public:
  virtual ~CKestrinDoc() = default;

  bool OnNewDocument();
  QString GetTitle() const;
};
