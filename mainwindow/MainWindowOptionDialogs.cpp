// The Colors, Tweaks and Language commands: each opens its dialog with the window's values,
// and on OK takes them back, stores them and applies them.

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>

#include "mainwindow/Localisation.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/TfrmSelectLanguage.h"
#include "mainwindow/TfrmSetColors.h"
#include "mainwindow/TfrmTweaks.h"
#include "mainwindow/Translate.h"
#include "platform/cmdline/TStartupValues.h"

namespace quarnel::mainwindow {

namespace {

QString Flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

}  // namespace

void TfrmQuarnelMain::StoreSetting(const QString& key, const QString& value) {
  if (FStart.WriteSetting) FStart.WriteSetting(key, value);
}

void TfrmQuarnelMain::WireOptionDialogs() {
  connect(actSetColors, &QAction::triggered, this, [this] { Guarded([this] { actSetColorsExecute(); }); });
  connect(actTweaks, &QAction::triggered, this, [this] { Guarded([this] { actTweaksExecute(); }); });
  connect(actLanguage, &QAction::triggered, this, [this] { Guarded([this] { actLanguageExecute(); }); });
}

void TfrmQuarnelMain::actSetColorsExecute() {
  TColorValues now{UITheme, bColorBySize, tm_pallete, tm_fileextensions};
  TfrmSetColors dialog(this, now, [this](int theme) { SetupQuarnelTheme(theme); });
  if (dialog.exec() != QDialog::Accepted) {
    SetupQuarnelTheme(-1);  // the stored look again, undoing the preview
    return;
  }
  const TColorValues v = dialog.Values();
  bColorBySize = v.ColorBySize;
  UITheme = std::max(0, v.UITheme);
  StoreSetting(QStringLiteral("uitheme"), QString::number(UITheme));
  StoreSetting(QStringLiteral("treemapcolorbysize"), bColorBySize ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
  tm_pallete = v.Palette;
  for (int i = 0; i < 13; ++i)
    StoreSetting(QStringLiteral("color") + QString::number(i), QString::number(tm_pallete[size_t(i)]));
  for (int i = 0; i < 12; ++i) {
    tm_fileextensions[size_t(i)] = v.Extensions[size_t(i)];
    StoreSetting(QStringLiteral("tmfileextensions") + QString::number(i + 1),
                 QString::fromStdU16String(tm_fileextensions[size_t(i)]));
  }
  tm_fileextensions[12].clear();
  SetupQuarnelTheme(UITheme);
  BuildExtColorsFixed();
  GFC.Reset();
  RedrawTreemap(false, true);
  vstExt->viewport()->update();
  FlushSettings(false);
}

void TfrmQuarnelMain::actTweaksExecute() {
  platform::TStartupValues& values = platform::StartupValues();
  const TTweakValues before{EnableDragDrop,        EnableDoubleClickOpen,  MonitorFileSystemForChanges,
                            ShowMaxModifiedDate,   FULLSCANNTFSIFPOSSIBLE, values.UseClassicTheme,
                            TreeHorizontalLines > 0 ? 1 : 0, TreeAltRowColors > 0 ? 1 : 0,
                            GradientEnabled,       TreeDecimals,           FILENODE_MIN_GROUP_SIZE};
  TfrmTweaks dialog(this, before);
  if (dialog.exec() != QDialog::Accepted) return;
  const TTweakValues v = dialog.Values();
  EnableDragDrop = v.EnableDragDrop;
  EnableDoubleClickOpen = v.EnableDoubleClickOpen;
  MonitorFileSystemForChanges = v.MonitorFileSystemForChanges;
  ShowMaxModifiedDate = v.ShowMaxModifiedDate;
  FULLSCANNTFSIFPOSSIBLE = v.FullScanNtfsIfPossible;
  values.UseClassicTheme = v.UseClassicTheme;
  TreeHorizontalLines = v.TreeHorizontalLines;
  TreeAltRowColors = v.TreeAltRowColors;
  GradientEnabled = v.GradientEnabled;
  TreeDecimals = v.TreeDecimals;
  FILENODE_MIN_GROUP_SIZE = v.FileNodeMinGroupSize;

  StoreSetting(QStringLiteral("enabledragdrop"), Flag(EnableDragDrop));
  StoreSetting(QStringLiteral("enabledoubleclickopen"), Flag(EnableDoubleClickOpen));
  StoreSetting(QStringLiteral("MonitorFileSystemForChanges"), Flag(MonitorFileSystemForChanges));
  StoreSetting(QStringLiteral("ShowMaxModifiedDate"), Flag(ShowMaxModifiedDate));
  StoreSetting(QStringLiteral("UseQuarnelClassicTheme"), Flag(values.UseClassicTheme));
  StoreSetting(QStringLiteral("showhorizontallines"), QString::number(TreeHorizontalLines));
  StoreSetting(QStringLiteral("altrowcolors"), QString::number(TreeAltRowColors));
  StoreSetting(QStringLiteral("gradientenabled"), Flag(GradientEnabled));
  StoreSetting(QStringLiteral("decimalplaces"), QString::number(TreeDecimals));
  StoreSetting(QStringLiteral("FullScanNTFSIfPossible"), Flag(FULLSCANNTFSIFPOSSIBLE));
  StoreSetting(QStringLiteral("FileNodeMinGroupSize"), QString::number(FILENODE_MIN_GROUP_SIZE));

  if (v.UseClassicTheme != before.UseClassicTheme) SetupQuarnelTheme(-1);
  if (v.GradientEnabled != before.GradientEnabled) RedrawTreemap(false, true);
  // The views take the display values when they paint.
  for (QTreeView* view : {vst, vstFiles, vstExt}) view->viewport()->update();
  vst->setDragEnabled(EnableDragDrop);
  vstFiles->setDragEnabled(EnableDragDrop);
  ShowFreespace();
  // Monitoring may have been switched on or off.
  StopFolderMonitors();
  StartFolderMonitors();
}

void TfrmQuarnelMain::actLanguageExecute() {
  platform::TStartupValues& values = platform::StartupValues();
  TfrmSelectLanguage dialog(this);
  dialog.SetupLanguages(QString::fromStdU16String(values.LanguageCode), DefaultLocaleFolder());
  if (dialog.exec() != QDialog::Accepted || dialog.SelectedLanguageCode.isEmpty()) return;
  ChangeLanguage(DefaultLocaleFolder(), dialog.SelectedLanguageCode);
}

void TfrmQuarnelMain::ChangeLanguage(const QString& folder, const QString& code) {
  // A scan's outcome ("... could not be read") is kept, in the words it was said in.
  const QString status = lblStatus->text(), ready = Translate("Ready...");
  platform::StartupValues().LanguageCode = code.toStdU16String();
  LoadLanguageCatalogue(folder, code);
  StoreSetting(QStringLiteral("language"), code);
  DoFormLocalisation(true);
  ShowFreespace();  // the header of what is shown, not "n/a"
  if (status != ready) lblStatus->setText(status);
  if (SaveSettings) SaveSettings();
  for (QTreeView* view : {vst, vstFiles, vstExt}) view->viewport()->update();
}

}  // namespace quarnel::mainwindow
