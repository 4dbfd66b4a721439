/*
 * Starts programs through a detached QProcess and holds the process-wide pointer that decides
 * which launcher ProgramLauncher() hands out.
 */
#include "commands/shell/TProgramLauncher.h"

#include <QProcess>

namespace quarnel::commands {

namespace {
TProcessLauncher gProcessLauncher;
TProgramLauncher* gLauncher = nullptr;
}  // namespace

bool TProcessLauncher::StartDetached(const QString& program, const QStringList& arguments,
                                     const QString& workingDirectory) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  if (!workingDirectory.isEmpty()) process.setWorkingDirectory(workingDirectory);
  // The child must not keep this program's standard streams (a batch run's pipes).
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  return process.startDetached();
}

// The pointer is looked up on each call, so a launcher set later takes effect at once; it must
// stay alive until another one or nullptr is set.
TProgramLauncher& ProgramLauncher() { return gLauncher ? *gLauncher : gProcessLauncher; }
void SetProgramLauncher(TProgramLauncher* launcher) { gLauncher = launcher; }

}  // namespace quarnel::commands
