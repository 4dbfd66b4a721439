// The Scan action's default choosers: the folder picker of the Scan button and the open
// dialogs for a dump and for a CSV/TSV export, through the platform's file dialogs.
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/Translate.h"
#include "platform/dialogs/TFileDialogs.h"
#include "platform/text/Utf.h"

namespace quarnel::mainwindow {

namespace {

QString PathToQ(const std::string& bytes) {
  const std::u16string s = platform::Utf8ToUtf16(bytes);
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

std::u16string ToU16(const QString& s) { return s.toStdU16String(); }

}  // namespace

void TfrmQuarnelMain::InstallDialogScanHooks() {
  // An answer of the platform layer: the chosen path; cancelled gives ""; a layer that has no
  // dialogs says so instead of looking like a cancel.
  auto take = [this](const platform::TDialogAnswer& a) -> QString {
    if (a.status == platform::TDialogAnswer::TStatus::Unavailable) {
      MessageDlg(Translate("No file dialog is available here."), app::TMsgDlgType::mtError, app::mbOK);
      return {};
    }
    return a.status == platform::TDialogAnswer::TStatus::Chosen ? PathToQ(a.path) : QString();
  };
  ScanHooks.PickScanFolder = [take](const QString& startFolder) {
    return take(platform::FileDialogs().ChooseFolder(ToU16(Translate("Select Folder")),
                                                    platform::Utf16ToUtf8(ToU16(startFolder))));
  };
  ScanHooks.PickDumpFile = [take] {
    return take(platform::FileDialogs().OpenFile(
        ToU16(Translate("Open")), {},
        {{u"MFT Dump", {u"*.MFT", u"*.mft"}}, {ToU16(Translate("All Files")), {u"*"}}}));
  };
  ScanHooks.PickCsvFile = [take] {
    return take(platform::FileDialogs().OpenFile(ToU16(Translate("Open")), {},
                                                 {{u".CSV/.TSV", {u"*.CSV", u"*.TSV", u"*.csv", u"*.tsv"}},
                                                  {u".CSV", {u"*.CSV", u"*.csv"}},
                                                  {u".TSV", {u"*.TSV", u"*.tsv"}}}));
  };
}

}  // namespace quarnel::mainwindow
