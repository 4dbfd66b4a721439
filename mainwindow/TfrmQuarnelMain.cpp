#include "mainwindow/TfrmQuarnelMain.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QWheelEvent>
#include <QWindow>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <new>
#include <typeinfo>

#include "app/ui/DarkMode.h"
#include "engine/filter/FilterFuncs.h"
#include "mainwindow/QtColor.h"
#include "mainwindow/TDuplicateSearch.h"
#include "mainwindow/TFolderTreeLoading.h"
#include "mainwindow/TGradient.h"
#include "mainwindow/Theme.h"
#include "mainwindow/Translate.h"
#include "mainwindow/monitor/TFolderMonitors.h"
#include "mainwindow/scan/TScanThreads.h"
#include "platform/DebugLog.h"
#include "platform/cmdline/TStartupValues.h"
#include "platform/devices/TPortableDevices.h"
#include "platform/settings/SettingsLocation.h"
#include "views/HeaderWidths.h"
#include "views/TExtListView.h"
#include "views/TFileAssociationDetails.h"
#include "views/TFolderTreeView.h"

namespace quarnel::mainwindow {

TfrmQuarnelMain* frmQuarnelMain = nullptr;
int CurrentPPI = 96;
bool PortableDevicesAvailable = false;

namespace {

// The desktop's font density (its logical dots per inch): text given in pixels at 96 dpi grows
// with it, as text given in points does. Qt's own scale factor is already in the pixels.
qreal FontDpi(const QWidget* w) {
  const QScreen* s = w->screen();
  return s ? s->logicalDotsPerInch() : 96.0;
}

}  // namespace

namespace {

// QString already holds UTF-16, so the text is passed as a view without a copy; the view is valid
// just for this call.
void Log(const QString& text) {
  platform::DebugLog(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
}

// The pointer must not be null: rethrowing is the way to reach the text, and rethrowing a null one
// is undefined.
QString ExceptionText(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return QString::fromUtf8(ex.what());
  } catch (...) {
    return QStringLiteral("unknown exception");
  }
}

}  // namespace

TfrmQuarnelMain::TfrmQuarnelMain(TMainWindowStart start, QWidget* parent)
    : QMainWindow(parent), FStart(std::move(start)) {
  setObjectName(QStringLiteral("frmQuarnelMain"));
  // Set before FormCreate, so code that runs during construction can already reach the window.
  frmQuarnelMain = this;
  FormCreate();
}

TfrmQuarnelMain::~TfrmQuarnelMain() {
  FormDestroy();
  if (frmQuarnelMain == this) frmQuarnelMain = nullptr;
}

void TfrmQuarnelMain::FormCreate() {
  if (FStart.Settings && !FStart.ReadSetting) {
    std::shared_ptr<platform::TIniFile> ini = FStart.Settings;
    FStart.ReadSetting = [ini](const QString& key) -> std::optional<QString> {
      if (!ini->ValueExists(kWindowSection, key.toStdU16String())) return std::nullopt;
      return QString::fromStdU16String(ini->ReadString(kWindowSection, key.toStdU16String()));
    };
    if (!FStart.BatchMode && !FStart.WriteSetting)
      FStart.WriteSetting = [ini](const QString& key, const QString& value) {
        ini->WriteString(kWindowSection, key.toStdU16String(), value.toStdU16String());
      };
  }
  // The components first, as the form file would make them; then the construction steps.
  CreateActions();
  CreateMenus();
  CreateLayout();
  CreateTimers();
  FSizeMoveEnd = new QTimer(this);
  FSizeMoveEnd->setSingleShot(true);
  FSizeMoveEnd->setInterval(200);
  connect(FSizeMoveEnd, &QTimer::timeout, this, [this] { Guarded([this] { WMExitSizeMove(); }); });

  resize(1264, 742 + menuBar()->sizeHint().height());
  setMinimumSize(960, 250);
  if (QScreen* s = screen()) {
    QRect r = frameGeometry();
    r.moveCenter(s->availableGeometry().center());
    move(r.topLeft());
  }
  {
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
  }

  Log(QStringLiteral("FormCreate"));
  WireScanControl();
  WireFilterPanel();
  WireTreemap();
  SetupDragDrop();
  WireOptionDialogs();
  FileNodesEnabled = true;
  timFilter->setInterval(500);
  PortableDevicesAvailable = false;
  filedragging = false;
  Log(QStringLiteral("Create DeviceManager"));
  {
    std::string error;
    platform::TPortableDevices& devices = platform::PortableDevices();
    PortableDevicesAvailable = devices.Available() && devices.ListDevices(error).has_value();
    if (!PortableDevicesAvailable) platform::DebugLog("No portable devices: " + error);
  }

  Log(QStringLiteral("Masking floating point exceptions"));
  // Faulty arithmetic (treemap shading, percentages) must give infinities or NaN, never trap.
  std::feclearexcept(FE_ALL_EXCEPT);
#if defined(__GLIBC__)
  fedisableexcept(FE_ALL_EXCEPT);
#endif

  Log(QStringLiteral("EnableFilterControls"));
  EnableFilterControls(false, false);
  GradientEnabled = true;
  DisableMouseDown = false;
  lblFontSize->setFont(font());

  Log(QStringLiteral("Setting up theme"));
  SetupQuarnelTheme(-1);

  try {
    QToolTip::setFont(lblSelect->font());
    SizeMoveInProgress = false;
    ActiveTreemap = false;
    ScanInProgress = false;
    CurrentPPI = 96;
    tm_FastDraw = true;

    // A high-contrast scheme with a black window: the light header gradients would glare.
    if (palette().color(QPalette::Window).rgb() == QColor(Qt::black).rgb()) {
      FBlackWindowScheme = true;
      for (TGradient* g : {JvGradient1, JvGradient2, JvGradient3}) g->hide();
      setAutoFillBackground(true);
    }

    try {
      DoFormLocalisation(false);
    } catch (const std::exception& e) {
      const QString text =
          QStringLiteral("DoFormLocalisation ") + Translate("Error:") + u' ' + QString::fromUtf8(e.what());
      Log(text);
      app::ShowMessageBoxOrDlg(nullptr, QApplication::applicationDisplayName(), text, app::TMessageIcon::None,
                               app::mbOK);
    }

    {
      const engine::TCushionLight light = engine::TCushionLight::Normal();
      tm_Lx = light.Lx;
      tm_Ly = light.Ly;
      tm_Lz = light.Lz;
      tm_Is = light.Is;
    }
    ClosingFlag = false;

    Log(QStringLiteral("ExtSizes Init"));
    Got100Files = false;

    // The counts keep their value; the text gets the locale's group separator.
    for (int i = 1; i < cbMaxFiles->count(); ++i) {
      bool ok = false;
      const int n = cbMaxFiles->itemText(i).toInt(&ok);
      cbMaxFiles->setItemData(i, ok ? n : 0);
      cbMaxFiles->setItemText(i, QLocale().toString(ok ? n : 0));
    }
    cbMaxFiles->setItemData(0, 0);

    TreeFontHeight = ReadIntSetting("fontheight4", 12);
    GradientEnabled = ReadIntSetting("GradientEnabled", 1) == 1;
    FULLSCANNTFSIFPOSSIBLE = ReadIntSetting("FullScanNTFSIfPossible", 0) == 1;
    FILENODE_MIN_GROUP_SIZE = ReadIntSetting("FileNodeMinGroupSize", 4);
    ShowMaxModifiedDate = ReadIntSetting("ShowMaxModifiedDate", 1) != 0;
    MonitorFileSystemForChanges = ReadIntSetting("MonitorFileSystemForChanges", 1) != 0;

    ReadDensity();
    {
      QFont f = lblFontSize->font();
      f.setPixelSize(ViewFontPixelSize(TreeFontHeight, FontDpi(this)));
      lblFontSize->setFont(f);
    }
    TreeRowHeight = QFontMetrics(lblFontSize->font()).height() + 7;

    QString title = QStringLiteral("Quarnel v4.25");
#if defined(__x86_64__)
    title += QStringLiteral(" x64");
#elif defined(__aarch64__)
    title += QStringLiteral(" arm64");
#endif
    lblQuarnel->setText(title);
    lblQuarnel->adjustSize();
    setWindowTitle(title);
    lblQuarnel2->setText(title);

    rootmft = nullptr;
    StartSortOrders = DefaultSortOrders(FStart.SortBy, FStart.SortByFileTypes);
    // The views take their options and start orders from the settings as they are made.
    if (FStart.Settings) {
      FStored = ReadWindowSettings(*FStart.Settings, RestoreContext());
      ApplyStoredViewOptions(FStored);
    }
    SetupFolderTree();
    WireFolderMonitors();
    SetupFileTypeList();
    SetupFileList();
    WireSelectionCommands();
    WireSettings();
    // The stored palette also colours a batch run's treemap image.
    if (FStart.Settings) LoadTreemapColors();
    WireExport();

    PageControl1->setCurrentWidget(tsTree);

    CreateSourceList();
    Log(QStringLiteral("Get Drives"));
    GetDrives();
    UpdateWarningPanel();
    CreateSelectMultiple();

    // Density-dependent parts once, as a forced change.
    FormAfterMonitorDpiChanged(1, CurrentPPI);

    qApp->installEventFilter(this);

    if (FStart.BatchMode) {
      // Off screen, never shown: the command-line job runs from here and ends the program.
      if (QScreen* s = screen()) move(x(), s->geometry().height());
      if (FStart.BatchJob) FStart.BatchJob(*this);
    }
  } catch (...) {
    const QString text = QStringLiteral("FormCreate ") + Translate("Exception:") + u' ' +
                         ExceptionText(std::current_exception());
    Log(text);
    FConstructionError = text;
    if (FStart.BatchMode) {
      // The destructor will not run for a constructor that throws: nothing may keep pointing here.
      FormDestroy();
      if (frmQuarnelMain == this) frmQuarnelMain = nullptr;
      throw std::runtime_error(text.toStdString());
    }
    // The plain box: the window itself may be half made.
    app::ShowMessageBoxOrDlg(nullptr, QApplication::applicationDisplayName(), text, app::TMessageIcon::None,
                             app::mbOK);
  }
}

void TfrmQuarnelMain::FormDestroy() {
  qApp->removeEventFilter(this);
  // The monitors' threads and indices reach the readers and the tree: they stop first.
  FMonitors.reset();
  // Scan threads still reading (a window destroyed mid-scan) are cancelled and waited for
  // before their readers go.
  tm.reset();
  // A duplicate search still reading the records' names stops before they go.
  FDuplicates.reset();
  // The views' cells reach the type cache and the statistics; they go before the readers.
  if (fass) {
    ClearExtSizes();
    FileTypeList().Model().SetFileTypes(nullptr);
    FolderTree().Model().Display.FileTypeIcon = nullptr;
  }
  // The tree's nodes point into the readers and the group records: it goes first.
  FTreeLoading.reset();
  // Readers own their records; an entry left empty by a failed source is skipped.
  m.clear();
  ds.clear();
  engine::FreeFilter(filters);
}

// The fallback covers three cases: no settings function, no such key, and a value that is not a
// whole number. A stored " 12 " gives 12, while "12px" gives the fallback.
int TfrmQuarnelMain::ReadIntSetting(const char* key, int fallback) const {
  if (!FStart.ReadSetting) return fallback;
  const std::optional<QString> v = FStart.ReadSetting(QString::fromLatin1(key));
  if (!v) return fallback;
  bool ok = false;
  const int n = v->trimmed().toInt(&ok);
  return ok ? n : fallback;
}

// Density is 96 times the screen's pixel ratio: 1.5 gives 144. Without a screen it is 96.
void TfrmQuarnelMain::ReadDensity() {
  const QScreen* s = screen();
  CurrentPPI = s ? std::max(1, qRound(96.0 * s->devicePixelRatio())) : 96;
}

// A dialog is a window of its own, so its child widgets give false even when this window is the
// dialog's parent. Objects that are not widgets give false too.
bool TfrmQuarnelMain::BelongsToThisWindow(QObject* object) const {
  auto* w = qobject_cast<QWidget*>(object);
  return w && w->window() == this;
}

// --- showing, closing, sizing ---

void TfrmQuarnelMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Spontaneous show events come from the window system, for instance on restoring a minimised
  // window, and need no new set-up.
  if (event->spontaneous()) return;
  Guarded([this] { FormShow(); });
}

