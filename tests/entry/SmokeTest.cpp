// The built program, run as a user would run it on a machine without a display.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <unistd.h>

#include <set>
#include <string>

#include "engine/TNTFS_FILES.h"
#include "platform/text/Utf.h"
#include "tests/platform/MountedNtfsImage.h"
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace quarnel;

namespace {

// The defaults are what a caller sees when the program had to be killed: status -1 and no output.
struct TRun {
  int status = -1;
  bool crashed = false;
  QString out, err;
};

// Each test gets its own temporary home, which serves as the settings, config, data and runtime
// folder of the program it starts. Tests therefore cannot see each other's files, and the folder
// goes away with the fixture.
class Smoke : public ::testing::Test {
protected:
  QTemporaryDir home;

  // Starts the binary with the given arguments, waits for it to end and returns its status and
  // both output streams. The environment is inherited and then adjusted, so that neither the
  // display nor the language of the machine affects the result.
  TRun Run(QStringList args, QStringList extraEnvironment = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL and LC_MESSAGES take precedence over LANG, so they have to go for the C.UTF-8 set
    // below to count.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LC_MESSAGES"})
      env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    // Splits at the first "=" only: "A=b=c" sets A to "b=c". These pairs come last and so can
    // replace any value set above.
    for (const QString& pair : extraEnvironment) env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    // Settings beside the test, never beside the program.
    args << QStringLiteral("--configfolder=") + home.path();
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUARNEL_BINARY_DIR "/app/quarnel"), args);
    TRun r;
    // Waits up to 60 seconds. After a kill it waits again, so the process has ended before its
    // QProcess object is destroyed.
    if (!p.waitForFinished(60000)) {
      p.kill();
      p.waitForFinished();
      ADD_FAILURE() << "the program did not end";
      return r;
    }
    // The exit code means something only after a normal exit, so tests look at crashed as well as
    // status.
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
  // Qt's own complaint about a missing platform plugin would show that the batch run had tried to
  // reach a display.
  EXPECT_FALSE(r.err.contains(QStringLiteral("platform plugin"))) << r.err.toStdString();
  EXPECT_TRUE(r.out.isEmpty());
  EXPECT_FALSE(QFile::exists(csv));
}

