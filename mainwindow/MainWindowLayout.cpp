// The widgets of the main window, top to bottom. Positions and sizes are 96-dpi pixels.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "mainwindow/Pictures.h"
#include "mainwindow/QtColor.h"
#include "mainwindow/TEdit.h"
#include "mainwindow/TGradient.h"
#include "mainwindow/TStatusLabel.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/Translate.h"
#include "views/TExtListView.h"
#include "views/TFileListView.h"
#include "views/TFolderTreeView.h"
#include "views/TTreemapPaintBox.h"

namespace quarnel::mainwindow {

namespace {

// Returns the pointer with its own type, so a widget can be created, named and assigned in one
// expression.
template <class W>
W* Named(W* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

// When made is given, that label is used and the text and parent arguments are ignored, so the
// caller must have passed both to the label itself. The label ends up sized to its present text
// and font; a longer text set later does not widen it.
QLabel* Label(QWidget* parent, const char* name, const QString& text, int x, int y, bool bold = false,
              QLabel* made = nullptr) {
  auto* l = Named(made ? made : new QLabel(text, parent), name);
  if (bold) {
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
  }
  // Sizing comes after the bold font is set, because bold text is wider.
  l->move(x, y);
  l->adjustSize();
  return l;
}

// The pixmap is scaled to the square, so one with more pixels looks sharper but takes no more
// room. Position and size hold only where no layout manages the label; the About page fixes the
// size separately.
QLabel* Picture(QWidget* parent, const char* name, const QPixmap& pm, int x, int y, int size) {
  auto* l = Named(new QLabel(parent), name);
  l->setPixmap(pm);
  l->setGeometry(x, y, size, size);
  l->setScaledContents(true);
  return l;
}

QWidget* FixedPanel(QWidget* parent, const char* name, int height) {
  auto* p = Named(new QWidget(parent), name);
  p->setFixedHeight(height);
  return p;
}

}  // namespace

// The actions must exist before this runs, since several buttons take their text and state from
// them. Panels appear in the order in which they are added to the column, and all but the pages
// have a fixed height.
void TfrmQuarnelMain::CreateLayout() {
  auto* central = Named(new QWidget(this), "central");
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Has to come before CreateHeader, which asks for centralWidget() as the parent of its panel.
  setCentralWidget(central);

  // 1. Update notice.
  panUpdateAvailable = FixedPanel(central, "panUpdateAvailable", 36);
  // Created before the labels and buttons of the panel: Qt stacks later siblings above earlier
  // ones, so the gradient stays behind them. It is not part of the row layout.
  JvGradient3 =
      Named(new TGradient(panUpdateAvailable, Qt::yellow, Qt::white, Qt::Horizontal), "JvGradient3");
  {
    auto* row = new QHBoxLayout(panUpdateAvailable);
    row->setContentsMargins(8, 4, 8, 4);
    imUpdateAvailable = Named(new QLabel(panUpdateAvailable), "imUpdateAvailable");
    imUpdateAvailable->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(24, 24));
    lblUpdateAvailable = Named(
        new QLabel(
            QStringLiteral("An update is available. Click on the \"View Update\" button to learn more."),
            panUpdateAvailable),
        "lblUpdateAvailable");
    btnViewUpdate = Named(new QPushButton(Translate("View Update"), panUpdateAvailable), "btnViewUpdate");
    btnDismiss = Named(new QPushButton(Translate("Dismiss"), panUpdateAvailable), "btnDismiss");
    row->addWidget(imUpdateAvailable);
    row->addWidget(lblUpdateAvailable, 1);
    row->addWidget(btnViewUpdate);
    row->addWidget(btnDismiss);
  }
  // A hidden panel takes no room in the column, so the widgets below move up until it is shown.
  panUpdateAvailable->hide();
  column->addWidget(panUpdateAvailable);