void TfrmQuarnelMain::FormShow() {
  if (!FRestored && !FRestoring && !FStart.BatchMode) fstoreRestorePlacement();
  ShowFreespace();
  UpdateWarningPanel();
  // A failure here says nothing: the switch's own command reports it when the user asks.
  RegisterExplorerIntegration(actWindowsContextMenu->isChecked());
  vst->setDragEnabled(EnableDragDrop);
  vstFiles->setDragEnabled(EnableDragDrop);
  QWindow* w = windowHandle();
  if (w && !FWatchingScreen) {
    FWatchingScreen = true;
    connect(w, &QWindow::screenChanged, this, [this](QScreen* s) {
      Guarded([this, s] {
        if (s) FormAfterMonitorDpiChanged(CurrentPPI, std::max(1, qRound(96.0 * s->devicePixelRatio())));
      });
    });
  }
}

void TfrmQuarnelMain::closeEvent(QCloseEvent* event) {
  // A running scan is cancelled and the window closes once it has cleaned up: the readers
  // must outlive the threads that read them.
  if (ScanInProgress) {
    FCloseAfterScan = true;
    btnCancelClick();
    event->ignore();
    return;
  }
  // The treemap drawing reads the flag to stop early.
  ClosingFlag = true;
  event->accept();
  if (!FStart.BatchMode) {
    fstoreSavePlacement();
    FlushSettings(true);
  }
}

