/*
 * Runs one duplicate finder at a time and turns its progress and its end into control updates and
 * the Ended signal. A timer polls the finder from the GUI thread, and FFinder being set is what
 * counts as running. Start saves the status text that Poll or Drop later puts back.
 */
#include "mainwindow/TDuplicateSearch.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace quarnel::mainwindow {

TDuplicateSearch::TDuplicateSearch(TControls controls, QObject* parent)
    : QObject(parent), F(controls), FPoll(new QTimer(this)) {
  FPoll->setInterval(50);
  connect(FPoll, &QTimer::timeout, this, [this] { Poll(); });
}

TDuplicateSearch::~TDuplicateSearch() { FFinder.reset(); }

void TDuplicateSearch::SetPollInterval(int ms) { FPoll->setInterval(ms); }

void TDuplicateSearch::Start(const std::vector<engine::TNTFS_FILES*>& m, engine::TDupMode mode,
                             const QString& statusText) {
  // Must come before the status text is saved: Drop puts the window's own text back, and without
  // that the old search's caption would be saved in its place.
  Drop();
  FSavedStatus = F.Status ? F.Status->text() : QString();
  if (F.Status) F.Status->setText(statusText);
  if (F.Bar) F.Bar->setValue(0);
  if (F.Scan) F.Scan->hide();
  if (F.Cancel) {
    F.Cancel->show();
    F.Cancel->setEnabled(true);
  }
  FShownPercent = 0;
  FCancelled = false;
  FFinder = std::make_unique<engine::TDuplicateFinder>(m, mode);
  FPoll->start();
}

void TDuplicateSearch::Cancel() {
  if (!FFinder) return;
  FCancelled = true;
  FFinder->Cancel();
}

void TDuplicateSearch::Drop() {
  if (!FFinder) return;
  FPoll->stop();
  FFinder.reset();
  RestoreControls();
}

void TDuplicateSearch::RestoreControls() {
  if (F.Bar) F.Bar->setValue(100);
  if (F.Status) F.Status->setText(FSavedStatus);
  if (F.Cancel) F.Cancel->hide();
  if (F.Scan) F.Scan->show();
}

void TDuplicateSearch::Poll() {
  if (!FFinder) {
    FPoll->stop();
    return;
  }
  const int percent = FFinder->Percent();
  // With 0 shown, 4 percent is passed over, 7 is drawn, and the next step comes at 12.
  if (percent >= FShownPercent + 5 && F.Bar) {
    FShownPercent = percent;
    F.Bar->setValue(percent);
  }
  if (!FFinder->Finished()) return;
  FPoll->stop();
  FFinder->Wait();
  RestoreControls();
  // A cancel outranks a search that completed before this poll saw it, but a failure outranks the
  // cancel.
  const TEnd end = FFinder->Complete() && !FCancelled ? TEnd::Complete
                   : FFinder->Failed()                ? TEnd::Failed
                                                      : TEnd::Cancelled;
  // A handler may start the next search; this one is kept apart until Ended returns.
  std::unique_ptr<engine::TDuplicateFinder> done = std::move(FFinder);
  // FFinder is empty by now, so Groups() answers through FEnded; the groups die with done when
  // Poll returns, and a handler must take what it needs before that.
  FEnded = done.get();
  emit Ended(end);
  FEnded = nullptr;
}

}  // namespace quarnel::mainwindow