  // 2. Administrator notice.
  panWarning = FixedPanel(central, "panWarning", 40);
  {
    auto* row = new QHBoxLayout(panWarning);
    row->setContentsMargins(8, 4, 8, 4);
    btnRestart = Named(new QPushButton(actRestartAsAdmin->text(), panWarning), "btnRestart");
    // The changed signal reports later changes only, so the present state is copied by hand first.
    // The button's text is read once above and does not follow the action.
    btnRestart->setEnabled(actRestartAsAdmin->isEnabled());
    connect(actRestartAsAdmin, &QAction::changed, btnRestart,
            [this] { btnRestart->setEnabled(actRestartAsAdmin->isEnabled()); });
    connect(btnRestart, &QPushButton::clicked, actRestartAsAdmin, &QAction::trigger);
    imWarning = Named(new QLabel(panWarning), "imWarning");
    imWarning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(24, 24));
    lblWarning =
        Named(new QLabel(Translate("Quarnel cannot read some NTFS drives directly, so it scans them folder "
                                   "by folder: much slower, and folders you may not open are left out. "
                                   "Click on the \"Ask for Raw Disk Access\" button to be asked for read "
                                   "access to them."),
                         panWarning),
              "lblWarning");
    lblWarning->setWordWrap(true);
    cbDontShowWarning =
        Named(new QCheckBox(Translate("Don't show this again"), panWarning), "cbDontShowWarning");
    // clicked answers the user only; ticking the box from code with setChecked does not call the
    // handler.
    connect(cbDontShowWarning, &QCheckBox::clicked, this, &TfrmQuarnelMain::cbDontShowWarningClick);
    row->addWidget(btnRestart);
    row->addWidget(imWarning);
    row->addWidget(lblWarning, 1);
    row->addWidget(cbDontShowWarning);
  }
  column->addWidget(panWarning);

  // 3. Source and drive header, and the title.
  CreateHeader();
  column->addWidget(panTop);

  // 4. Scan filter.
  panFilter = FixedPanel(central, "panFilter", 51);
  {
    auto* grid = new QGridLayout(panFilter);
    grid->setContentsMargins(8, 2, 8, 2);
    grid->setVerticalSpacing(2);
    lblFilterInclude = Named(new QLabel(Translate("Include Filter:"), panFilter), "lblFilterInclude");
    lblFilterExclude = Named(new QLabel(Translate("Exclude Filter:"), panFilter), "lblFilterExclude");
    cbFilterInclude = Named(new QComboBox(panFilter), "cbFilterInclude");
    cbFilterExclude = Named(new QComboBox(panFilter), "cbFilterExclude");
    edFilterInclude = Named(new TEdit(panFilter), "edFilterInclude");
    edFilterExclude = Named(new TEdit(panFilter), "edFilterExclude");
    // Radio buttons exclude each other within one parent. This pair in panFilter is therefore
    // independent of the similar pair in panSearch on the file page.
    rbMatchFilenameFilter =
        Named(new QRadioButton(Translate("Match file name only"), panFilter), "rbMatchFilenameFilter");
    rbMatchPathFilter =
        Named(new QRadioButton(Translate("Match entire path"), panFilter), "rbMatchPathFilter");
    rbMatchPathFilter->setChecked(true);
    btnClearFilters = Named(new QPushButton(Translate("Clear"), panFilter), "btnClearFilters");
    btnApply = Named(new QPushButton(actApplyFilter->text(), panFilter), "btnApply");
    btnApply->setDefault(true);
    connect(btnApply, &QPushButton::clicked, actApplyFilter, &QAction::trigger);
    grid->addWidget(lblFilterInclude, 0, 0);
    grid->addWidget(cbFilterInclude, 0, 1);
    grid->addWidget(lblFilterExclude, 1, 0);
    grid->addWidget(cbFilterExclude, 1, 1);
    grid->addWidget(rbMatchFilenameFilter, 0, 2);
    grid->addWidget(rbMatchPathFilter, 1, 2);
    grid->addWidget(btnClearFilters, 0, 3);
    grid->addWidget(btnApply, 1, 3);
    // Only the column with the combos grows with the window.
    grid->setColumnStretch(1, 1);
    // The edit boxes lie over their history combos (SetFileSearchHeight).
    edFilterInclude->raise();
    edFilterExclude->raise();
  }
  panFilter->hide();
  column->addWidget(panFilter);