void TfrmQuarnelMain::Exit1Click() { close(); }

void TfrmQuarnelMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  Guarded([this] {
    // The desktop tells no start and end of a drag on the border: a burst of resizes stands for
    // one, and the treemap is drawn once when they stop.
    if (isVisible() && !FStart.BatchMode) {
      // Must come before FormResize: with SizeMoveInProgress set, that call lays out the panels
      // but leaves the treemap to WMExitSizeMove.
      if (!SizeMoveInProgress) WMEnterSizeMove();
      FSizeMoveEnd->start();
    }
    FormResize();
  });
}

void TfrmQuarnelMain::FormResize() {
  if (FStart.BatchMode) return;
  // Keeps at least 60 pixels for the first pane: sizes 40 and 500 become 60 and 480. A total of 60
  // or less is left alone, as nothing would remain for the second pane.
  const QList<int> sizes = spTreemap->sizes();
  if (sizes.size() == 2 && sizes[0] < 60 && sizes[0] + sizes[1] > 60)
    spTreemap->setSizes({60, sizes[0] + sizes[1] - 60});
  // The list is indexed without a check, so TreeStatusPanelWidths must return a width for each
  // panel; the same holds for the files bar below.
  const QList<int> tree = TreeStatusPanelWidths(width());
  for (size_t i = 0; i < sbTreePanels.size(); ++i) sbTreePanels[i]->setFixedWidth(std::max(0, tree[int(i)]));
  const QList<int> files = FilesStatusPanelWidths(width());
  for (size_t i = 0; i < sbFilesPanels.size(); ++i)
    sbFilesPanels[i]->setFixedWidth(std::max(0, files[int(i)]));
  // The edits lie over their combos outside any layout of their own, so they are placed again
  // after a size change.
  SetFileSearchHeightAll();
  if (!SizeMoveInProgress) RedrawTreemap();
}