// A small folder to scan: awkward names, a file and a sub-folder.
QString MakeTree(const QString& root) {
  const QString src = root + QStringLiteral("/src");
  QDir().mkpath(src + QStringLiteral("/sub"));
  // Uses EXPECT because the enclosing helper returns a value. The file is closed when the lambda
  // returns, so its bytes are on disk before the program is started.
  const auto write = [](const QString& path, const QByteArray& bytes) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  // This name needs quoting for its comma and doubling for its quotes. The three files hold 5, 1
  // and 2 bytes, so the size column tells their rows apart.
  write(src + QStringLiteral("/a,b \"q\".txt"), "12345");
  write(src + QStringLiteral("/sub/README"), "1");
  // A line break inside a name must survive within a quoted field and not end the row.
  write(src + QStringLiteral("/sub/two\nlines.log"), "12");
  return src;
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  // A file that cannot be opened reads as empty, so a missing output shows up as a failed content
  // check.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(Smoke, BatchRunWritesEveryAskedOutputWhole) {
  const QString src = MakeTree(home.path());
  // Neither of these two folder levels exists yet; the program has to create them.
  const QString out = home.path() + QStringLiteral("/out/deeper");
  const TRun r = Run({QStringLiteral("--export=") + out + QStringLiteral("/tree_%d.TSV"),
                      QStringLiteral("--exportfiletypes=") + out + QStringLiteral("/types.csv"),
                      QStringLiteral("--treemapimagefile=") + out + QStringLiteral("/map_%D_%t.jpg"),
                      QStringLiteral("--treemapimagewidth=320"), QStringLiteral("--treemapimageheight=200"),
                      QStringLiteral("--treemapimagegray=1"), QStringLiteral("--exportsplitfilename=1"), src});
  EXPECT_FALSE(r.crashed);
  EXPECT_EQ(r.status, 0) << r.err.toStdString();
  // Hidden files are listed too, so a leftover temporary file with a leading dot would raise the
  // count. Sorting by name fixes the order used below: map_, tree_, types.
  const QStringList files = QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  ASSERT_EQ(files.size(), 3) << files.join(u' ').toStdString();  // no temporary file is left
  // The image was asked for as .jpg but is written with the ending .png.
  EXPECT_TRUE(files[0].startsWith(QStringLiteral("map_")) && files[0].endsWith(QStringLiteral(".png")));
  // The upper-case ending is kept as given and still selects tab-separated output.
  EXPECT_TRUE(files[1].startsWith(QStringLiteral("tree_")) && files[1].endsWith(QStringLiteral(".TSV")));
  EXPECT_FALSE(files[0].contains(u'%'));
  EXPECT_FALSE(files[1].contains(u'%'));
  EXPECT_EQ(files[2], QStringLiteral("types.csv"));

  const QByteArray tsv = ReadAll(out + u'/' + files[1]);
  // The literal is split after the byte order mark because the F of "File" is a hex digit and
  // would otherwise be taken into the \xBF escape.
  EXPECT_TRUE(tsv.startsWith("\xEF\xBB\xBF" "File Name\tSize\tAllocated\tModified"));
  EXPECT_TRUE(tsv.contains("\tROOT\tFOLDERNAME\tFILENAME\tFILEEXT\tDRIVECAPACITY\t"));
  // The name a,b "q".txt is written as a,b ""q"".txt inside quotes, followed by its size of 5.
  EXPECT_TRUE(tsv.contains("\"" + src.toUtf8() + "/a,b \"\"q\"\".txt\"\t5\t"));
  EXPECT_TRUE(tsv.contains("\"" + src.toUtf8() + "/sub/two\nlines.log\"\t2\t"));
  EXPECT_TRUE(tsv.contains("\"" + src.toUtf8() + "/sub/README\"\t1\t"));  // no "." added on Linux
  EXPECT_TRUE(tsv.endsWith("\r\n"));
  const QByteArray types = ReadAll(out + QStringLiteral("/types.csv"));
  EXPECT_TRUE(types.startsWith("\xEF\xBB\xBF" "Extension,File Type,Percent,Size,Allocated,Files\r\n"));
  EXPECT_TRUE(types.contains("\".log\","));
  QImage map(out + u'/' + files[0]);
  EXPECT_EQ(map.size(), QSize(320, 200));
  EXPECT_TRUE(map.allGray());

  // The export read back as a source and exported again gives the same rows.
  const QString again = home.path() + QStringLiteral("/again.tsv");
  const TRun back = Run({QStringLiteral("--export=") + again, QStringLiteral("--exportsplitfilename=1"),
                         out + u'/' + files[1]});
  EXPECT_EQ(back.status, 0) << back.err.toStdString();
  const QByteArray second = ReadAll(again);
  // Splitting at the carriage return leaves a line feed at the front of each later row, so a match
  // also proves that the row starts on a new line in the second export. Splitting at line feeds
  // would cut the name that contains one.
  for (const QByteArray& row : tsv.split('\r'))
    if (row.contains("a,b") || row.contains("README")) {
      EXPECT_TRUE(second.contains(row)) << row.toStdString();
    }
}