  // 5. Pages.
  PageControl1 = Named(new QTabWidget(central), "PageControl1");
  // Tab height is the style's own (about 22 pixels): a style sheet here would pin the pages to
  // the style they were made with and break the switch between looks.
  CreateTreePage();
  CreateFilesPage();
  CreateAboutPage();
  // The stretch of 1 gives the pages all the height that the fixed panels leave.
  column->addWidget(PageControl1, 1);
}

// Panel1 has no layout: its children stand at fixed coordinates, so moving one means checking its
// neighbours by hand. Panel1 and Panel2 themselves share the width through the row layout.
void TfrmQuarnelMain::CreateHeader() {
  panTop = FixedPanel(centralWidget(), "panTop", 83);
  auto* row = new QHBoxLayout(panTop);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  Panel1 = Named(new QWidget(panTop), "Panel1");
  JvGradient2 =
      Named(new TGradient(Panel1, Qt::white, TColorToQColor(0xEFE4DA), Qt::Vertical), "JvGradient2");
  lblSelect = Label(Panel1, "lblSelect", Translate("Select:"), 10, 8);
  cbDrive = Named(new QComboBox(Panel1), "cbDrive");
  cbDrive->setGeometry(10, 26, 210, 26);
  btnScan = Named(new QPushButton(actScan->text(), Panel1), "btnScan");
  btnScan->setGeometry(228, 26, 80, 26);
  // As with btnRestart, the first state is copied here and later ones arrive through changed.
  btnScan->setEnabled(actScan->isEnabled());
  connect(actScan, &QAction::changed, btnScan, [this] { btnScan->setEnabled(actScan->isEnabled()); });
  connect(btnScan, &QPushButton::clicked, actScan, &QAction::trigger);
  btnCancel = Named(new QPushButton(Translate("Cancel"), Panel1), "btnCancel");
  // Covers the same rectangle as btnScan and was created later, so it lies on top whenever it is
  // shown.
  btnCancel->setGeometry(228, 26, 80, 26);
  btnCancel->hide();
  sbFilter = Named(new QToolButton(Panel1), "sbFilter");
  sbFilter->setGeometry(314, 26, 26, 26);
  {
    QIcon icon;
    // QIcon picks from its pixmaps by the size it has to draw, so both pictures go into one icon.
    icon.addPixmap(FilterPicture(18, 1));
    icon.addPixmap(FilterPicture(18, 2));
    sbFilter->setIcon(icon);
  }
  sbFilter->setIconSize(QSize(18, 18));
  sbFilter->setCheckable(true);
  sbFilter->setToolTip(actFilterScanResults->text());
  // The action holds the state and the button mirrors it. The direct call below is needed because
  // changed is not emitted for a state the action already has.
  const auto syncFilterButton = [this] {
    sbFilter->setEnabled(actFilterScanResults->isEnabled());
    sbFilter->setChecked(actFilterScanResults->isChecked());
  };
  syncFilterButton();
  connect(actFilterScanResults, &QAction::changed, sbFilter, syncFilterButton);
  connect(sbFilter, &QToolButton::clicked, actFilterScanResults, &QAction::trigger);
  // The text appears twice because Label ignores its own text argument when it receives a
  // ready-made label.
  lblStatus = Label(Panel1, "lblStatus", Translate("Ready..."), 10, 56, false,
                    new TStatusLabel(Translate("Ready..."), Panel1));
  ProgressBar1 = Named(new QProgressBar(Panel1), "ProgressBar1");
  ProgressBar1->setGeometry(10, 72, 358, 8);
  // Hides the text inside the bar only; text() still returns it for the label below.
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  // The bar is too thin to hold its text: the percentage stands above its right end, at the
  // end of the status line, while it fills.
  lblStatus->resize(298, lblStatus->height());
  lblProgressPercent = Label(Panel1, "lblProgressPercent", QString(), 308, 56);
  lblProgressPercent->setGeometry(308, 56, 60, lblStatus->height());
  lblProgressPercent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // At the minimum the label is blank, so an idle bar shows no "0%". A value of 25 in the range 0
  // to 100 shows "25%".
  connect(ProgressBar1, &QProgressBar::valueChanged, lblProgressPercent, [this](int value) {
    lblProgressPercent->setText(value > ProgressBar1->minimum() ? ProgressBar1->text() : QString());
  });
  Bevel1 = Named(new QFrame(Panel1), "Bevel1");
  Bevel1->setFrameShape(QFrame::VLine);
  Bevel1->setFrameShadow(QFrame::Sunken);
  // Stands between the bar, which ends at 368, and the captions of the drive values, which start
  // at 392.
  Bevel1->setGeometry(380, 6, 2, 71);

  const QString na = Translate("n/a");
  // Three columns: captions at cx, main values at vx, and the serial number and percentages 110
  // pixels further right at px.
  const int cx = 392, vx = kDriveHeaderValueX, px = kDriveHeaderValueX + 110;
  lblSelection = Label(Panel1, "lblSelection", Translate("Selection:"), cx, 6);
  // The source's names can be long (several folders): cut with an ellipsis, whole in the tooltip.
  lblDrive = Label(Panel1, "lblDrive", na, vx, 6, true, new TStatusLabel(na, Panel1));
  lblDriveSerial = Label(Panel1, "lblDriveSerial", na, px, 6, true, new TStatusLabel(na, Panel1));
  lblTotal_Space = Label(Panel1, "lblTotal_Space", Translate("Total Space:"), cx, 21);
  lblTotalSpace = Label(Panel1, "lblTotalSpace", na, vx, 21, true);
  lblSpace_Used = Label(Panel1, "lblSpace_Used", Translate("Space Used:"), cx, 36);
  lblSpaceUsed = Label(Panel1, "lblSpaceUsed", na, vx, 36, true);
  lblSpaceUsedPerc = Label(Panel1, "lblSpaceUsedPerc", na, px, 36, true);
  lblSpace_Free = Label(Panel1, "lblSpace_Free", Translate("Space Free:"), cx, 51);
  lblSpaceFree = Label(Panel1, "lblSpaceFree", na, vx, 51, true);
  lblSpaceFreePerc = Label(Panel1, "lblSpaceFreePerc", na, px, 51, true);
  lblReserved_Space = Label(Panel1, "lblReserved_Space", Translate("Reserved Space:"), cx, 66);
  lblReservedSpace = Label(Panel1, "lblReservedSpace", na, vx, 66, true);
  // Label sized these to fit "n/a", so real values would be cut off without a wider box. The 108
  // pixels of lblDrive end 2 short of the px column; the serial number has nothing to its right in
  // its row and gets 250.
  for (QLabel* value : {lblDrive, lblDriveSerial, lblTotalSpace, lblSpaceUsed, lblSpaceUsedPerc, lblSpaceFree,
                        lblSpaceFreePerc, lblReservedSpace})
    value->resize(value == lblDrive ? 108 : value == lblDriveSerial ? 250 : 100, value->height());
  lblFontSize = Label(Panel1, "lblFontSize", QStringLiteral("Wj"), 0, 0);
  lblFontSize->hide();
  row->addWidget(Panel1, 1);

  Panel2 = Named(new QWidget(panTop), "Panel2");
  // 392 wide where there is room; in a narrow window the logo panel gives way, not the drive
  // header's values (Panel1's minimum width holds them, see DoFormLocalisation).
  Panel2->setMinimumWidth(kLogoPanelMinWidth);
  Panel2->setMaximumWidth(392);
  JvGradient1 =
      Named(new TGradient(Panel2, Qt::white, TColorToQColor(0xEFE4DA), Qt::Vertical), "JvGradient1");
  // The two logos fill the same square, the second above the first. Neither is hidden here, so
  // showing the right one is left to later code.
  imQuarnel = Picture(Panel2, "imQuarnel", QuarnelLogo(64, 1), 12, 10, 64);
  imQuarnelLarge = Picture(Panel2, "imQuarnelLarge", QuarnelLogo(64, 2), 12, 10, 64);
  lblQuarnel = Label(Panel2, "lblQuarnel", QString(), 88, 30, true);
  {
    // Works on a copy of the label's font, so the bold set by Label is kept. The label was sized
    // while empty and no layout manages it, so it needs a new size once its text is set.
    QFont f = lblQuarnel->font();
    f.setPixelSize(20);
    lblQuarnel->setFont(f);
  }
  row->addWidget(Panel2, 1);
}