void TfrmQuarnelMain::WMEnterSizeMove() { SizeMoveInProgress = true; }

// Ends a burst of resizes and draws the treemap that FormResize left out meanwhile.
void TfrmQuarnelMain::WMExitSizeMove() {
  panTop->repaint();
  SizeMoveInProgress = false;
  RedrawTreemap();
}

// --- density and font ---

void TfrmQuarnelMain::FormAfterMonitorDpiChanged(int OldDPI, int NewDPI) {
  if (NewDPI == CurrentPPI && OldDPI != 1) return;
  CurrentPPI = NewDPI;
  TreeRowHeight = QFontMetrics(lblFontSize->font()).height() + 7;
  for (QTreeView* view : {vst, vstFiles, vstExt}) {
    view->setUpdatesEnabled(false);
    view->setFont(lblFontSize->font());
    view->header()->setFont(lblFontSize->font());
    view->header()->setFixedHeight(TreeRowHeight);
    views::WidenSectionsToTitles(*view->header());
    view->setUniformRowHeights(true);
    view->setUpdatesEnabled(true);
    view->viewport()->update();
  }
  if (fass) FileTypeList().SetRowHeight(TreeRowHeight);
  const int barHeight = 5 + lblSelect->height();
  for (QStatusBar* bar : {sbFiles, sbTree}) {
    bar->setFont(lblSelect->font());
    bar->setFixedHeight(barHeight);
  }
  FormResize();
  RedrawTreemap();
  const TPictureChoice pictures = PicturesForDensity(CurrentPPI);
  for (QLabel* small : {imQuarnel, imQuarnel2, imSearch}) small->setVisible(pictures.Small);
  for (QLabel* large : {imQuarnelLarge, imQuarnelLarge2, imSearchLarge}) large->setVisible(pictures.Large);
  SetFileSearchHeightAll();
  sbFilter->update();
}

