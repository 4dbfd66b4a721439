#pragma once
// The Language dialog: English and every folder under "locale" that holds a catalogue, named
// from the language table. GUI thread only; one showing.

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;

namespace quarnel::mainwindow {

class TfrmSelectLanguage : public QDialog {
  Q_OBJECT

public:
  explicit TfrmSelectLanguage(QWidget* owner);

  // Fills the list from localeFolder and selects code.
  void SetupLanguages(const QString& code, const QString& localeFolder);
  void btnOKClick();

  // The chosen code; empty until OK.
  QString SelectedLanguageCode;

  QLabel* lblLanguage;
  QComboBox* cbLanguage;
  QPushButton *btnOK, *btnCancel;
};

}  // namespace quarnel::mainwindow