TEST_F(Smoke, BatchRunFailuresNameTheCauseAndLeaveNoFile) {
  const QString src = MakeTree(home.path());
  // A plain file standing where a folder is needed makes creating anything below it fail, even for
  // root, whom permissions would not stop.
  QFile blocker(home.path() + QStringLiteral("/plainfile"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString csvWithShortRow = home.path() + QStringLiteral("/short.csv");
  {
    QFile f(csvWithShortRow);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("File Name,Size,Allocated,Modified,Attributes,Files,Folders\r\n"
            "\"/d/\",0,0,2021/05/01 10:00:00,16,0,0\r\n\"/d/f\",1,2,2021/05/01 10:00:00,32,0,0\r\n\"/d/g\",12");
  }
  // An empty mustNotExist skips the file check. The cut-short row needs this, since its run fails
  // but still writes an output.
  struct Case {
    const char* name;
    QStringList args;
    QString stderrHas;
    QString mustNotExist;
  };
  const QString under = home.path() + QStringLiteral("/plainfile/x.csv");
  const Case cases[] = {
      {"missing source", {QStringLiteral("--export=") + home.path() + QStringLiteral("/m.csv"),
                          home.path() + QStringLiteral("/none")},
       QStringLiteral("cannot scan"), home.path() + QStringLiteral("/m.csv")},
      {"output under a file", {QStringLiteral("--export=") + under, src}, QStringLiteral("Could not create ") + under,
       under},
      {"image under a file", {QStringLiteral("--treemapimagefile=") + home.path() + QStringLiteral("/plainfile/t"), src},
       QStringLiteral("Could not create"), home.path() + QStringLiteral("/plainfile/t.png")},
      {"cut-short row", {QStringLiteral("--export=") + home.path() + QStringLiteral("/s.csv"), csvWithShortRow},
       QStringLiteral("line 4: the row is cut short"), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TRun r = Run(c.args);
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(c.stderrHas)) << r.err.toStdString();
    if (!c.mustNotExist.isEmpty()) {
      EXPECT_FALSE(QFile::exists(c.mustNotExist));
    }
  }
  // The rows that could be read are still written.
  EXPECT_TRUE(ReadAll(home.path() + QStringLiteral("/s.csv")).contains("\"/d/f\",1,2,"));
}

TEST_F(Smoke, BatchRunThatCouldNotReadAFolderFailsButWritesTheRest) {
  // Root can read a folder whatever its permissions are, so the test must be able to give up root.
  // "command" is built into the shell, hence the call through sh.
  if (::geteuid() != 0 || QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"),
        QStringLiteral("command -v setpriv >/dev/null")}) != 0)
    GTEST_SKIP() << "needs root and setpriv to run as another user";
  // Run as nobody, who cannot list the folder that only its owner may read.
  QTemporaryDir dir(QStringLiteral("/tmp/quarnel-unread-XXXXXX"));
  ASSERT_TRUE(dir.isValid());
  const QString src = dir.filePath(QStringLiteral("src"));
  QDir().mkpath(src + QStringLiteral("/open"));
  QDir().mkpath(src + QStringLiteral("/closed"));
  // The temporary QFile creates an empty file and closes it at the end of the statement.
  QFile(src + QStringLiteral("/open/a")).open(QIODevice::WriteOnly);
  // Each hex digit grants read, write and execute to one class of user. The temporary folder
  // starts out private to its owner, and the other user must be able to enter it and write the
  // export there.
  QFile::setPermissions(dir.path(), QFile::Permissions(0x7777));
  // Owned by root with no rights for anyone else, so this is the one folder the scan cannot list.
  QFile::setPermissions(src + QStringLiteral("/closed"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString csv = dir.filePath(QStringLiteral("u.csv"));
  QProcess p;
  // Starts empty rather than from the system environment, so the child is given just the two
  // variables below.
  QProcessEnvironment env;
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
  env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
  p.setProcessEnvironment(env);
  // setpriv switches to user and group 65534, drops the extra groups and then runs the program in
  // its own place, so the exit code read below is the program's.
  p.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                      QStringLiteral("--clear-groups"), QStringLiteral(QUARNEL_BINARY_DIR "/app/quarnel"),
                                      QStringLiteral("--export=") + csv, QStringLiteral("--configfolder=") + dir.path(),
                                      src});
  ASSERT_TRUE(p.waitForFinished(60000));
  // The run counts as failed although the export was written, so a caller can tell that the result
  // is incomplete.
  EXPECT_EQ(p.exitCode(), 1);
  const QString err = QString::fromUtf8(p.readAllStandardError());
  EXPECT_TRUE(err.contains(QStringLiteral("1 folder could not be read"))) << err.toStdString();
  EXPECT_TRUE(ReadAll(csv).contains("/open/a\","));
}