bool TfrmQuarnelMain::FormMouseWheel(int wheelDelta, bool ctrlHeld) {
  if (!ctrlHeld) return false;
  TreeFontHeight = StepTreeFontHeight(TreeFontHeight, wheelDelta);
  QFont f = lblFontSize->font();
  f.setPixelSize(ViewFontPixelSize(TreeFontHeight, FontDpi(this)));
  lblFontSize->setFont(f);
  QFont hint = QToolTip::font();
  hint.setPixelSize(f.pixelSize());
  QToolTip::setFont(hint);
  FormAfterMonitorDpiChanged(1, CurrentPPI);
  vst->viewport()->update();
  if (FStart.WriteSetting)
    FStart.WriteSetting(QStringLiteral("fontheight4"), QString::number(TreeFontHeight));
  return true;
}

// Lays the edit over the combo's text part: a combo 200 wide gets an edit 181 wide. The combo's
// geometry is used unchanged, so both must have the same parent. Equal minimum and maximum heights
// fix the height, and raise() keeps the combo from covering the edit.
void TfrmQuarnelMain::SetFileSearchHeight(QLineEdit* edit, QComboBox* combo) {
  const QRect g = combo->geometry();
  edit->setMinimumHeight(g.height());
  edit->setMaximumHeight(g.height());
  // Leave the combo's drop-down button visible and clickable.
  edit->setGeometry(g.left(), g.top(), std::max(0, g.width() - 19), g.height());
  edit->raise();
}

void TfrmQuarnelMain::SetFileSearchHeightAll() {
  SetFileSearchHeight(edFileSearch, cbFileSearch);
  SetFileSearchHeight(edFilterInclude, cbFilterInclude);
  SetFileSearchHeight(edFilterExclude, cbFilterExclude);
}

// --- the notices ---

void TfrmQuarnelMain::UpdateWarningPanel() {
  // Only while some NTFS drive cannot be read raw, and not once the user has dismissed it.
  panWarning->setVisible(!cbDontShowWarning->isChecked() && !MissingRawAccess().empty());
  lblWarning->setVisible(!cbDontShowWarning->isChecked());
  imWarning->setVisible(!lblWarning->isHidden());
  cbDontShowWarning->setVisible(!lblWarning->isHidden());
}

void TfrmQuarnelMain::cbDontShowWarningClick() {
  Guarded([this] {
    UpdateWarningPanel();
    if (SaveSettings) SaveSettings();
  });
}

// --- look ---

