#include "app/entry/ProgramEntry.h"

#include <QBuffer>
#include <QImage>
#include <cstdio>
#include <ctime>
#include <memory>

#include "app/entry/TQuarnelApplication.h"
#include "app/privilege/TDesktopPrivilege.h"
#include "app/ui/TQtFileDialogs.h"
#include "commands/shell/TDesktopShell.h"
#include "platform/dialogs/TFileDialogs.h"
#include "app/startup/ProcessEnvironment.h"
#include "mainwindow/Localisation.h"
#include "mainwindow/Theme.h"
#include "platform/DebugLog.h"
#include "platform/privilege/Elevation.h"
#include "platform/process/TNamedLock.h"
#include "platform/settings/SettingsLocation.h"
#include "platform/text/Utf.h"

namespace quarnel::app {

namespace {

using platform::TSwitch;

QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

void Print(std::FILE* stream, const QString& text) {
  std::fputs(text.toUtf8().constData(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

void PrintError(const QString& text) { Print(stderr, text); }

// An empty result keeps a switch that was not given apart from one given with the value 0.
std::optional<int> GivenNumber(const platform::TStartupValues& values, TSwitch id) {
  if (!values[id].Given()) return std::nullopt;
  return values[id].value;
}

// Steps 14 to 19: everything from the named lock on.
int RunWithApplication(int& argc, char** argv, const TEntryPlan& plan, TProcessEnvironment& process) {
  const platform::TStartupValues& values = platform::StartupValues();
  const TEntryEnvironment& environment = process.Environment();

  platform::DebugLog("Creating Mutex");
  platform::TNamedLock mutex;
  std::string why;
  if (!mutex.Acquire(environment.getEnv("XDG_RUNTIME_DIR"), "QuarnelMutex", &why))
    platform::DebugLog("QuarnelMutex not held: " + why);

  // A batch run shows nothing, so a machine without a display server can run it.
  if (values.BatchMode) {
    const std::string platformName = BatchPlatform(environment.getEnv);
    if (!platformName.empty()) qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(platformName));
  }
  TQuarnelApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quarnel"));
  QApplication::setApplicationDisplayName(QStringLiteral("Quarnel"));
  QApplication::setApplicationVersion(QStringLiteral(QUARNEL_VERSION));
  // The desktop's authorisation needs the application object's event loop.
  TDesktopPrivilege desktopPrivilege;
  platform::SetPrivilege(&desktopPrivilege);
  struct TPrivilegeReset {
    ~TPrivilegeReset() { platform::SetPrivilege(nullptr); }
  } privilegeReset;
  TQtFileDialogs fileDialogs;
  platform::SetFileDialogs(&fileDialogs);
  struct TFileDialogsReset {
    ~TFileDialogsReset() { platform::SetFileDialogs(nullptr); }
  } fileDialogsReset;
  commands::TDesktopShell desktopShell;
  platform::SetShell(&desktopShell);
  struct TShellReset {
    ~TShellReset() { platform::SetShell(nullptr); }
  } shellReset;

  QString catalogueError;
  if (!mainwindow::LoadLanguageCatalogue(mainwindow::DefaultLocaleFolder(), ToQString(values.LanguageCode),
                                         &catalogueError))
    platform::DebugLog("Language " + platform::Utf16ToUtf8(values.LanguageCode) + ": " +
                       catalogueError.toStdString());

  // The grey disabled icons come with every style the window applies.
  if (!mainwindow::ApplyStyle(ToQString(plan.styleName))) {
    const QString text = QStringLiteral("Quarnel: the style \"%1\" could not be set; the current one stays.")
                             .arg(ToQString(plan.styleName));
    platform::DebugLog(text.toStdString());
    if (!values.BatchMode) PrintError(text);
  }

  mainwindow::TMainWindowStart start;
  start.BatchMode = values.BatchMode;
  start.StartupTarget = ToQString(platform::ProgramCommandLine().GetPositionalParameter(1));
  start.SortBy = GivenNumber(values, TSwitch::sortby);
  start.SortByFileTypes = GivenNumber(values, TSwitch::sortbyfiletypes);
  start.Filter = values[TSwitch::filter].derived;
  start.FilterExclude = values[TSwitch::filterexclude].derived;
  start.FilterFullPath = values[TSwitch::filterfullpath].On();
  start.ConfigFileName = QString::fromStdString(process.Settings().Path());
  // The window keeps the settings in memory and writes its changes; a batch run stores none.
  if (process.SettingsLoaded()) start.Settings = process.SharedSettings();
  start.Portable = environment.settingsPortable;
  if (!values.BatchMode) start.ExplorerIntegration = RegisterDesktopIntegration;
  TBatchOutcome outcome;
  if (values.BatchMode)
    start.BatchJob = [&outcome](mainwindow::TfrmQuarnelMain& form) {
      RunBatchJob(form, platform::StartupValues(), platform::ProgramCommandLine(), outcome);
    };

  const int status = RunMainForm(std::move(start), outcome, PrintError);
  platform::DebugLog("Terminating, status " + std::to_string(status));
  return status;
}

int RunEntrySteps(int& argc, char** argv) {
  const platform::TCommandLine& commandLine = platform::ProgramCommandLine();
  // 2, 3.
  platform::SetDebugEnabled(commandLine.GetSwitchValue(u"debug") == u"1");
  platform::DebugLog("Quarnel64 " QUARNEL_VERSION " Start");
  platform::DebugLog(u"User name: " + platform::GetCurrentUserName());
  platform::DebugLog(u"Switches:" + commandLine.GetSwitchesForRelaunchText());
  const std::string configFile = platform::GetConfigFileName();
  platform::DebugLog("Settings file: " + configFile);
  TProcessEnvironment process(commandLine, configFile, platform::IsPortable());

  // 4 to 13.
  const TEntryPlan plan = PlanEntry(process.Environment(), LocalNow());
  platform::StartupValues() = plan.values;
  switch (plan.run) {
    case TEntryRun::EndNow:
    case TEntryRun::NoDisplay:
      // These runs end before an application object exists, which is why refusing a window needs
      // no display server.
      Print(plan.exitCode == kExitOk ? stdout : stderr, ToQString(plan.message));
      return plan.exitCode;
    case TEntryRun::Relaunch:
      // An empty status means the elevated run did not happen; control then leaves the switch and
      // the batch job runs in this process.
      if (const auto status =
              RunRelaunch(commandLine, platform::Privilege(), platform::TDriveTable::Current(), PrintError))
        return *status;
      break;
    case TEntryRun::Window:
    case TEntryRun::Batch:
      break;
  }
  if (!plan.notice.empty()) platform::DebugLog(plan.notice);
  return RunWithApplication(argc, argv, plan, process);
}

}  // namespace

bool CheckImageWriting() {
  QImage image(1, 1, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  if (image.save(&buffer, "PNG")) return true;
  PrintError(
      QStringLiteral("Quarnel: this Qt cannot write PNG images, which Quarnel needs for its treemap "
                     "images. Install Qt's image support (the libqt6gui6 package) and start again."));
  return false;
}

double LocalNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // tm_gmtoff is the zone's offset east of UTC in seconds, daylight saving included, so adding it
  // gives local wall-clock seconds.
  const double seconds = double(now.tv_sec + local.tm_gmtoff) + double(now.tv_nsec) / 1e9;
  // 25569 days lie between 1899-12-30 and 1970-01-01. Local midnight at the start of 1970-01-02 is
  // 86400 seconds and gives 25570.0; noon that day gives 25570.5.
  return seconds / 86400.0 + 25569.0;  // days since 1899-12-30
}

std::optional<int> RunRelaunch(const platform::TCommandLine& commandLine, platform::TPrivilege& privilege,
                               const platform::TDriveTable& table,
                               const std::function<void(const QString&)>& report) {
  const platform::TRelaunchOutcome outcome =
      platform::RelaunchElevated(commandLine.GetPositionalParameter(1), true, commandLine, privilege, table);
  // Granted says that the elevated run took place, not that it succeeded: its non-zero status is
  // passed on as well, so the job is not repeated here.
  if (outcome.status == platform::TElevationStatus::Granted) {
    platform::DebugLog("The elevated run ended with status " + std::to_string(outcome.exitCode));
    return outcome.exitCode;
  }
  report(QStringLiteral("Quarnel: ") + ToQString(outcome.notice));
  return std::nullopt;
}

int RunMainForm(mainwindow::TMainWindowStart start, const TBatchOutcome& outcome,
                const std::function<void(const QString&)>& report) {
  // Read before start is moved from; its fields must not be relied on afterwards.
  const bool batch = start.BatchMode;
  std::unique_ptr<mainwindow::TfrmQuarnelMain> form;
  try {
    form = std::make_unique<mainwindow::TfrmQuarnelMain>(std::move(start));
  } catch (...) {
    // Messages the job collected before the exception come out first, ahead of the reason for the
    // failure.
    for (const QString& e : outcome.errors) report(e);
    QString why = QStringLiteral("unknown exception");
    try {
      // Rethrows the exception being handled to learn its type: a std::exception supplies its
      // text, and anything else keeps the default wording.
      throw;
    } catch (const std::exception& e) {
      why = QString::fromUtf8(e.what());
    } catch (...) {
    }
    report(QStringLiteral("Quarnel: the main window could not be made: ") + why);
    return kExitFailed;
  }
  if (batch) {
    for (const QString& e : outcome.errors) report(e);
    return outcome.exitCode;
  }
  form->show();
  return QApplication::exec();
}

int RunEntry(int& argc, char** argv) {
  try {
    return RunEntrySteps(argc, argv);
  } catch (const std::exception& e) {
    PrintError(QStringLiteral("Quarnel: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    PrintError(QStringLiteral("Quarnel: unknown exception"));
  }
  return kExitFailed;
}

}  // namespace quarnel::app
