/*
 * Turns a message and a button set into a modal result through one replaceable service.
 * TaskMessageDlg trims the buttons and calls ShowMessageBoxOrDlg, which chooses the box or dialog
 * form, fills in a request and gives it to whatever MessageBoxService returns. That is a window, a
 * line on stderr, or the service held in gService. The button table serves both the Qt service,
 * which builds its buttons from it, and the box form, which checks the answer against it.
 */
#include "app/ui/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

#include "platform/cmdline/TStartupValues.h"

namespace quarnel::app {

namespace {

// Not owned: whoever sets a service must reset this pointer before destroying it, or the next
// message goes through a dangling pointer.
TMessageBoxService* gService = nullptr;

// Ties a request's button flag to the Qt button that shows it and the modal result it gives.
struct TButtonMap {
  TMsgDlgBtn button;
  QMessageBox::StandardButton standard;
  int result;
};
// Walked from top to bottom, so the row order is also the order in which buttons are added. The
// standard button in the mbAll row is not used, since Show branches off before reading it.
constexpr TButtonMap kButtons[] = {
    {mbYes, QMessageBox::Yes, mrYes},
    {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},
    {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},
    {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
    {mbAll, QMessageBox::YesToAll, mrAll},
    {mbNoToAll, QMessageBox::NoToAll, mrNoToAll},
    {mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
    {mbHelp, QMessageBox::Help, mrNone},
    {mbClose, QMessageBox::Close, mrClose},
};

QMessageBox::Icon QtIcon(TMessageIcon icon) {
  switch (icon) {
    case TMessageIcon::Information:
      return QMessageBox::Information;
    case TMessageIcon::Warning:
      return QMessageBox::Warning;
    case TMessageIcon::Error:
      return QMessageBox::Critical;
    case TMessageIcon::Question:
      return QMessageBox::Question;
    case TMessageIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

QString DialogTitle(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning:
      return QStringLiteral("Warning");
    case TMsgDlgType::mtError:
      return QStringLiteral("Error");
    case TMsgDlgType::mtInformation:
      return QStringLiteral("Information");
    case TMsgDlgType::mtConfirmation:
      return QStringLiteral("Confirm");
    case TMsgDlgType::mtCustom:
      break;
  }
  // A custom type has no title of its own, so the program's display name stands in.
  return QApplication::applicationDisplayName();
}

TMessageIcon IconOf(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning:
      return TMessageIcon::Warning;
    case TMsgDlgType::mtError:
      return TMessageIcon::Error;
    case TMsgDlgType::mtInformation:
      return TMessageIcon::Information;
    case TMsgDlgType::mtConfirmation:
      return TMessageIcon::Question;
    case TMsgDlgType::mtCustom:
      break;
  }
  return TMessageIcon::None;
}

// The inverse of IconOf: Warning becomes mtWarning and back again, and None pairs with mtCustom. A
// new icon needs a case in both, or the dialog form loses its title.
TMsgDlgType TypeOf(TMessageIcon icon) {
  switch (icon) {
    case TMessageIcon::Warning:
      return TMsgDlgType::mtWarning;
    case TMessageIcon::Error:
      return TMsgDlgType::mtError;
    case TMessageIcon::Information:
      return TMsgDlgType::mtInformation;
    case TMessageIcon::Question:
      return TMsgDlgType::mtConfirmation;
    case TMessageIcon::None:
      break;
  }
  return TMsgDlgType::mtCustom;
}

}  // namespace

int TQtMessageBoxService::Show(const TMessageRequest& request) {
  QMessageBox box(
      QtIcon(request.icon),
      request.form == TMessageRequest::TForm::Box ? request.caption : DialogTitle(request.dialogType),
      request.message, QMessageBox::NoButton, request.owner);
  // Buttons are matched by pointer because the labelled "All" button has no standard code. The box
  // owns them, so the pointers are good only while it lives.
  std::vector<std::pair<QAbstractButton*, int>> results;
  for (const auto& b : kButtons) {
    // mbAll has no standard button of its own: a labelled one.
    if (!(request.buttons & b.button)) continue;
    QAbstractButton* button = b.button == mbAll
                                  ? box.addButton(QStringLiteral("All"), QMessageBox::AcceptRole)
                                  : box.addButton(b.standard);
    results.emplace_back(button, b.result);
  }
  // The return value is ignored: for a button added by label it is not a standard button code.
  box.exec();
  for (const auto& [button, result] : results)
    if (box.clickedButton() == button) return result;
  // Reached when clickedButton is null or matches none of the added buttons.
  return mrCancel;
}

int TStderrMessageBoxService::CautiousAnswer(TMsgDlgButtons buttons) {
  // The first button present wins: Yes with No answers mrNo, and OK with Retry answers mrOk.
  for (auto [button, result] : {std::pair{mbCancel, mrCancel},
                                {mbNo, mrNo},
                                {mbAbort, mrAbort},
                                {mbOK, mrOk},
                                {mbIgnore, mrIgnore},
                                {mbRetry, mrRetry},
                                {mbYes, mrYes}})
    if (buttons & button) return result;
  // A set made up only of mbAll, mbNoToAll, mbYesToAll, mbHelp or mbClose matches nothing above
  // and ends here.
  return mrCancel;
}

int TStderrMessageBoxService::Show(const TMessageRequest& request) {
  QString kind;
  switch (request.icon) {
    case TMessageIcon::Error:
      kind = QStringLiteral("Error: ");
      break;
    case TMessageIcon::Warning:
      kind = QStringLiteral("Warning: ");
      break;
    default:
      break;
  }
  // The dialog form leaves the caption empty, so the line still needs a name to start with.
  const QString caption = request.caption.isEmpty() ? QStringLiteral("Quarnel") : request.caption;
  // The message is passed as an argument, not as the format, so a percent sign in it prints as it
  // stands.
  std::fprintf(stderr, "%s\n", qPrintable(caption + QStringLiteral(": ") + kind + request.message));
  return CautiousAnswer(request.buttons);
}

int TMessageBoxRecorder::Show(const TMessageRequest& request) {
  requests.push_back(request);
  // The request is stored first, so its count picks the answer: with one answer queued, request 1
  // gets answers[0], and request 2 gets mrOk because 2 exceeds 1.
  return requests.size() <= answers.size() ? answers[requests.size() - 1] : mrOk;
}

TMessageBoxService& MessageBoxService() {
  static TQtMessageBoxService qt;
  static TStderrMessageBoxService batch;
  // Checked before batch mode, so a service that was set also replaces the stderr one.
  if (gService) return *gService;
  // QMessageBox needs a QApplication. The cast gives null both for no application object and for a
  // plain QCoreApplication, and both go to stderr.
  if (platform::StartupValues().BatchMode || !qobject_cast<QApplication*>(QCoreApplication::instance()))
    return batch;
  return qt;
}

void SetMessageBoxService(TMessageBoxService* service) { gService = service; }

int TaskMessageDlg(QWidget* owner, const QString& message, TMsgDlgType type, TMsgDlgButtons buttons, int,
                   const QString&) {
  // Yes, No and YesToAll shrink to Yes and No, which then qualifies for the box form.
  TMsgDlgButtons reduced = buttons & (mbOK | mbYes | mbNo | mbCancel | mbAbort | mbRetry | mbIgnore);
  if (!reduced) reduced = mbOK;  // a box without a button could not be closed
  return ShowMessageBoxOrDlg(owner, QApplication::applicationDisplayName(), message, IconOf(type), reduced);
}

int ShowMessageBoxOrDlg(QWidget* owner, const QString& caption, const QString& message, TMessageIcon icon,
                        TMsgDlgButtons buttons) {
  constexpr TMsgDlgButtons kBoxSets[] = {
      mbOK,         mbOK | mbCancel,   mbAbort | mbRetry | mbIgnore, mbYes | mbNo | mbCancel,
      mbYes | mbNo, mbRetry | mbCancel};
  TMessageRequest request;
  request.owner = owner;
  request.message = message;
  request.icon = icon;
  request.buttons = buttons;
  // The whole set must match: OK alone is a box, but OK with Help is a dialog.
  if (std::find(std::begin(kBoxSets), std::end(kBoxSets), buttons) != std::end(kBoxSets)) {
    request.form = TMessageRequest::TForm::Box;
    request.caption = caption;
    const int result = MessageBoxService().Show(request);
    // A box answers only with its own buttons; anything else counts as Cancel.
    for (const auto& b : kButtons)
      if ((buttons & b.button) && b.result == result) return result;
    // A Yes/No box answered with mrOk, as by a recorder out of answers, comes back as mrCancel.
    // The dialog form below returns the service's answer unchecked.
    return mrCancel;
  }
  request.form = TMessageRequest::TForm::Dialog;
  request.dialogType = TypeOf(icon);
  return MessageBoxService().Show(request);
}

}  // namespace quarnel::app
