#pragma once
// The file and folder choosers on Qt's dialogs. Installed by the entry once the application
// object exists; GUI thread only.

#include <QString>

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

// "CSV files (*.csv *.CSV)" per filter, joined by ";;" as QFileDialog takes them.
QString FileDialogFilterText(const std::vector<platform::TFileFilter>& filters);

}  // namespace quarnel::app
