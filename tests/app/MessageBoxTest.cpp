/*
 * Checks TaskMessageDlg against three services that can be set behind it: a recorder, one that
 * writes to stderr and one that shows real Qt boxes. The function reduces the asked buttons,
 * chooses between a plain box and a dialog and passes the request to the current service, whose
 * answer it maps to a result. The service is set by pointer and applies to later calls, so each
 * test sets it first and sets it back to null before its own object goes away.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/ui/MessageBox.h"

using namespace quarnel::app;

namespace {

// Each test gets a new fixture, so requests and answers start empty.
struct MessageBoxTest : ::testing::Test {
  TMessageBoxRecorder recorder;
  void SetUp() override { SetMessageBoxService(&recorder); }
  void TearDown() override { SetMessageBoxService(nullptr); }
};

}  // namespace

// The first six rows are the button sets that make a box. Other sets lose buttons such as Help,
// Close and YesToAll before the choice: Yes, No and YesToAll become Yes and No, which is a box
// again, while OK and Yes match none and need the dialog.
TEST_F(MessageBoxTest, ButtonSetsChooseBoxOrDialog) {
  using F = TMessageRequest::TForm;
  struct Case {
    TMsgDlgButtons asked;
    F form;
    TMsgDlgButtons shown;
  } cases[] = {
      {mbOK, F::Box, mbOK},
      {mbOK | mbCancel, F::Box, mbOK | mbCancel},
      {mbAbort | mbRetry | mbIgnore, F::Box, mbAbort | mbRetry | mbIgnore},
      {mbYes | mbNo | mbCancel, F::Box, mbYes | mbNo | mbCancel},
      {mbYes | mbNo, F::Box, mbYes | mbNo},
      {mbRetry | mbCancel, F::Box, mbRetry | mbCancel},
      {mbOK | mbHelp, F::Box, mbOK},                      // Help is dropped, OK alone is a box
      {mbOK | mbYes, F::Dialog, mbOK | mbYes},            // none of the six
      {mbYes | mbNo | mbYesToAll, F::Box, mbYes | mbNo},  // reduced first: Yes, No is one of the six
      {mbHelp | mbClose, F::Box, mbOK},                   // reduces to nothing: OK
      {0, F::Box, mbOK},
  };
  for (const auto& c : cases) {
    recorder.requests.clear();
    TaskMessageDlg(nullptr, QStringLiteral("text"), TMsgDlgType::mtWarning, c.asked, 7,
                   QStringLiteral("task"));
    // Stops here if nothing was recorded, since front on an empty list is undefined.
    ASSERT_EQ(recorder.requests.size(), 1u);
    const auto& r = recorder.requests.front();
    EXPECT_EQ(r.form, c.form) << c.asked;
    EXPECT_EQ(r.buttons, c.shown) << c.asked;
    EXPECT_EQ(r.icon, TMessageIcon::Warning);
    EXPECT_EQ(r.message, QStringLiteral("text"));  // no task text, no help
    if (c.form == F::Box) {
      EXPECT_EQ(r.caption, QStringLiteral("Quarnel"));
    }
  }
}

TEST_F(MessageBoxTest, TypesIconsAndResults) {
  const std::pair<TMsgDlgType, TMessageIcon> icons[] = {
      {TMsgDlgType::mtWarning, TMessageIcon::Warning},
      {TMsgDlgType::mtError, TMessageIcon::Error},
      {TMsgDlgType::mtInformation, TMessageIcon::Information},
      {TMsgDlgType::mtConfirmation, TMessageIcon::Question},
      {TMsgDlgType::mtCustom, TMessageIcon::None}};
  for (auto [type, icon] : icons) {
    recorder.requests.clear();
    TaskMessageDlg(nullptr, QStringLiteral("m"), type, mbOK);
    EXPECT_EQ(recorder.requests.at(0).icon, icon);
  }
  recorder.requests.clear();
  // Answers are used up in order, one for each call below. The third, mrOk, reaches a box that has
  // only Yes and No and so turns into mrCancel.
  recorder.answers = {mrYes, mrNo, mrOk, mrAbort};
  EXPECT_EQ(TaskMessageDlg(nullptr, {}, TMsgDlgType::mtConfirmation, mbYes | mbNo), mrYes);
  EXPECT_EQ(TaskMessageDlg(nullptr, {}, TMsgDlgType::mtConfirmation, mbYes | mbNo), mrNo);
  // A box answers only with its own buttons; anything else counts as Cancel.
  EXPECT_EQ(TaskMessageDlg(nullptr, {}, TMsgDlgType::mtConfirmation, mbYes | mbNo), mrCancel);
  // The dialog returns what it got.
  EXPECT_EQ(TaskMessageDlg(nullptr, {}, TMsgDlgType::mtConfirmation, mbOK | mbYes), mrAbort);
}

// No goes before Yes, Cancel before OK and Abort before Retry or Ignore; OK is the answer where it
// stands alone.
TEST(MessageBoxBatch, WritesToStderrAndAnswersCautiously) {
  EXPECT_EQ(TStderrMessageBoxService::CautiousAnswer(mbYes | mbNo), mrNo);
  EXPECT_EQ(TStderrMessageBoxService::CautiousAnswer(mbOK | mbCancel), mrCancel);
  EXPECT_EQ(TStderrMessageBoxService::CautiousAnswer(mbOK), mrOk);
  EXPECT_EQ(TStderrMessageBoxService::CautiousAnswer(mbAbort | mbRetry | mbIgnore), mrAbort);
  TStderrMessageBoxService batch;
  SetMessageBoxService(&batch);
  testing::internal::CaptureStderr();
  const int result = TaskMessageDlg(nullptr, QStringLiteral("Cannot open /x"), TMsgDlgType::mtError, mbOK);
  const std::string err = testing::internal::GetCapturedStderr();
  SetMessageBoxService(nullptr);
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(err, "Quarnel: Error: Cannot open /x\n");
}

TEST(MessageBoxQt, ShowsTheButtonsAndMapsTheChoice) {
  TQtMessageBoxService qt;
  SetMessageBoxService(&qt);
  struct Case {
    TMsgDlgButtons buttons;
    QMessageBox::StandardButton click;
    int result;
    QString title;
  } cases[] = {{mbYes | mbNo, QMessageBox::No, mrNo, QStringLiteral("Quarnel")},
               {mbOK, QMessageBox::Ok, mrOk, QStringLiteral("Quarnel")},
               {mbOK | mbYes, QMessageBox::Yes, mrYes, QStringLiteral("Confirm")}};
  for (const auto& c : cases) {
    QString seenTitle;
    int buttonCount = 0;
    // TaskMessageDlg blocks until the box is closed, so the click has to be queued before the
    // call; the timer fires inside the box's own event loop. The captured locals are still alive
    // then.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      seenTitle = box->windowTitle();
      buttonCount = static_cast<int>(box->buttons().size());
      box->button(c.click)->click();
    });
    EXPECT_EQ(TaskMessageDlg(nullptr, QStringLiteral("q"), TMsgDlgType::mtConfirmation, c.buttons), c.result);
    EXPECT_EQ(seenTitle, c.title);
    // Each button is one bit, so Yes and No together must show two.
    EXPECT_EQ(buttonCount, __builtin_popcount(c.buttons));
  }
  SetMessageBoxService(nullptr);
}