// Two nested splitters: spTreemap puts the lists above the treemap, and in its upper part spExt
// puts the folder tree beside the file types. A splitter takes in child widgets in the order they
// are created, so that order fixes the indexes used for stretch factors and sizes.
void TfrmQuarnelMain::CreateTreePage() {
  tsTree = Named(new QWidget(PageControl1), "tsTree");
  auto* page = new QVBoxLayout(tsTree);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  panTreeView = Named(new QWidget(tsTree), "panTreeView");
  auto* inner = new QVBoxLayout(panTreeView);
  inner->setContentsMargins(0, 0, 0, 0);
  spTreemap = Named(new QSplitter(Qt::Vertical, panTreeView), "spTreemap");
  spTreemap->setHandleWidth(4);
  // Dragging the handle cannot shrink a part to nothing; together with the minimum height below,
  // the treemap panel keeps at least 30 pixels.
  spTreemap->setChildrenCollapsible(false);
  spExt = Named(new QSplitter(Qt::Horizontal, spTreemap), "spExt");
  spExt->setChildrenCollapsible(false);
  vst = Named(new views::TFolderTreeView(spExt), "vst");
  panExt = Named(new QWidget(spExt), "panExt");
  {
    auto* l = new QVBoxLayout(panExt);
    l->setContentsMargins(0, 0, 0, 0);
    // FileTypeList casts vstExt back to this very type, so the two have to change together.
    vstExt = Named(new views::TExtListView(panExt), "vstExt");
    l->addWidget(vstExt);
  }
  // The extra width of a larger window goes to the folder tree; the file types keep theirs.
  spExt->setStretchFactor(0, 1);
  spExt->setStretchFactor(1, 0);
  // Gives 776 to the tree and 488 to the file types. The splitter scales both if its real width is
  // not their sum.
  spExt->setSizes({1264 - 488, 488});

  panTreemap = Named(new QWidget(spTreemap), "panTreemap");
  panTreemap->setMinimumHeight(30);
  {
    auto* l = new QVBoxLayout(panTreemap);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    panTreemapLabel = FixedPanel(panTreemap, "panTreemapLabel", 18);
    auto* strip = new QHBoxLayout(panTreemapLabel);
    strip->setContentsMargins(2, 0, 2, 0);
    sbUnzoom = Named(new QToolButton(panTreemapLabel), "sbUnzoom");
    sbUnzoom->setText(QStringLiteral(".."));
    sbUnzoom->setToolTip(actUnzoom->text());
    // Both strip buttons start hidden, and the caption then has the strip to itself.
    sbUnzoom->hide();
    sbResetTreeExpansion = Named(new QToolButton(panTreemapLabel), "sbResetTreeExpansion");
    sbResetTreeExpansion->setText(QStringLiteral("\\"));
    sbResetTreeExpansion->setToolTip(actResetTreeExpansion->text());
    sbResetTreeExpansion->hide();
    strip->addWidget(sbUnzoom);
    strip->addWidget(sbResetTreeExpansion);
    // What the treemap shows: the sources' roots or the zoomed folder.
    auto* caption = Named(new QLabel(panTreemapLabel), "lblTreemapCaption");
    // By default a label guesses whether its text is rich text. Folder names must appear letter
    // for letter, even if they look like markup.
    caption->setTextFormat(Qt::PlainText);
    strip->addWidget(caption, 1);
    l->addWidget(panTreemapLabel);
    pbTreemap = Named(new views::TTreemapPaintBox(panTreemap), "pbTreemap");
    l->addWidget(pbTreemap, 1);
  }
  // As above, a taller window gives its extra height to the lists, not to the treemap.
  spTreemap->setStretchFactor(0, 1);
  spTreemap->setStretchFactor(1, 0);
  spTreemap->setSizes({400, 223});
  inner->addWidget(spTreemap);
  page->addWidget(panTreeView, 1);

  sbTree = Named(new QStatusBar(tsTree), "sbTree");
  sbTree->setSizeGripEnabled(false);
  // The panels are reached by their index in sbTreePanels, so they must be added in display order,
  // and building the page twice would append a second set.
  for (int i = 0; i < 2; ++i) {
    auto* panel = new QLabel(sbTree);
    panel->setObjectName(QStringLiteral("sbTreePanel%1").arg(i));
    sbTree->addWidget(panel);
    sbTreePanels.push_back(panel);
  }
  page->addWidget(sbTree);
  PageControl1->addTab(tsTree, Translate("Tree View"));
}

