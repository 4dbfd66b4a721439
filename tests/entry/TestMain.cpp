// The entry tests make the main form, so they need one QApplication; offscreen unless told
// otherwise. The program's own runs are started as child processes.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Quarnel"));
  return RUN_ALL_TESTS();
}
