#pragma once
// Starting another program: always a program and an argument list, never a command line for
// a shell, so no path from a scan result can change what runs. Detached: the program outlives
// this one and is not waited for. GUI thread.

#include <QString>
#include <QStringList>
#include <vector>

namespace quarnel::commands {

class TProgramLauncher {
public:
  virtual ~TProgramLauncher() = default;
  // False when the program could not be started; workingDirectory empty: this process's.
  virtual bool StartDetached(const QString& program, const QStringList& arguments,
                             const QString& workingDirectory) = 0;
};

class TProcessLauncher : public TProgramLauncher {
public:
  bool StartDetached(const QString& program, const QStringList& arguments,
                     const QString& workingDirectory) override;
};

// Tests: keeps every start and answers with `answer`.
class TRecordingLauncher : public TProgramLauncher {
public:
  struct TStart {
    QString program;
    QStringList arguments;
    QString workingDirectory;
  };
  std::vector<TStart> starts;
  bool answer = true;
  bool StartDetached(const QString& program, const QStringList& arguments,
                     const QString& workingDirectory) override {
    starts.push_back({program, arguments, workingDirectory});
    return answer;
  }
};

// The launcher in use: one set by SetProgramLauncher, else TProcessLauncher.
TProgramLauncher& ProgramLauncher();
void SetProgramLauncher(TProgramLauncher* launcher);  // not owned; nullptr restores the default

}  // namespace quarnel::commands
