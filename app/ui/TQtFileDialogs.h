#pragma once
// The file and folder choosers on Qt's dialogs. Installed by the entry once the application
// object exists; GUI thread only.

#include <QString>

class QFileDialog;

#include "platform/dialogs/TFileDialogs.h"

namespace quarnel::app {

class TQtFileDialogs : public platform::TFileDialogs {
public:
  platform::TDialogAnswer ChooseFolder(const std::u16string& title, const std::string& startFolder) override;
  platform::TDialogAnswer OpenFile(const std::u16string& title, const std::string& startFolder,
                                   const std::vector<platform::TFileFilter>& filters) override;
  platform::TDialogAnswer SaveFile(const std::u16string& title, const std::string& startPath,
                                   const std::vector<platform::TFileFilter>& filters,
                                   const std::u16string& defaultSuffix) override;
};

// The accept button of the folder chooser (Qt's own dialog says "Choose"): the window sets its
// translated word. Empty keeps Qt's.
void SetChooseFolderAcceptLabel(const QString& label);
// The folder chooser as ChooseFolder shows it: folders only, the accept label, opened at
// startFolder when that is a folder, else in the home folder.
void ConfigureFolderDialog(QFileDialog& dialog, const QString& startFolder);

// "CSV files (*.csv *.CSV)" per filter, joined by ";;" as QFileDialog takes them.
QString FileDialogFilterText(const std::vector<platform::TFileFilter>& filters);

}  // namespace quarnel::app