// Signals are connected later, in SetupFileList, so the start values set here do not set off a
// search.
void TfrmQuarnelMain::CreateFilesPage() {
  tsFiles = Named(new QWidget(PageControl1), "tsFiles");
  auto* page = new QVBoxLayout(tsFiles);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  // The search panel has no layout either. Its first row stands near the top and its second at
  // about 30, within the height of 55.
  panSearch = FixedPanel(tsFiles, "panSearch", 55);
  rbMatchFilename = Named(new QRadioButton(Translate("Match file name only"), panSearch), "rbMatchFilename");
  rbMatchFilename->setToolTip(Translate("(Fast)"));
  rbMatchFilename->setChecked(true);
  rbMatchFilename->setGeometry(8, 4, 150, 20);
  rbMatchPath = Named(new QRadioButton(Translate("Match entire path"), panSearch), "rbMatchPath");
  rbMatchPath->setToolTip(Translate("(Warning: can be slow!)"));
  rbMatchPath->setGeometry(160, 4, 140, 20);
  lblMaxFilesToDisplay = Label(panSearch, "lblMaxFilesToDisplay", Translate("Max files to display:"), 310, 7);
  cbMaxFiles = Named(new QComboBox(panSearch), "cbMaxFiles");
  cbMaxFiles->addItems({Translate("ALL"), "100", "1000", "10000", "100000"});
  // Index 2 is "1000": "ALL" is 0 and "100" is 1. A new entry placed before it would shift the
  // preselected limit.
  cbMaxFiles->setCurrentIndex(2);
  cbMaxFiles->setToolTip(Translate("(Selecting ALL can be very slow!)"));
  cbMaxFiles->setGeometry(430, 3, 90, 22);
  cbShowFolders = Named(new QCheckBox(Translate("Folders"), panSearch), "cbShowFolders");
  cbShowFolders->setGeometry(530, 4, 80, 20);
  lblFindDups = Label(panSearch, "lblFindDups", Translate("Duplicate Files:"), 615, 7);
  cbDups = Named(new QComboBox(panSearch), "cbDups");
  cbDups->addItems({Translate("Don't locate duplicates"), Translate("Locate by Name, Size"),
                    Translate("Locate by Name, Size, Date")});
  cbDups->setGeometry(715, 3, 200, 22);
  cbDupsOnly = Named(new QCheckBox(Translate("Duplicates only"), panSearch), "cbDupsOnly");
  cbDupsOnly->setGeometry(925, 4, 130, 20);
  // Two pictures for one spot, handled like the logos in the header.
  imSearch = Picture(panSearch, "imSearch", SearchPicture(20, 1), 8, 30, 20);
  imSearchLarge = Picture(panSearch, "imSearchLarge", SearchPicture(20, 2), 8, 30, 20);
  cbFileSearch = Named(new QComboBox(panSearch), "cbFileSearch");
  cbFileSearch->setGeometry(34, 29, 520, 24);
  edFileSearch = Named(new TEdit(panSearch), "edFileSearch");
  // The edit box must lie above its history combo to receive clicks and typing. It gets no
  // geometry here; PageControl1Change calls SetFileSearchHeightAll when the page is opened.
  edFileSearch->raise();
  btnClear = Named(new QPushButton(Translate("Clear"), panSearch), "btnClear");
  btnClear->setGeometry(562, 29, 75, 24);
  page->addWidget(panSearch);

  // FileList relies on this exact type in its cast.
  vstFiles = Named(new views::TFileListView(tsFiles), "vstFiles");
  page->addWidget(vstFiles, 1);

  sbFiles = Named(new QStatusBar(tsFiles), "sbFiles");
  sbFiles->setSizeGripEnabled(false);
  // Panel 0 shows the selection, panel 1 the path from HotPathChanged and panel 2 the totals or
  // the search message. The code above uses these numbers directly.
  for (int i = 0; i < 3; ++i) {
    auto* panel = new QLabel(sbFiles);
    panel->setObjectName(QStringLiteral("sbFilesPanel%1").arg(i));
    sbFiles->addWidget(panel);
    sbFilesPanels.push_back(panel);
  }
  page->addWidget(sbFiles);
  PageControl1->addTab(tsFiles, Translate("File View"));
}

