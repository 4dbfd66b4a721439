#pragma once
// The duplicate search as the window shows it: the worker (engine/duplicates) started over
// the readers, its progress on the window's progress bar in steps of 5 percent, its caption
// in the status line, the Cancel button in place of Scan while it runs. The window applies
// the groups once Ended reports a complete search. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

#include "engine/duplicates/TDuplicateFinder.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace quarnel::mainwindow {

class TDuplicateSearch : public QObject {
  Q_OBJECT

public:
  struct TControls {
    QProgressBar* Bar = nullptr;
    QLabel* Status = nullptr;
    QPushButton* Scan = nullptr;
    QPushButton* Cancel = nullptr;
  };
  enum class TEnd { Complete, Cancelled, Failed };

  TDuplicateSearch(TControls controls, QObject* parent);
  ~TDuplicateSearch() override;

  // Starts a search of the readers in mode, with statusText in the status line; Ended
  // follows once it is over, never from inside Start. A search already running is dropped.
  void Start(const std::vector<engine::TNTFS_FILES*>& m, engine::TDupMode mode, const QString& statusText);
  bool Running() const { return FFinder != nullptr; }
  engine::TDupMode Mode() const {
    return FFinder ? FFinder->Mode() : FEnded ? FEnded->Mode() : engine::dmNone;
  }
  // The Cancel button: the worker stops; Ended(Cancelled) follows.
  void Cancel();
  // Stops and waits for the worker without a word (the results go away, or another mode was
  // chosen); the controls are put back, Ended does not come.
  void Drop();
  // During Ended(Complete): the groups found.
  const engine::TDupGroups* Groups() const { return FEnded ? &FEnded->Groups() : nullptr; }
  // How often the worker is looked at (tests shorten it).
  void SetPollInterval(int ms);

signals:
  void Ended(TDuplicateSearch::TEnd end);

private:
  void Poll();
  void RestoreControls();

  TControls F;
  std::unique_ptr<engine::TDuplicateFinder> FFinder;
  engine::TDuplicateFinder* FEnded = nullptr;  // the search Ended is telling of
  QTimer* FPoll;
  QString FSavedStatus;
  int FShownPercent = 0;
  bool FCancelled = false;
};

}  // namespace quarnel::mainwindow
