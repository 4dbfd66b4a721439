// The built program, run as a user would run it on a machine without a display.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct TRun {
  int status = -1;
  bool crashed = false;
  QString out, err;
};

class Smoke : public ::testing::Test {
protected:
  QTemporaryDir home;

  TRun Run(QStringList args, QStringList extraEnvironment = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LC_MESSAGES"})
      env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    for (const QString& pair : extraEnvironment) env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    // Settings beside the test, never beside the program.
    args << QStringLiteral("--configfolder=") + home.path();
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUARNEL_BINARY_DIR "/app/quarnel"), args);
    TRun r;
    if (!p.waitForFinished(60000)) {
      p.kill();
      p.waitForFinished();
      ADD_FAILURE() << "the program did not end";
      return r;
    }
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.status = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
  }
};

}  // namespace

TEST_F(Smoke, BatchRunOnAMissingSourceFailsClearly) {
  const QString csv = home.path() + QStringLiteral("/x.csv");
  const TRun r = Run({QStringLiteral("--export=") + csv, QStringLiteral("/nonexistent")});
  EXPECT_FALSE(r.crashed);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.contains(QStringLiteral("cannot scan \"/nonexistent\""))) << r.err.toStdString();
  EXPECT_FALSE(r.err.contains(QStringLiteral("platform plugin"))) << r.err.toStdString();
  EXPECT_TRUE(r.out.isEmpty());
  EXPECT_FALSE(QFile::exists(csv));
}

TEST_F(Smoke, BatchRunOnAFolderSaysTheScanIsNotThereYet) {
  const TRun r = Run({QStringLiteral("--export=") + home.path() + QStringLiteral("/x.csv"), home.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.contains(QStringLiteral("not supported yet"))) << r.err.toStdString();
}

TEST_F(Smoke, WindowWithoutADisplayShowsABatchCommand) {
  const TRun r = Run({});
  EXPECT_FALSE(r.crashed);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.contains(QStringLiteral("no display"))) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(QStringLiteral("--export="))) << r.err.toStdString();
  EXPECT_FALSE(r.err.contains(QStringLiteral("platform plugin"))) << r.err.toStdString();
}

TEST_F(Smoke, SetLanguageStoresOnlyAnInstalledLanguage) {
  const QString ini = home.path() + QStringLiteral("/Quarnel3.ini");
  TRun r = Run({QStringLiteral("-setlanguage"), QStringLiteral("xx")});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.contains(QStringLiteral("\"xx\""))) << r.err.toStdString();
  EXPECT_FALSE(QFile::exists(ini));

  r = Run({QStringLiteral("-setlanguage"), QStringLiteral("de")});
  EXPECT_EQ(r.status, 0) << r.err.toStdString();
  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().contains("language=de"));
}

// -uninstall takes out our desktop entry and MIME package, and succeeds again when nothing is
// left; an entry that is not ours stays.
TEST_F(Smoke, UninstallRemovesTheIntegration) {
  const QString apps = home.path() + QStringLiteral("/data/applications");
  const QString packages = home.path() + QStringLiteral("/data/mime/packages");
  ASSERT_TRUE(QDir().mkpath(apps) && QDir().mkpath(packages));
  auto write = [](const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  };
  write(apps + QStringLiteral("/quarnel.desktop"),
        "[Desktop Entry]\nType=Application\nName=Quarnel\nExec=q %f\nX-Quarnel-Integration=true\n");
  write(packages + QStringLiteral("/quarnel-mft.xml"), "<mime-info/>\n");
  write(apps + QStringLiteral("/other.desktop"), "[Desktop Entry]\nType=Application\nName=O\nExec=o\n");
  for (int round = 0; round < 2; ++round) {
    const TRun r = Run({QStringLiteral("-uninstall")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("integration is removed"))) << r.out.toStdString();
    EXPECT_FALSE(QFile::exists(apps + QStringLiteral("/quarnel.desktop")));
    EXPECT_FALSE(QFile::exists(packages + QStringLiteral("/quarnel-mft.xml")));
    EXPECT_TRUE(QFile::exists(apps + QStringLiteral("/other.desktop")));
  }
}

TEST_F(Smoke, DebugLogHasTheStartAndEndLines) {
  Run({QStringLiteral("--debug"), QStringLiteral("--export=x.csv"), QStringLiteral("/nonexistent")});
  const QDir logs(home.path() + QStringLiteral("/config/Quarnel3/DebugLogs"));
  const QStringList files = logs.entryList({QStringLiteral("quarnellog*.log")}, QDir::Files);
  ASSERT_EQ(files.size(), 1);
  QFile f(logs.filePath(files[0]));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString log = QString::fromLatin1(f.readAll());
  for (const char* line : {"Quarnel64 4.25 Start", "User name: ", "Switches: \"--debug\"", "Settings file: ",
                           "DefaultLanguageCode=en", "Creating Mutex", "Terminating, status 1"})
    EXPECT_TRUE(log.contains(QString::fromLatin1(line))) << line << "\n" << log.toStdString();
  EXPECT_TRUE(QFile::exists(home.path() + QStringLiteral("/QuarnelMutex")));
}