void TfrmQuarnelMain::SetupQuarnelTheme(int forcetheme) {
  UITheme = NormalizeUITheme(forcetheme == -1 ? ReadIntSetting("uitheme", 0) : forcetheme);
  const bool desktopDark =
      UITheme == 0 && (FStart.DesktopPrefersDark ? FStart.DesktopPrefersDark() : app::IsWindowsDarkMode());
  const bool systemAccount = FStart.SystemAccount ? FStart.SystemAccount() : platform::IsSystemAccount();
  DarkThemeActive = ResolveDarkTheme(UITheme, desktopDark, systemAccount);
  // A style that cannot be made leaves the current one, without a message.
  ApplyStyle(StyleNameFor(DarkThemeActive, platform::StartupValues().UseClassicTheme));

  const TStyleColors style = StyleColors();
  FSelectionColor = SelectionColor(DarkThemeActive, QColorToTColor(style.Highlight));
  const QColor selection = TColorToQColor(FSelectionColor);
  if (DarkThemeActive)
    JvGradient3->SetColors(TColorToQColor(ScaleColorLuminance(FSelectionColor, 0.8)), selection);
  else
    JvGradient3->SetColors(Qt::yellow, Qt::white);
  for (QTreeView* view : {vst, vstExt, vstFiles}) {
    QPalette p = view->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
      p.setColor(group, QPalette::Highlight, selection);
      p.setColor(group, QPalette::HighlightedText, style.Text);
    }
    view->setPalette(p);
  }
  {
    QPalette p = lblWarning->palette();
    p.setColor(QPalette::WindowText, WarningTextColor(QApplication::palette()));
    lblWarning->setPalette(p);
  }
  const bool gradients = !DarkThemeActive && !FBlackWindowScheme;
  JvGradient1->setVisible(gradients);
  JvGradient2->setVisible(gradients);
  for (QTreeView* view : {vst, vstFiles, vstExt}) TintSortColumn(view);
  AssignMenuAccessKeys();
  SetFileSearchHeightAll();
}

void TfrmQuarnelMain::AssignMenuAccessKeys() {
  // The menu bar's titles; the items get theirs from their menus (TAccessKeyMenu), since the
  // actions are shared with the pop-ups, which get no letters.
  const QStringList titles = AssignAccessKeys({File1->title(), Options1->title()});
  // The results are taken in the order the titles were passed.
  File1->setTitle(titles[0]);
  Options1->setTitle(titles[1]);
}

// The colours are left on the view as dynamic properties. Setting one does not repaint, hence the
// update at the end.
void TfrmQuarnelMain::TintSortColumn(QTreeView* view) {
  const TColor window = QColorToTColor(StyleColors().Window);
  view->setProperty("columnColor", TColorToQColor(ColumnColor(DarkThemeActive, window, false)));
  view->setProperty("sortColumnColor", TColorToQColor(ColumnColor(DarkThemeActive, window, true)));
  view->viewport()->update();
}

// --- display unit ---

QString TfrmQuarnelMain::FormatSize(uint64_t count) const {
  // The namespace is needed: a plain FormatSize would find this member and not the free function
  // with four parameters.
  return mainwindow::FormatSize(count, FDisplayUnit, TreeDecimals, QLocale());
}

std::array<std::pair<QAction*, TDisplayUnit>, 6> TfrmQuarnelMain::DisplayUnitActions() const {
  return {{{actDisplayDynamic, TDisplayUnit::Dynamic},
           {actDisplayBytes, TDisplayUnit::Bytes},
           {actDisplayKB, TDisplayUnit::KB},
           {actDisplayMB, TDisplayUnit::MB},
           {actDisplayGB, TDisplayUnit::GB},
           {actDisplayTB, TDisplayUnit::TB}}};
}

void TfrmQuarnelMain::actDisplayDynamicExecute() {
  Guarded([this] {
    for (const auto& [action, unit] : DisplayUnitActions())
      if (action->isChecked()) FDisplayUnit = unit;
    for (QTreeView* view : {vst, vstFiles, vstExt}) view->viewport()->update();
    RedrawTreemap();
    ShowFreespace();
    FolderTree().UpdateTreeSelectionSummary();
    UpdateFileSelectionSummary();
    ShowFileListTotals();
    SaveSettings();
  });
}

