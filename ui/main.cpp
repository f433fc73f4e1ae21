/*
 * Runs the event loop once InitInstance succeeds; otherwise exits with 1.
 */
#include <QApplication>

#include "ui/CKestrinApp.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  CKestrinApp kestrin;
  if (!kestrin.InitInstance(QApplication::arguments())) {
    return 1;
  }
  return QApplication::exec();
}
