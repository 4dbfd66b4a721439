/*
 * Drives the program's entry code inside the test process instead of starting the built binary. A
 * command line is parsed into the process-wide startup values, a batch job is handed to
 * RunMainForm, and the test checks the returned exit status and the lines that reached the report
 * sink. Because those startup values are shared, each batch test holds a guard that puts the old
 * ones back. The relaunch test needs no form and puts a fake in place of the privilege service.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

#include "app/entry/ProgramEntry.h"
#include "app/ui/MessageBox.h"
#include "platform/cmdline/TStartupValues.h"
#include "platform/text/Utf.h"

using namespace quarnel;

namespace {

// Batch mode for the whole test, as the entry sets it before the form exists.
class BatchValues {
public:
  // saved_ is copied in the initialiser list, before the body overwrites the shared values.
  // BatchMode is set last because the assignment before it replaces the whole struct.
  explicit BatchValues(std::vector<std::u16string> args) : saved_(platform::StartupValues()) {
    commandLine = platform::TCommandLine(std::move(args));
    platform::StartupValues() = platform::ReadStartupValues(commandLine);
    platform::StartupValues().BatchMode = true;
  }
  ~BatchValues() { platform::StartupValues() = saved_; }
  platform::TCommandLine commandLine;

private:
  platform::TStartupValues saved_;
};

struct TReport {
  QStringList lines;
  // The returned function keeps a pointer to this report, so the report must stay in place for as
  // long as the sink is used.
  std::function<void(const QString&)> Sink() {
    return [this](const QString& line) { lines << line; };
  }
};

// Runs the batch job of values' command line in an off-screen form; its exit status.
int RunBatch(const BatchValues& values, TReport& report) {
  app::TBatchOutcome outcome;
  mainwindow::TMainWindowStart start;
  start.BatchMode = true;
  // The job captures by reference, which holds because RunMainForm is called before this function
  // returns. Job and RunMainForm share one outcome, so failures recorded in the job can be
  // reported afterwards.
  start.BatchJob = [&](mainwindow::TfrmQuarnelMain& form) {
    app::RunBatchJob(form, platform::StartupValues(), values.commandLine, outcome);
  };
  return app::RunMainForm(std::move(start), outcome, report.Sink());
}

// Hands back whatever result the test has set and keeps the arguments of the latest elevated run
// for inspection.
class TFakeRelaunch : public platform::TPrivilege {
public:
  platform::TElevatedRunResult result;
  std::vector<std::string> arguments;
  int OpenOwn(const std::string&) override { return -1; }
  platform::TDeviceOpenResult OpenAuthorised(const std::string&) override { return {}; }
  platform::TElevatedRunResult RunElevated(const std::string&,
                                           const std::vector<std::string>& args) override {
    arguments = args;
    return result;
  }
};

}  // namespace

TEST(BatchJob, FailsClearlyOnWhatCannotBeDone) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::u16string existing = folder.path().toStdU16String();
  struct {
    const char* name;
    std::vector<std::u16string> args;
    int status;
    const char* says;
  } const cases[] = {
      {"no source", {u"--export=x.csv"}, app::kExitBadUsage, "no source"},
      {"missing source",
       {u"--export=x.csv", u"/nonexistent/quarnel"},
       app::kExitFailed,
       "/nonexistent/quarnel"},
      {"a dump of a plain folder", {u"--dumpmftfile=d.mft", existing}, app::kExitFailed, "is no NTFS drive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so the startup values are restored before the next command line is
    // read.
    BatchValues values(c.args);
    TReport report;
    EXPECT_EQ(RunBatch(values, report), c.status);
    ASSERT_EQ(report.lines.size(), 1);
    EXPECT_TRUE(report.lines[0].contains(QString::fromUtf8(c.says))) << report.lines[0].toStdString();
  }
}

TEST(BatchJob, AnExceptionDuringConstructionEndsTheRunWithItsMessage) {
  BatchValues values({u"--export=x.csv", u"/data"});
  app::TMessageBoxRecorder boxes;
  app::SetMessageBoxService(&boxes);
  app::TBatchOutcome outcome;
  mainwindow::TMainWindowStart start;
  start.BatchMode = true;
  start.BatchJob = [&](mainwindow::TfrmQuarnelMain&) {
    // Records a failure and then throws: both messages must reach the report, in that order.
    outcome.Fail(QStringLiteral("first failure"));
    throw std::runtime_error("disk on fire");
  };
  TReport report;
  EXPECT_EQ(app::RunMainForm(std::move(start), outcome, report.Sink()), app::kExitFailed);
  // Cleared before the first ASSERT, which could return early and leave the service pointing at a
  // destroyed recorder.
  app::SetMessageBoxService(nullptr);
  ASSERT_EQ(report.lines.size(), 2);
  EXPECT_EQ(report.lines[0], "first failure");
  EXPECT_TRUE(report.lines[1].contains("disk on fire")) << report.lines[1].toStdString();
  EXPECT_TRUE(boxes.requests.empty());  // never a box waiting for someone who is not there
  EXPECT_EQ(mainwindow::frmQuarnelMain, nullptr);
}

TEST(BatchJob, ASuccessfulJobEndsWithZero) {
  BatchValues values({u"--export=x.csv", u"/data"});
  app::TBatchOutcome outcome;
  mainwindow::TMainWindowStart start;
  start.BatchMode = true;
  // Without this flag the test would also pass if the job were not called at all.
  bool ran = false;
  start.BatchJob = [&](mainwindow::TfrmQuarnelMain& form) {
    ran = true;
    EXPECT_FALSE(form.isVisible());
  };
  TReport report;
  EXPECT_EQ(app::RunMainForm(std::move(start), outcome, report.Sink()), app::kExitOk);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(report.lines.isEmpty());
}

TEST(BatchJob, ARelativeSourceIsExportedByItsFullPath) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QDir().mkpath(folder.filePath(QStringLiteral("src/sub")));
  const QString csv = folder.filePath(QStringLiteral("out.csv"));
  const QString before = QDir::currentPath();
  // The current folder belongs to the whole process, so it is put back before any ASSERT can leave
  // the test. The output path is absolute and does not depend on it.
  QDir::setCurrent(folder.filePath(QStringLiteral("src")));
  BatchValues values({u"--export=" + csv.toStdU16String(), u"."});
  TReport report;
  EXPECT_EQ(RunBatch(values, report), app::kExitOk);
  QDir::setCurrent(before);
  QFile f(csv);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  // The line break and quote pin the path to the start of a row, and the closing quote keeps
  // "src/sub/" from matching as "src/".
  EXPECT_TRUE(text.contains("\r\n\"" + folder.filePath(QStringLiteral("src/")).toUtf8() + "\",")) << text.toStdString();
  EXPECT_TRUE(text.contains("\r\n\"" + folder.filePath(QStringLiteral("src/sub/")).toUtf8() + "\",")) << text.toStdString();
}

TEST(Relaunch, PassesTheElevatedRunsStatusOn) {
  const platform::TCommandLine commandLine({u"--dumpmftfile=/tmp/d.mft", u"/mnt/c"});
  TFakeRelaunch privilege;
  TReport report;
  privilege.result = {platform::TElevationStatus::Granted, 3, {}};
  EXPECT_EQ(app::RunRelaunch(commandLine, privilege, platform::TDriveTable(), report.Sink()), 3);
  EXPECT_TRUE(report.lines.isEmpty());
  ASSERT_FALSE(privilege.arguments.empty());
  // The source comes first although the command line named it after the switch.
  EXPECT_EQ(privilege.arguments[0], "/mnt/c");
  EXPECT_NE(std::find(privilege.arguments.begin(), privilege.arguments.end(), "--runningas"),
            privilege.arguments.end());

  // Zero must come back as a real status, distinct from the empty result that means this run goes
  // on.
  privilege.result = {platform::TElevationStatus::Granted, 0, {}};
  EXPECT_EQ(app::RunRelaunch(commandLine, privilege, platform::TDriveTable(), report.Sink()), 0);

  // Declined: this run carries on, and says why.
  privilege.result = {platform::TElevationStatus::Declined, -1, "dismissed"};
  EXPECT_EQ(app::RunRelaunch(commandLine, privilege, platform::TDriveTable(), report.Sink()), std::nullopt);
  // The report is shared by all three calls, so a count of one also shows that the second granted
  // run added no line.
  ASSERT_EQ(report.lines.size(), 1);
  EXPECT_TRUE(report.lines[0].contains("declined")) << report.lines[0].toStdString();
}