TEST_F(Smoke, BatchRunOnAFullDiskFails) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  const QString tiny = home.path() + QStringLiteral("/tiny");
  QDir().mkpath(tiny);
  if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                   QStringLiteral("size=16k"), QStringLiteral("tmpfs"), tiny}) != 0)
    GTEST_SKIP() << "no tmpfs";
  // Unmounts on every way out of the test. As a local it is destroyed before the fixture's home,
  // so the mount is gone when the temporary folder is deleted.
  struct TUnmount {
    QString at;
    ~TUnmount() { QProcess::execute(QStringLiteral("umount"), {at}); }
  } unmount{tiny};
  // The source tree is made outside the small mount, which leaves the image as the only thing to
  // fill its 16 KiB.
  const TRun r = Run({QStringLiteral("--treemapimagefile=") + tiny + QStringLiteral("/t.png"),
                      QStringLiteral("--treemapimagewidth=2000"), QStringLiteral("--treemapimageheight=2000"),
                      MakeTree(home.path())});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.contains(QStringLiteral("No space left on device"))) << r.err.toStdString();
  // The partly written image must be removed too, under its final name or a hidden temporary one.
  EXPECT_TRUE(QDir(tiny).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Name, size and allocation of every record below the root, "/"-separated.
std::multiset<std::string> RecordsOf(const engine::TSourceDescriptor& d) {
  engine::TNTFS_FILES r(d);
  r.ProcessMFTRecords(u"", u"", false, false, true);
  // A multiset keeps equal entries, so a record that turns up twice on one side and once on the
  // other still makes a difference.
  std::multiset<std::string> out;
  for (engine::PMFT_RECORD p : r.FFileList) {
    // The list can hold empty slots, and records without a parent, such as the root, have no path
    // to build.
    if (!p || !p->ParentMFTRec) continue;
    std::string path;
    // Climbs to the root and puts each name in front: README in sub becomes "/README" and then
    // "/sub/README". The loop stops at the record without a parent, so the root's own name stays
    // out of the path.
    for (const engine::TMFT_RECORD* q = p; q->ParentMFTRec; q = q->ParentMFTRec)
      path = "/" + platform::Utf16ToUtf8(q->Name()) + path;
    out.insert(path + " " + std::to_string(p->FileSize) + " " + std::to_string(p->AllocSize));
  }
  return out;
}

TEST_F(Smoke, BatchDumpOfAMountedNtfsVolumeReadsBackAsTheVolume) {
  const quarnel::test::MountedNtfsImage ntfs(home.path().toStdString());
  if (!ntfs.Ready()) GTEST_SKIP() << "needs root, mkntfs, ntfs-3g and losetup";
  const QString image = QString::fromStdString(ntfs.Image), mnt = QString::fromStdString(ntfs.MountPoint);

  // With an export asked as well, only the dump runs.
  const QString csv = home.path() + QStringLiteral("/never.csv");
  // The dump name has a placeholder and no ending; the checks below expect one file starting with
  // "d_" and ending in ".mft".
  const TRun r = Run({QStringLiteral("--dumpmftfile=") + home.path() + QStringLiteral("/d_%d"),
                      QStringLiteral("--export=") + csv, mnt});
  EXPECT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_FALSE(QFile::exists(csv));
  const QStringList dumps = QDir(home.path()).entryList({QStringLiteral("d_*")}, QDir::Files | QDir::Hidden);
  ASSERT_EQ(dumps.size(), 1);
  EXPECT_TRUE(dumps[0].endsWith(QStringLiteral(".mft")));
  engine::TSourceDescriptor volume, dump;
  // The expected records are read straight from the image, while the program was given the mount
  // point, so the comparison covers the way from the mount to its volume as well.
  volume.Kind = engine::TSourceKind::Volume;
  volume.Path = image.toStdString();
  dump.Kind = engine::TSourceKind::Dump;
  dump.Path = (home.path() + u'/' + dumps[0]).toStdString();
  const auto expected = RecordsOf(volume);
  // Two empty sets would be equal, so this makes sure that the volume was really read.
  EXPECT_GT(expected.size(), 10u);
  EXPECT_EQ(RecordsOf(dump), expected);

  // A folder that is no NTFS drive writes nothing.
  const TRun plain = Run({QStringLiteral("--dumpmftfile=") + home.path() + QStringLiteral("/p.mft"), home.path()});
  EXPECT_EQ(plain.status, 1);
  EXPECT_TRUE(plain.err.contains(QStringLiteral("is no NTFS drive"))) << plain.err.toStdString();
  EXPECT_FALSE(QFile::exists(home.path() + QStringLiteral("/p.mft")));
}

TEST_F(Smoke, WindowWithoutADisplayShowsABatchCommand) {
  // With no arguments the program would open its window, but Run has removed the display
  // variables.
  const TRun r = Run({});
  EXPECT_FALSE(r.crashed);
  // Status 2 sets this apart from a batch run that started and failed, which ends with 1.
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.contains(QStringLiteral("no display"))) << r.err.toStdString();
  // The message has to show the user a command that works without a display.
  EXPECT_TRUE(r.err.contains(QStringLiteral("--export="))) << r.err.toStdString();
  EXPECT_FALSE(r.err.contains(QStringLiteral("platform plugin"))) << r.err.toStdString();
}