void TfrmQuarnelMain::CreateAboutPage() {
  tsAbout = Named(new QWidget(PageControl1), "tsAbout");
  auto* page = new QVBoxLayout(tsAbout);
  page->setContentsMargins(0, 0, 0, 0);
  panAbout = Named(new QWidget(tsAbout), "panAbout");
  page->addWidget(panAbout);

  auto* grid = new QGridLayout(panAbout);
  grid->setContentsMargins(24, 20, 24, 20);
  grid->setHorizontalSpacing(20);
  auto* logos = new QGridLayout();
  // Position and size given here are overridden by the layout, so the size is fixed again below;
  // otherwise the grid could stretch the pictures.
  imQuarnel2 = Picture(panAbout, "imQuarnel2", QuarnelLogo(80, 1), 0, 0, 80);
  imQuarnelLarge2 = Picture(panAbout, "imQuarnelLarge2", QuarnelLogo(80, 2), 0, 0, 80);
  imQuarnel2->setFixedSize(80, 80);
  imQuarnelLarge2->setFixedSize(80, 80);
  // Both logos go into the same cell, where they overlap instead of standing side by side.
  logos->addWidget(imQuarnel2, 0, 0);
  logos->addWidget(imQuarnelLarge2, 0, 0);
  // Spans three rows and sticks to the top, so the logo does not push the first text rows apart.
  grid->addLayout(logos, 0, 0, 3, 1, Qt::AlignTop);

  // Word wrap lets the paragraphs follow the window's width. Headings become bold at 14 pixels.
  const auto text = [this](const char* name, const QString& t, bool heading = false) {
    auto* l = Named(new QLabel(t, panAbout), name);
    l->setWordWrap(true);
    if (heading) {
      QFont f = l->font();
      f.setBold(true);
      f.setPixelSize(14);
      l->setFont(f);
    }
    return l;
  };
  lblQuarnel2 = text("lblQuarnel2", QString(), true);
  {
    // Starts from the heading font, so the title stays bold and only grows from 14 to 20 pixels.
    QFont f = lblQuarnel2->font();
    f.setPixelSize(20);
    lblQuarnel2->setFont(f);
  }
  lblVersionDate2 = text("lblVersionDate2", QString());
  lblWhatIsQuarnel = text("lblWhatIsQuarnel", Translate("What is Quarnel?"), true);
  // The sentences are translated one by one and joined with a space, so neither part should bring
  // its own space at the join.
  lblPara1 =
      text("lblPara1",
           Translate("Quarnel shows where the space on your drives has gone. It reads every file and folder "
                     "of a drive, a folder or a saved scan and adds up their sizes.") +
               u' ' +
               Translate("The results appear as a folder tree, a list of the largest files, a list of file "
                         "types and a treemap in which every file is a rectangle sized by the space it "
                         "takes."));
  lblPara2 =
      text("lblPara2", Translate("WARNING: Take care not to remove any files that are required for the "
                                 "correct operation of your PC!"));
  // A fixed colour: the warning stays dark red whatever palette the window uses.
  lblPara2->setStyleSheet(QStringLiteral("color: #C00000;"));
  lblWhatMakes = text("lblWhatMakes", Translate("What makes Quarnel so fast?"), true);
  lblPara3 =
      text("lblPara3",
           Translate("On NTFS drives Quarnel reads the master file table straight from the disk.") + u' ' +
               Translate("It does not ask the file system about each folder in turn, so a whole drive "
                         "with millions of files is read in seconds."));
  lblPara4 =
      text("lblPara4",
           Translate("Other drives, network shares, single folders, portable devices and files exported "
                     "by Quarnel as CSV or TSV can be scanned as well; folders are then walked with "
                     "several threads at once."));
  // The separator needs no field, because panAbout owns it as its parent.
  auto* line = Named(new QFrame(panAbout), "bvAbout");
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  int r = 0;
  // The list type is spelled out because labels and a frame have no common type to deduce. The
  // order in the list is the order on the page.
  for (QWidget* w : std::initializer_list<QWidget*>{lblQuarnel2, lblVersionDate2, line, lblWhatIsQuarnel,
                                                    lblPara1, lblPara2, lblWhatMakes, lblPara3, lblPara4})
    grid->addWidget(w, r++, 1);
  grid->setColumnStretch(1, 1);
  // Nine widgets fill rows 0 to 8 and leave r at 9. That empty row takes all spare height and
  // keeps the text at the top.
  grid->setRowStretch(r, 1);
  PageControl1->addTab(tsAbout, Translate("About"));
}

