#include <gtest/gtest.h>

#include <QApplication>

#include "TempSettings.h"

// GUI suites run without a display: Qt's offscreen platform unless the caller chose another.
// Whatever a test forgets, no settings of the user's own are read or written: the whole
// process has settings folders of its own, and so has Qt (XDG_CONFIG_HOME).
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
#ifdef KESTRIN_TEST_SCALE_FACTOR
  // A suite about a scaled screen draws at its scale, however it is started.
  qputenv("QT_SCALE_FACTOR", KESTRIN_TEST_SCALE_FACTOR);
#endif
  // Wine hands a Windows program none of the host's QT_ variables: the folder of the faces the
  // suites measure text in comes under a name of ours there.
  if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR") &&
      !qEnvironmentVariableIsEmpty("KESTRIN_QPA_FONTDIR")) {
    qputenv("QT_QPA_FONTDIR", qgetenv("KESTRIN_QPA_FONTDIR"));
  }
  TempSettings processSettings;
  qputenv("XDG_CONFIG_HOME", (processSettings.Path() + "/xdg").toLocal8Bit());
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