// --- keys and wheel ---

bool TfrmQuarnelMain::FormKeyDown(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat) {
  const bool keypad = modifiers & Qt::KeypadModifier;
  const auto runIfEnabled = [](QAction* a) {
    if (a->isEnabled()) a->trigger();
    return true;
  };
  if (keypad && key == Qt::Key_Slash) return runIfEnabled(actSelectParent);
  if (keypad && key == Qt::Key_Asterisk) return runIfEnabled(actReselectChild);
  // A held key zooms once.
  if (keypad && key == Qt::Key_Plus) return autoRepeat || runIfEnabled(actZoom);
  if (keypad && key == Qt::Key_Minus) return autoRepeat || runIfEnabled(actUnzoom);
  if (key == Qt::Key_F5 && (modifiers & ~Qt::KeypadModifier) == Qt::ControlModifier)
    return runIfEnabled(actScan);
  if (key == Qt::Key_Escape) {
    if (!btnCancel->isHidden() && btnCancel->isEnabled()) btnCancel->click();
    return true;
  }
  return false;
}

bool TfrmQuarnelMain::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride: {
      // In an edit box Del and Enter edit the text instead of deleting or opening items.
      auto* ke = static_cast<QKeyEvent*>(event);
      if (qobject_cast<QLineEdit*>(watched) && BelongsToThisWindow(watched)) {
        const auto mods = ke->modifiers() & ~Qt::KeypadModifier;
        const int k = ke->key();
        if (mods == Qt::NoModifier && (k == Qt::Key_Delete || k == Qt::Key_Return || k == Qt::Key_Enter)) {
          ke->accept();
          return true;
        }
      }
      break;
    }
    case QEvent::KeyPress: {
      // The form sees every key before the focused control and passes it on.
      QWidget* first = QApplication::focusWidget();
      if (!first) first = this;
      if (watched == first && BelongsToThisWindow(watched)) {
        auto* ke = static_cast<QKeyEvent*>(event);
        Guarded([&] { FormKeyDown(ke->key(), ke->modifiers(), ke->isAutoRepeat()); });
      }
      break;
    }
    case QEvent::Wheel: {
      auto* we = static_cast<QWheelEvent*>(event);
      if (BelongsToThisWindow(watched) && (we->modifiers() & Qt::ControlModifier)) {
        bool taken = false;
        Guarded([&] { taken = FormMouseWheel(we->angleDelta().y(), true); });
        if (taken) {
          we->accept();
          return true;
        }
      }
      break;
    }
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

// --- messages and exceptions ---

int TfrmQuarnelMain::MessageDlg(const QString& Msg, app::TMsgDlgType DlgType, app::TMsgDlgButtons Buttons,
                                int HelpCtx, const QString& tdMessage) {
  return app::TaskMessageDlg(this, Msg, DlgType, Buttons, HelpCtx, tdMessage);
}

// typeid compares the exact type: std::bad_alloc itself is shown in a box, while a class derived
// from it, such as std::bad_array_new_length, is just logged.
void TfrmQuarnelMain::ApplicationEvents1Exception(const std::exception& e) {
  const QString message = QString::fromUtf8(e.what());
  Log(Translate("Unhandled exception:") + u' ' + message);
  // Only running out of memory is worth interrupting the user for.
  if (typeid(e) == typeid(std::bad_alloc))
    MessageDlg(Translate("Out of memory:") + u' ' + message, app::TMsgDlgType::mtError, app::mbOK, 0);
}

// Rethrows to sort the exception by type; one not derived from std::exception has no text and is
// just logged.
void TfrmQuarnelMain::ApplicationEvents1Exception(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    // Reporting can itself throw, for instance when memory has run out, and that second exception
    // is dropped so it cannot escape from the handler.
    try {
      ApplicationEvents1Exception(ex);
    } catch (...) {
    }
  } catch (...) {
    Log(Translate("Unhandled exception:") + QStringLiteral(" unknown exception"));
  }
}

}  // namespace quarnel::mainwindow