TEST_F(Smoke, SetLanguageStoresOnlyAnInstalledLanguage) {
  // The settings file lies directly in home because Run passes that folder as --configfolder.
  const QString ini = home.path() + QStringLiteral("/Quarnel3.ini");
  TRun r = Run({QStringLiteral("-setlanguage"), QStringLiteral("xx")});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.contains(QStringLiteral("\"xx\""))) << r.err.toStdString();
  // A refused language must not even create the settings file.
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
  // ASSERT needs a function that returns nothing, which this lambda is; a failure leaves only the
  // lambda, not the test.
  auto write = [](const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  };
  // Run points XDG_DATA_HOME at home/data, so this is where the program looks for its entry. It
  // carries the X-Quarnel-Integration line, which other.desktop lacks.
  write(apps + QStringLiteral("/quarnel.desktop"),
        "[Desktop Entry]\nType=Application\nName=Quarnel\nExec=q %f\nX-Quarnel-Integration=true\n");
  write(packages + QStringLiteral("/quarnel-mft.xml"), "<mime-info/>\n");
  write(apps + QStringLiteral("/other.desktop"), "[Desktop Entry]\nType=Application\nName=O\nExec=o\n");
  // The first round removes the files. The second finds none of them and must give the same status
  // and message.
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
  // The returned run is not needed: the missing source makes the program end with status 1, and
  // the log is checked for exactly that in its last marker.
  Run({QStringLiteral("--debug"), QStringLiteral("--export=x.csv"), QStringLiteral("/nonexistent")});
  // The log goes below XDG_CONFIG_HOME, not into the folder given by --configfolder.
  const QDir logs(home.path() + QStringLiteral("/config/Quarnel3/DebugLogs"));
  const QStringList files = logs.entryList({QStringLiteral("quarnellog*.log")}, QDir::Files);
  ASSERT_EQ(files.size(), 1);
  QFile f(logs.filePath(files[0]));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Latin-1 maps every byte to one character, so the plain ASCII markers are found whatever else
  // the log contains.
  const QString log = QString::fromLatin1(f.readAll());
  for (const char* line : {"Quarnel64 4.25 Start", "User name: ", "Switches: \"--debug\"", "Settings file: ",
                           "DefaultLanguageCode=en", "Creating Mutex", "Terminating, status 1"})
    EXPECT_TRUE(log.contains(QString::fromLatin1(line))) << line << "\n" << log.toStdString();
  // The mutex file lies in XDG_RUNTIME_DIR, which Run sets to home, and is still there after the
  // program has ended.
  EXPECT_TRUE(QFile::exists(home.path() + QStringLiteral("/QuarnelMutex")));
}
