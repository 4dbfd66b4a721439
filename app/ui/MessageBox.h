#pragma once
// The shared message-box routine: a text with a dialog type and a button set, shown as a plain
// box titled with the application title for the common button sets, else as the message
// dialog. Everything goes through one service: QMessageBox in a window, stderr in batch mode,
// a recorder in tests. GUI thread only.

#include <QString>
#include <memory>
#include <vector>

class QWidget;

namespace quarnel::app {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : unsigned {
  mbYes = 1u << 0,
  mbNo = 1u << 1,
  mbOK = 1u << 2,
  mbCancel = 1u << 3,
  mbAbort = 1u << 4,
  mbRetry = 1u << 5,
  mbIgnore = 1u << 6,
  mbAll = 1u << 7,
  mbNoToAll = 1u << 8,
  mbYesToAll = 1u << 9,
  mbHelp = 1u << 10,
  mbClose = 1u << 11,
};
using TMsgDlgButtons = unsigned;

// Modal results.
enum : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
  mrNoToAll = 9,
  mrYesToAll = 10,
  mrClose = 11
};

enum class TMessageIcon { None, Information, Warning, Error, Question };

struct TMessageRequest {
  enum class TForm { Box, Dialog } form = TForm::Box;
  QWidget* owner = nullptr;
  QString caption;  // Box: the application title; Dialog: empty (the dialog names its type)
  QString message;
  TMessageIcon icon = TMessageIcon::None;
  TMsgDlgType dialogType = TMsgDlgType::mtCustom;  // Dialog only
  TMsgDlgButtons buttons = mbOK;
};

class TMessageBoxService {
public:
  virtual ~TMessageBoxService() = default;
  // The modal result of the button chosen.
  virtual int Show(const TMessageRequest& request) = 0;
};

// QMessageBox, modal to the owner. A box closed without a button gives Cancel.
class TQtMessageBoxService : public TMessageBoxService {
public:
  int Show(const TMessageRequest& request) override;
};

// Batch runs: one line on stderr ("Quarnel: Error: text"), and the most cautious answer of
// the set (Cancel, No, Abort, OK, Ignore, Retry, Yes, in this order of preference).
class TStderrMessageBoxService : public TMessageBoxService {
public:
  int Show(const TMessageRequest& request) override;
  static int CautiousAnswer(TMsgDlgButtons buttons);
};

// Tests: keeps every request and answers from a queue (mrOk once it runs out).
class TMessageBoxRecorder : public TMessageBoxService {
public:
  std::vector<TMessageRequest> requests;
  std::vector<int> answers;
  int Show(const TMessageRequest& request) override;
};

// The service in use: one set by SetMessageBoxService, else stderr in batch mode or without
// a QApplication, else the Qt one.
TMessageBoxService& MessageBoxService();
void SetMessageBoxService(TMessageBoxService* service);  // not owned; nullptr restores the default

// Reduces the set to OK, Yes, No, Cancel, Abort, Retry and Ignore (a set that reduces to
// nothing shows OK) and shows it with the application title. Help context and task text are
// not shown.
int TaskMessageDlg(QWidget* owner, const QString& message, TMsgDlgType type, TMsgDlgButtons buttons,
                   int helpContext = 0, const QString& taskText = {});

// The six common sets (OK; OK, Cancel; Abort, Retry, Ignore; Yes, No, Cancel; Yes, No;
// Retry, Cancel) become a box; every other set the message dialog.
int ShowMessageBoxOrDlg(QWidget* owner, const QString& caption, const QString& message, TMessageIcon icon,
                        TMsgDlgButtons buttons);

}  // namespace quarnel::app