// Must run before the set-up methods that connect to these timers. The slice timer of the file
// list is not among them: it repeats and is made in SetupFileList.
void TfrmQuarnelMain::CreateTimers() {
  struct TimerSpec {
    // A pointer to a member, so one loop can fill the different fields; a further timer needs only
    // another row in the table.
    QTimer* TfrmQuarnelMain::*field;
    const char* name;
    int ms;
  } const timers[] = {
      {&TfrmQuarnelMain::timRefreshTree, "timRefreshTree", 250},
      {&TfrmQuarnelMain::timFilter, "timFilter", 500},
      {&TfrmQuarnelMain::timMapHint, "timMapHint", 100},
      {&TfrmQuarnelMain::timFass, "timFass", 25},
      {&TfrmQuarnelMain::timNewDrive, "timNewDrive", 2000},
      {&TfrmQuarnelMain::timStartActivate, "timStartActivate", 50},
      {&TfrmQuarnelMain::timDoDragDrop, "timDoDragDrop", 10},
  };
  // Created stopped; each is started by the code that owns it.
  for (const auto& t : timers) {
    auto* timer = Named(new QTimer(this), t.name);
    timer->setInterval(t.ms);
    // Each start() gives at most one timeout, and a start() while the timer runs begins the
    // interval anew. The debouncing of the search and of the type look-up rests on this.
    timer->setSingleShot(true);
    // Stores the timer in the field that the table row points to; the window owns it as its
    // parent.
    this->*t.field = timer;
  }
}

}  // namespace quarnel::mainwindow
