/*
 * Runs the shell commands against fakes and recorders, so questions, errors and program starts can
 * be checked without opening a dialog or starting a process. TRecorders installs the message box
 * and launcher recorders for the length of a test. TShellContext carries the shell that does the
 * deleting: TFakeShell where only the calls matter, TDesktopShell where files on disk must change.
 * Paths are byte strings on the shell side and QString on the command side; Q crosses between them
 * and keeps bytes that are not UTF-8.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QClipboard>
#include <QDBusContext>
#include <QGuiApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/PrivateBus.h"
#include "app/ui/MessageBox.h"
#include "commands/shell/ShellOperations.h"
#include "commands/shell/TDesktopShell.h"
#include "commands/shell/TProgramLauncher.h"
#include "platform/TempDir.h"
#include "platform/text/Utf.h"

using namespace quarnel::commands;
using quarnel::platform::TFakeShell;
namespace fs = std::filesystem;

// Answers the file manager's D-Bus calls and keeps what it was sent. Q_CLASSINFO fixes the
// interface name; without it Qt would derive one from the class name and calls to FileManager1
// would not reach the slots.
class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
  // Each call replaces its list. The slots run on the bus's service thread, so a test reads these
  // only after the call that fills them has returned.
  QStringList shown, properties;

public slots:
  // The second string is ignored but must stay in the signature, because D-Bus matches a call by
  // its argument types as well as its name.
  void ShowItems(const QStringList& uris, const QString&) { shown = uris; }
  void ShowItemProperties(const QStringList& uris, const QString&) { properties = uris; }
};

namespace {

void WriteFile(const std::string& path, const std::string& text = "data") { std::ofstream(path) << text; }

// lstat looks at the link itself, so a symlink counts as existing even when its target is gone.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// QString::fromUtf8 would turn a bad byte into a replacement character. This conversion keeps it,
// so a name such as "b c\xff" still finds its file after the way back.
QString Q(const std::string& bytes) {
  return QString::fromStdU16String(quarnel::platform::Utf8ToUtf16(bytes));
}

// An environment variable set for one test and put back after it.
struct TEnv {
  std::string name;
  // Empty when the variable was not set at all, which differs from set to an empty string; the
  // destructor needs that to choose between setenv and unsetenv.
  std::optional<std::string> old;
  TEnv(const char* n, const std::string& value) : name(n) {
    // The old value is copied before setenv runs, since the pointer from getenv may not survive
    // the change.
    if (const char* v = std::getenv(n)) old = v;
    setenv(n, value.c_str(), 1);
  }
  ~TEnv() {
    if (old)
      setenv(name.c_str(), old->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

// The services hold plain pointers to these members, so a TRecorders must stay in scope for as
// long as the test calls code that asks questions or starts programs.
struct TRecorders {
  quarnel::app::TMessageBoxRecorder boxes;
  TRecordingLauncher launcher;
  TRecorders() {
    quarnel::app::SetMessageBoxService(&boxes);
    SetProgramLauncher(&launcher);
  }
  // The destructor body runs before the members are destroyed, so neither service is left pointing
  // at a dead recorder.
  ~TRecorders() {
    quarnel::app::SetMessageBoxService(nullptr);
    SetProgramLauncher(nullptr);
  }
};

FakeFileManager* ServeFileManager(TPrivateBus& bus) {
  auto* fm = new FakeFileManager;
  // The object moves before it is registered, so its slots run on the service thread from the
  // first call on. It has no parent, which moveToThread requires, and the caller deletes it.
  fm->moveToThread(&bus.ServiceThread());
  bus.Server().registerService(QStringLiteral("org.freedesktop.FileManager1"));
  bus.Server().registerObject(QStringLiteral("/org/freedesktop/FileManager1"), fm,
                              QDBusConnection::ExportAllSlots);
  return fm;
}

}  // namespace

TEST(ShellPathsForTheDesktop, FileUrisKeepEveryByte) {
  // Escaping works on bytes, not characters: "é" is the two bytes C3 A9 and becomes %C3%A9, and FF
  // becomes %FF. "#" and "?" would otherwise start a fragment or a query, and "%" must become %25
  // to decode back to itself.
  const struct {
    std::string path;
    const char* uri;
  } cases[] = {
      {"/home/ann/a.txt", "file:///home/ann/a.txt"},
      {"/home/ann/my file#1?.txt", "file:///home/ann/my%20file%231%3F.txt"},
      {"/data/100%", "file:///data/100%25"},
      {"/data/bad\xff\xfe", "file:///data/bad%FF%FE"},
      {"/data/\xc3\xa9t\xc3\xa9", "file:///data/%C3%A9t%C3%A9"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileUri(c.path).toStdString(), c.uri) << c.path;

  // What the desktop gets to open: the path while Qt can name it, else its URI; never a
  // relative path, which xdg-open could take for an option.
  EXPECT_EQ(DefaultApplicationArgument("/data/\xc3\xa9t\xc3\xa9"),
            QString::fromUtf8("/data/\xc3\xa9t\xc3\xa9"));
  EXPECT_EQ(DefaultApplicationArgument("/data/bad\xff"), QStringLiteral("file:///data/bad%FF"));
  // Neither path starts with a slash, so there is no argument at all, which a caller can tell
  // apart from an empty one.
  EXPECT_EQ(DefaultApplicationArgument("-x"), std::nullopt);
  EXPECT_EQ(DefaultApplicationArgument(""), std::nullopt);
}

TEST(ShellOperations, ClipboardBlocksOfCopyAndCut) {
  quarnel::test::TempDir t("quarnel-clip");
  WriteFile(t / "a.txt");
  WriteFile(t / "b c\xff");
  // The expected text is built from the temporary folder's own URI, so the checks hold wherever
  // that folder lies.
  const std::string base = FileUri(t.path.string()).toStdString();
  const QStringList paths = {Q(t / "a.txt"), Q(t / "missing"), Q(t / "b c\xff")};

  const TShellItems items = ItemsFromPaths(paths);
  ASSERT_EQ(items.size(), 2u);  // the missing path is left out
  EXPECT_EQ(items[1].path, t / "b c\xff");

  const auto cut = MakeFileClipboardData(items, true);
  ASSERT_TRUE(cut);
  // In a URI list every entry ends in CRLF, the last one included. The GNOME form below differs:
  // the verb comes first, lines are split by a bare newline and nothing follows the last URI.
  EXPECT_EQ(cut->data(QStringLiteral("text/uri-list")).toStdString(),
            base + "/a.txt\r\n" + base + "/b%20c%FF\r\n");
  EXPECT_EQ(cut->data(QStringLiteral("x-special/gnome-copied-files")).toStdString(),
            "cut\n" + base + "/a.txt\n" + base + "/b%20c%FF");
  EXPECT_EQ(cut->data(QStringLiteral("application/x-kde-cutselection")), QByteArray("1"));

  const auto copy = MakeFileClipboardData(items, false);
  EXPECT_TRUE(copy->data(QStringLiteral("x-special/gnome-copied-files")).startsWith("copy\n"));
  // The KDE format is present only for a cut; its absence is what marks a copy.
  EXPECT_FALSE(copy->hasFormat(QStringLiteral("application/x-kde-cutselection")));
  EXPECT_EQ(MakeFileClipboardData({}, true), nullptr);

  PutFilesOnClipboard({Q(t / "a.txt")}, false);
  const QMimeData* onClipboard = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(onClipboard);
  EXPECT_EQ(onClipboard->data(QStringLiteral("text/uri-list")).toStdString(), base + "/a.txt\r\n");
  // Nothing that exists: the clipboard keeps what it held.
  PutFilesOnClipboard({Q(t / "missing")}, true);
  // The data is fetched again because the clipboard owns it, and an earlier pointer may be stale
  // once the clipboard changes.
  EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/uri-list")).toStdString(),
            base + "/a.txt\r\n");
}

TEST(ShellOperations, DeleteAsksFirstAndReportsWhatFailed) {
  quarnel::test::TempDir t("quarnel-del");
  WriteFile(t / "a");
  WriteFile(t / "b");
  // "gone" is never created. It sits between two real files to show that skipping it does not end
  // the work.
  const QStringList paths = {Q(t / "a"), Q(t / "gone"), Q(t / "b")};
  TRecorders rec;
  TFakeShell fake;
  TShellContext context;
  context.shell = &fake;

  // recycle picks the Trash or Delete call, and answers holds what the recorder replies to the
  // question. In the expected calls "/" binds before "+", so "Trash " + t / "a" is the verb
  // followed by the full path.
  const struct {
    bool recycle, confirm;
    std::vector<int> answers;
    bool asked;
    std::vector<std::string> calls;
  } cases[] = {
      {true, true, {quarnel::app::mrYes}, true, {"Trash " + t / "a", "Trash " + t / "b"}},
      {false, true, {quarnel::app::mrYes}, true, {"Delete " + t / "a", "Delete " + t / "b"}},
      {true, true, {quarnel::app::mrNo}, true, {}},
      {false, false, {}, false, {"Delete " + t / "a", "Delete " + t / "b"}},
  };
  for (const auto& c : cases) {
    fake.calls.clear();
    rec.boxes.requests.clear();
    rec.boxes.answers = c.answers;
    const TDeleteSummary s = DeleteFiles(paths, c.recycle, c.confirm, false, context);
    EXPECT_EQ(fake.calls, c.calls) << c.recycle << c.confirm;
    EXPECT_EQ(s.asked, c.asked);
    // The fake shell succeeds unless told otherwise, so two calls mean two deleted, and an answer
    // of No means none.
    EXPECT_EQ(s.deleted, static_cast<int>(c.calls.size()));
    ASSERT_EQ(rec.boxes.requests.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      const QString& question = rec.boxes.requests[0].message;
      EXPECT_TRUE(question.contains(Q(t / "a")) && question.contains(Q(t / "b")));
      EXPECT_FALSE(question.contains(QStringLiteral("gone")));
      // Both sides are booleans: the word must appear for a permanent delete and must be absent
      // for the Trash.
      EXPECT_EQ(question.contains(QStringLiteral("permanently")), !c.recycle);
      EXPECT_TRUE(question.contains(QStringLiteral("these items")));
    }
  }

  // One item is asked about in the singular.
  for (const bool recycle : {true, false}) {
    // Two paths are passed, but the missing one is dropped before the question is worded, so one
    // item remains and the singular is used.
    rec.boxes.requests.clear();
    rec.boxes.answers = {quarnel::app::mrNo};
    DeleteFiles({Q(t / "a"), Q(t / "gone")}, recycle, true, false, context);
    ASSERT_EQ(rec.boxes.requests.size(), 1u);
    EXPECT_TRUE(
        rec.boxes.requests[0].message.startsWith(recycle ? QStringLiteral("Move this item to the Trash?")
                                                         : QStringLiteral("Delete this item permanently?")));
  }

  // Every failure is listed in one box after the work.
  fake.calls.clear();
  rec.boxes.requests.clear();
  // This answer holds for every later call. With confirm off, the only box that can appear is the
  // error report, and it names the reason twice: for a and for b, not for the missing path.
  fake.answer = {false, "no space for the Trash"};
  EXPECT_EQ(DeleteFilesLegacy(paths, true, false, false, context), 1);
  ASSERT_EQ(rec.boxes.requests.size(), 1u);
  EXPECT_EQ(rec.boxes.requests[0].icon, quarnel::app::TMessageIcon::Error);
  EXPECT_EQ(rec.boxes.requests[0].message.count(QStringLiteral("no space for the Trash")), 2);

  // No path that exists: nothing is asked and nothing is called.
  fake.calls.clear();
  rec.boxes.requests.clear();
  EXPECT_EQ(DeleteFiles({Q(t / "gone"), QStringLiteral("relative")}, true, true, false, context).deleted, 0);
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_TRUE(rec.boxes.requests.empty());
}

TEST(ShellOperations, PermanentDeleteOfAFolderAndItsContentsSparesProtectedRoots) {
  quarnel::test::TempDir t("quarnel-del");
  fs::create_directories(t / "source/dir/sub");
  WriteFile(t / "source/dir/sub/x");
  WriteFile(t / "source/dir/y");
  TRecorders rec;
  TDesktopShell desktop;
  TShellContext context;
  context.shell = &desktop;
  // Only the root itself is refused. What lies inside it may still be deleted, as source/dir is.
  context.protectedRoots = {t / "source"};

  // The folder goes first; its file, also selected, is already gone with it.
  const TDeleteSummary s = DeleteFiles({Q(t / "source/dir"), Q(t / "source/dir/y"), Q(t / "source")}, false,
                                       false, false, context);
  // Both source/dir and source/dir/y count as deleted, since a selected file that vanished with
  // its folder is no failure. The protected root is the one that failed.
  EXPECT_EQ(s.deleted, 2);
  EXPECT_EQ(s.failed, 1);
  EXPECT_FALSE(Exists(t / "source/dir"));
  EXPECT_TRUE(Exists(t / "source"));
  ASSERT_EQ(rec.boxes.requests.size(), 1u);
  EXPECT_TRUE(rec.boxes.requests[0].message.contains(Q(t / "source")));
}

TEST(ShellOperations, AStopAskedForEndsTheDeleteQuietly) {
  quarnel::test::TempDir t("quarnel-del");
  fs::create_directory(t / "big");
  // The path is joined first and the number appended after, giving big/f0 to big/f199.
  for (int i = 0; i < 200; ++i) WriteFile(t / "big/f" + std::to_string(i));
  WriteFile(t / "second");
  TRecorders rec;
  TDesktopShell desktop;
  TShellContext context;
  context.shell = &desktop;
  std::vector<uint64_t> seen;
  // Returning false asks for the stop. One entry in seen shows that the callback is not called
  // again after that.
  context.progress = [&](uint64_t done) {
    seen.push_back(done);
    return false;
  };
  const QStringList paths = {Q(t / "big"), Q(t / "second")};
  const TDeleteSummary s = DeleteFiles(paths, false, false, false, context);
  EXPECT_TRUE(s.cancelled);
  EXPECT_EQ(s.deleted, 0);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_TRUE(Exists(t / "big"));
  EXPECT_TRUE(Exists(t / "second"));
  EXPECT_TRUE(rec.boxes.requests.empty());
  // The legacy form has only a number to return, so a stop gives 1 just as a failure does, though
  // no box is shown.
  EXPECT_EQ(DeleteFilesLegacy(paths, false, false, false, context), 1);

  // The Trash is asked item by item: a stop after the first leaves the second alone.
  TFakeShell fake;
  context.shell = &fake;
  EXPECT_TRUE(DeleteFiles(paths, true, false, false, context).cancelled);
  EXPECT_EQ(fake.calls, std::vector<std::string>{"Trash " + t / "big"});
}

TEST(DesktopShell, TrashGoesToTheUsersTrashAndKeepsWhatLinksPointAt) {
  quarnel::test::TempDir t("quarnel-trash");
  fs::create_directories(t / "home/work/dir");
  fs::create_directories(t / "data");
  fs::create_directories(t / "outside");
  WriteFile(t / "home/work/a.txt", "a");
  WriteFile(t / "home/work/dir/inner");
  WriteFile(t / "outside/keep");
  fs::create_directory_symlink(t / "outside", t / "home/work/link");
  WriteFile(t / "home/work/bad\xff");
  // Both variables point into the temporary folder before the shell is created, so the user's real
  // Trash is never touched.
  const TEnv home("HOME", t / "home"), data("XDG_DATA_HOME", t / "data");
  TDesktopShell desktop;

  for (const char* name : {"a.txt", "dir", "link"}) {
    const auto r = desktop.MoveToTrash(t / "home/work/" + name);
    EXPECT_TRUE(r.ok) << name << ": " << r.error;
    EXPECT_FALSE(Exists(t / "home/work/" + name)) << name;
    EXPECT_TRUE(Exists(t / "data/Trash/files/" + name)) << name;
    EXPECT_TRUE(Exists(t / "data/Trash/info/" + name + ".trashinfo")) << name;
  }
  // The link itself was moved, not followed: it is still a link in the Trash, and the folder it
  // points at keeps its file.
  EXPECT_TRUE(fs::is_symlink(t / "data/Trash/files/link"));
  EXPECT_TRUE(Exists(t / "outside/keep"));
  EXPECT_TRUE(Exists(t / "data/Trash/files/dir/inner"));

  // A name that is not valid UTF-8 goes under its own bytes, and its info file says so.
  const auto bad = desktop.MoveToTrash(t / "home/work/bad\xff");
  EXPECT_TRUE(bad.ok) << bad.error;
  EXPECT_FALSE(Exists(t / "home/work/bad\xff"));
  EXPECT_TRUE(Exists(t / "data/Trash/files/bad\xff"));
  EXPECT_FALSE(desktop.MoveToTrash("home/work/a.txt").ok);
  EXPECT_FALSE(desktop.MoveToTrash(t / "home/work/missing").ok);
}

TEST(DesktopShell, ProgramsStartWithArgumentListsOnly) {
  TRecorders rec;
  const std::string odd = "/data/bad\xff";
  // In these rows a path without parameters goes to xdg-open, and a path with parameters is
  // started itself. Each argument stays one list entry, so "$(reboot)" or "; rm" is plain text. A
  // folder that is not UTF-8 leaves the working directory empty, and the "runas" verb and paths
  // without a leading slash start nothing.
  const struct {
    QString file;
    QStringList parameters;
    QString directory, verb;
    bool started;
    QString program;
    QStringList arguments;
    QString workingDirectory;
  } cases[] = {
      {QStringLiteral("/data/a b.txt"),
       {},
       QStringLiteral("/data"),
       QStringLiteral("open"),
       true,
       QStringLiteral("xdg-open"),
       {QStringLiteral("/data/a b.txt")},
       QStringLiteral("/data")},
      {QStringLiteral("/data/$(reboot);.txt"),
       {},
       {},
       {},
       true,
       QStringLiteral("xdg-open"),
       {QStringLiteral("/data/$(reboot);.txt")},
       {}},
      {Q(odd + "/f"),
       {},
       Q(odd),
       QStringLiteral("open"),
       true,
       QStringLiteral("xdg-open"),
       {QStringLiteral("file:///data/bad%FF/f")},
       {}},
      {QStringLiteral("/usr/bin/quarnel"),
       {QStringLiteral("/data/x; rm -rf ~"), QStringLiteral("--flag")},
       QStringLiteral("/data"),
       QStringLiteral("open"),
       true,
       QStringLiteral("/usr/bin/quarnel"),
       {QStringLiteral("/data/x; rm -rf ~"), QStringLiteral("--flag")},
       QStringLiteral("/data")},
      {QStringLiteral("/data/a.txt"), {}, {}, QStringLiteral("runas"), false, {}, {}, {}},
      {QStringLiteral("-e"), {}, {}, QStringLiteral("open"), false, {}, {}, {}},
      {QStringLiteral("a.txt"), {}, {}, QStringLiteral("open"), false, {}, {}, {}},
  };
  for (const auto& c : cases) {
    rec.launcher.starts.clear();
    EXPECT_EQ(ShellExecuteUnelevated(c.file, c.parameters, c.directory, c.verb), c.started)
        << c.file.toStdString();
    ASSERT_EQ(rec.launcher.starts.size(), c.started ? 1u : 0u) << c.file.toStdString();
    // A refused row has no recorded start, so its empty expected fields are not compared.
    if (!c.started) continue;
    EXPECT_EQ(rec.launcher.starts[0].program, c.program);
    EXPECT_EQ(rec.launcher.starts[0].arguments, c.arguments);
    EXPECT_EQ(rec.launcher.starts[0].workingDirectory, c.workingDirectory);
  }

  TDesktopShell desktop;
  rec.launcher.starts.clear();
  EXPECT_TRUE(desktop.Open("/data/a.txt").ok);
  EXPECT_FALSE(desktop.Open("relative").ok);
  {
    // The value is split at the space into program and argument. The inner block puts TERMINAL
    // back before the next call.
    const TEnv terminal("TERMINAL", "kitty --single-instance");
    EXPECT_TRUE(desktop.OpenTerminal("/data").ok);
  }
  // The terminal gets its folder as the working directory, so one that is not UTF-8 is refused
  // here, while a document with such a name can still go as a URI.
  EXPECT_FALSE(desktop.OpenTerminal(odd).ok);
  ASSERT_EQ(rec.launcher.starts.size(), 2u);
  EXPECT_EQ(rec.launcher.starts[0].arguments, QStringList{QStringLiteral("/data/a.txt")});
  EXPECT_EQ(rec.launcher.starts[1].program, QStringLiteral("kitty"));
  EXPECT_EQ(rec.launcher.starts[1].arguments, QStringList{QStringLiteral("--single-instance")});
  EXPECT_EQ(rec.launcher.starts[1].workingDirectory, QStringLiteral("/data"));

  rec.launcher.answer = false;
  EXPECT_FALSE(desktop.Open("/data/a.txt").ok);
}

TEST(DesktopShell, FileManagerShowsItemsElseTheFolderOpens) {
  // Declared first so that it is destroyed last, after the shell that uses its client connection.
  TPrivateBus bus;
  if (!bus.Ok()) GTEST_SKIP() << "no dbus-daemon";
  quarnel::test::TempDir t("quarnel-show");
  WriteFile(t / "a b");
  TRecorders rec;
  TDesktopShell desktop(bus.Client());

  // No file manager on the bus: the folder opens instead, and properties are left to the caller.
  EXPECT_FALSE(OpenFolderAndSelectItem(Q(t / "a b"), bus.Client()));
  EXPECT_TRUE(desktop.ShowInFolder({t / "a b"}).ok);
  ASSERT_EQ(rec.launcher.starts.size(), 1u);
  EXPECT_EQ(rec.launcher.starts[0].arguments, QStringList{Q(t.path.string())});
  // Showing a folder can fall back to xdg-open, but properties have no such substitute, so the
  // call fails.
  EXPECT_FALSE(desktop.ShowProperties({t / "a b"}).ok);

  // The file manager appears while the same shell object is in use, so its earlier absence must
  // not be remembered.
  FakeFileManager* fm = ServeFileManager(bus);
  rec.launcher.starts.clear();
  EXPECT_TRUE(OpenFolderAndSelectItem(Q(t / "a b"), bus.Client()));
  EXPECT_EQ(fm->shown, QStringList{FileUri(t / "a b")});
  EXPECT_FALSE(OpenFolderAndSelectItem(Q(t / "missing"), bus.Client()));
  // The test never creates /x, yet it is passed on: ShowInFolder does not filter its paths the way
  // OpenFolderAndSelectItem refuses a missing one.
  EXPECT_TRUE(desktop.ShowInFolder({t / "a b", "/x"}).ok);
  EXPECT_EQ(fm->shown, (QStringList{FileUri(t / "a b"), QStringLiteral("file:///x")}));
  EXPECT_TRUE(desktop.ShowProperties({"/x"}).ok);
  EXPECT_EQ(fm->properties, QStringList{QStringLiteral("file:///x")});
  EXPECT_TRUE(rec.launcher.starts.empty());
  delete fm;
}

#include "ShellOperationsTest.moc"
