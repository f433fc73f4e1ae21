#include "ui/CKestrinDoc.h"

bool CKestrinDoc::OnNewDocument() {
  return true;
}

// A new document has no name of its own.
QString CKestrinDoc::GetTitle() const {
  return QStringLiteral("Untitled");
}
