// The form's commands and menus.
//
// An action whose code is not there yet is created disabled and marked "pending", so it
// shows what is coming without pretending to work; its part enables it when it is wired.

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "mainwindow/TAccessKeyMenu.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/Translate.h"

namespace quarnel::mainwindow {

namespace {

// Bits that are combined in the table's last column. An entry without kBuilt starts disabled and
// pending whatever its other bits say.
enum TActionFlags : unsigned {
  kToggle = 1,   // checks and unchecks itself
  kChecked = 2,  // starts checked
  kBuilt = 4,    // its handler is wired here
  kHidden = 8,   // its menu item is hidden
};

// One row of the table from which CreateActions builds an action. The text pointers refer to
// string literals, so rows can be constant and need no cleanup.
struct TActionSpec {
  // A pointer to member names the form's field without needing a form, which lets the constant
  // table say where each new action is to be stored.
  QAction* TfrmQuarnelMain::*field;
  const char* name;
  const char* caption;
  const char* keys;  // portable key text; several keys separated by ";"
  unsigned flags;
};

// Fills the first two members from one word, so an action's field and its object name cannot
// differ: ACT(actScan) gives the address of the field and the text "actScan".
#define ACT(n) &TfrmQuarnelMain::n, #n

// In the form's order, which is also the order in which a shared key is looked up.
const TActionSpec kActions[] = {
    {ACT(actScan), QUARNEL_TR_NOOP("Scan"), "F5", kBuilt},
    {ACT(actSelectFolder), QUARNEL_TR_NOOP("Select Folder..."), "F3", kBuilt},
    {ACT(actSelectMultiple), QUARNEL_TR_NOOP("Select Multiple..."), "Alt+F3", kBuilt},
    {ACT(actSelectCSV), QUARNEL_TR_NOOP("Select CSV file..."), "Shift+F3", kBuilt},
    {ACT(actSelectMFT), QUARNEL_TR_NOOP("Select MFT"), "Ctrl+Alt+F3", kHidden},
    {ACT(actApplyFilter), QUARNEL_TR_NOOP("Apply Filter"), "Shift+F5", 0},
    {ACT(actFilterScanResults), QUARNEL_TR_NOOP("Filter Scan Results"), "Ctrl+Shift+F", kToggle},
    {ACT(actResetTreeExpansion), QUARNEL_TR_NOOP("Reset tree expansion"), "F4", 0},
    {ACT(actExpandAll), QUARNEL_TR_NOOP("Expand All"), "Shift+F4", 0},
    {ACT(actSelectParent), QUARNEL_TR_NOOP("Select Parent"), "F6", 0},
    {ACT(actReselectChild), QUARNEL_TR_NOOP("Reselect Child"), "F7", 0},
    {ACT(actZoom), QUARNEL_TR_NOOP("Zoom Treemap"), "F10", 0},
    {ACT(actUnzoom), QUARNEL_TR_NOOP("Unzoom Treemap"), "F11", 0},
    {ACT(actShowTreemap), QUARNEL_TR_NOOP("Show Treemap"), "F9", kToggle | kChecked},
    {ACT(actShowFileTypes), QUARNEL_TR_NOOP("Show File Types"), "F8", kToggle | kChecked | kBuilt},
    {ACT(actShowAllocatedSize), QUARNEL_TR_NOOP("Show Allocated Size on Treemap"), "", kToggle | kChecked},
    {ACT(actShowFreeSpace), QUARNEL_TR_NOOP("Show Free Space on Treemap"), "", kToggle},
    // Ctrl+Alt+F belongs to Export File Types; this one carries its menu item's key.
    {ACT(actShowTreemapFilenames), QUARNEL_TR_NOOP("Show Folder and File Names on Treemap"), "Ctrl+Shift+N",
     kToggle | kChecked},
    {ACT(actExportTreemap), QUARNEL_TR_NOOP("Save Treemap Image as .png file"), "Ctrl+S", 0},
    {ACT(actOpen), QUARNEL_TR_NOOP("Open file or folder"), "Return;Enter", 0},
    {ACT(actExplorerHere), QUARNEL_TR_NOOP("Show in File Manager"), "Ctrl+E", 0},
    {ACT(actCommandPromptHere), QUARNEL_TR_NOOP("Open Terminal Here"), "Ctrl+P", 0},
    {ACT(actCopyPath), QUARNEL_TR_NOOP("Copy Path"), "Ctrl+Alt+C", 0},
    {ACT(actCopy), QUARNEL_TR_NOOP("Copy"), "Ctrl+C", 0},
    {ACT(actCut), QUARNEL_TR_NOOP("Cut"), "Ctrl+X", 0},
    {ACT(actDeleteRecycle), QUARNEL_TR_NOOP("Move to Trash"), "Del", 0},
    {ACT(actDeleteNoRecycle), QUARNEL_TR_NOOP("Delete (No undelete possible)"), "Shift+Del", 0},
    {ACT(actProperties), QUARNEL_TR_NOOP("Properties"), "", 0},
    {ACT(actExport), QUARNEL_TR_NOOP("Export to CSV file..."), "Ctrl+Alt+E", 0},
    // Ctrl+Alt+C is Copy Path's.
    {ACT(actExportVisible), QUARNEL_TR_NOOP("Copy file and size info to clipboard"), "", 0},
    {ACT(actExportFileTypes), QUARNEL_TR_NOOP("Export File Types to CSV file..."), "Ctrl+Alt+F", 0},
    {ACT(actDisplayDynamic), QUARNEL_TR_NOOP("Display Dynamic values"), "", kToggle | kChecked | kBuilt},
    {ACT(actDisplayBytes), QUARNEL_TR_NOOP("Display Byte values"), "", kToggle | kBuilt},
    {ACT(actDisplayKB), QUARNEL_TR_NOOP("Display KB values"), "", kToggle | kBuilt},
    {ACT(actDisplayMB), QUARNEL_TR_NOOP("Display MB values"), "", kToggle | kBuilt},
    {ACT(actDisplayGB), QUARNEL_TR_NOOP("Display GB values"), "", kToggle | kBuilt},
    {ACT(actDisplayTB), QUARNEL_TR_NOOP("Display TB values"), "", kToggle | kBuilt},
    // Off until the user asks: distribution packages ship their own desktop entry.
    {ACT(actWindowsContextMenu), QUARNEL_TR_NOOP("File manager integration"), "", kToggle | kBuilt},
    {ACT(actRunAsAdmin), QUARNEL_TR_NOOP("Always Run as Administrator"), "", kToggle | kChecked},
    {ACT(actRestartAsAdmin), QUARNEL_TR_NOOP("Restart as Administrator"), "", 0},
    {ACT(actCheckForUpdates), QUARNEL_TR_NOOP("Check for updates"), "", kToggle | kChecked},
    {ACT(actCheckForUpdatesNow), QUARNEL_TR_NOOP("Check for updates now"), "", 0},
    {ACT(actAutoScan), QUARNEL_TR_NOOP("Auto scan after making selection"), "", kToggle | kChecked},
    {ACT(actSetColors), QUARNEL_TR_NOOP("Colors..."), "", kBuilt},
    {ACT(actTweaks), QUARNEL_TR_NOOP("Tweaks..."), "", kBuilt},
    {ACT(actLanguage), QUARNEL_TR_NOOP("Language..."), "", kBuilt},
    {ACT(actResetConfig), QUARNEL_TR_NOOP("Reset Configuration to default values"), "", 0},
    // Plain menu items with handlers of their own.
    {ACT(NewInstance1), QUARNEL_TR_NOOP("New Instance"), "Ctrl+N", 0},
    {ACT(DumpMFTFile1), QUARNEL_TR_NOOP("Dump MFT File"), "", 0},
    {ACT(Exit1), QUARNEL_TR_NOOP("Exit"), "Alt+F4", kBuilt},
    {ACT(mnuExtSelect), QUARNEL_TR_NOOP("Select"), "", kBuilt},
};

#undef ACT

}  // namespace

// Creates every action of the table, owned by the form, and stores each one twice: in its own
// field and in the Actions map under its name. It must run before CreateMenus, which puts the
// fields' pointers into the menus.
void TfrmQuarnelMain::CreateActions() {
  for (const auto& def : kActions) {
    auto* a = new QAction(Translate(def.caption), this);
    // The caption shown is already translated, and the English text cannot be got back from it, so
    // the table's caption is kept beside it.
    a->setProperty("englishCaption", QByteArray(def.caption));
    a->setObjectName(QString::fromLatin1(def.name));
    QList<QKeySequence> keys;
    // "Return;Enter" gives two keys. An empty text gives an empty list, since SkipEmptyParts drops
    // the one empty piece that split would otherwise return.
    for (const QString& k : QString::fromLatin1(def.keys).split(u';', Qt::SkipEmptyParts))
      keys << QKeySequence(k, QKeySequence::PortableText);
    a->setShortcuts(keys);
    // Checkable comes first because a checked state has an effect only on a checkable action.
    a->setCheckable(def.flags & kToggle);
    a->setChecked(def.flags & kChecked);
    a->setVisible(!(def.flags & kHidden));
    // Only the enabled state is held back: a pending toggle such as actShowTreemap still shows its
    // starting check mark, greyed. Wiring an action later means enabling it and clearing
    // "pending", as WireFilterPanel does for actFilterScanResults.
    if (!(def.flags & kBuilt)) {
      a->setEnabled(false);
      a->setProperty("pending", true);
    }
    // Every action's key works wherever the focus is in the window, menu or not.
    addAction(a);
    // Writes the form's own field through the row's pointer to member; code that uses actScan and
    // the like relies on this having run.
    this->*def.field = a;
    Actions[a->objectName()] = a;
  }

  DisplayGroup = new QActionGroup(this);
  // Choosing one unit unchecks the others. The table starts only actDisplayDynamic checked, so the
  // group begins with exactly one choice.
  DisplayGroup->setExclusive(true);
  for (QAction* a :
       {actDisplayDynamic, actDisplayBytes, actDisplayKB, actDisplayMB, actDisplayGB, actDisplayTB}) {
    DisplayGroup->addAction(a);
    // All six share one slot. The triggered signal comes from the user's choice or a call to
    // trigger, not from setChecked, so setting the check mark from code does not run the slot.
    connect(a, &QAction::triggered, this, &TfrmQuarnelMain::actDisplayDynamicExecute);
  }
  connect(Exit1, &QAction::triggered, this, &TfrmQuarnelMain::Exit1Click);
}

QAction* TfrmQuarnelMain::Action(const QString& name) const {
  // The name must match the field's name exactly, including case. An unknown name gives null, so
  // callers have to test the result.
  const auto it = Actions.find(name);
  return it == Actions.end() ? nullptr : it->second;
}

// Builds the two menus of the menu bar and the context menus from the actions CreateActions made.
// A menu only refers to its actions and does not own them, so one action can sit in several menus,
// and its caption, check mark and enabled state agree in all of them.
void TfrmQuarnelMain::CreateMenus() {
  // The form is the parent because the menu bar does not take ownership of a menu passed to
  // addMenu.
  File1 = new TAccessKeyMenu(Translate("File"), this);
  menuBar()->addMenu(File1);
  File1->setObjectName("File1");
  // actSelectMFT keeps its place here although it takes up no room: the table marks it hidden, and
  // making the action visible is enough to show the item.
  File1->addActions({actScan, actSelectFolder, actSelectMultiple, actSelectCSV, actSelectMFT, NewInstance1});
  File1->addSeparator();
  File1->addActions({actResetTreeExpansion, actExpandAll, actSelectParent, actReselectChild, actZoom,
                     actUnzoom, actExportTreemap});
  File1->addSeparator();
  File1->addActions({actExplorerHere, actCommandPromptHere, actCopyPath});
  File1->addSeparator();
  File1->addActions({actCopy, actCut, actDeleteRecycle, actDeleteNoRecycle});
  File1->addSeparator();
  File1->addActions({actExport, actExportVisible, actExportFileTypes, DumpMFTFile1});
  File1->addSeparator();
  File1->addActions({actCheckForUpdatesNow, actResetConfig});
  File1->addSeparator();
  File1->addAction(Exit1);

  Options1 = new TAccessKeyMenu(Translate("Options"), this);
  menuBar()->addMenu(Options1);
  Options1->setObjectName("Options1");
  // These six belong to DisplayGroup, so the menu shows them as one choice among six and not as
  // separate toggles.
  Options1->addActions(
      {actDisplayDynamic, actDisplayBytes, actDisplayKB, actDisplayMB, actDisplayGB, actDisplayTB});
  Options1->addSeparator();
  Options1->addAction(actFilterScanResults);
  Options1->addSeparator();
  Options1->addActions({actWindowsContextMenu, actRunAsAdmin, actCheckForUpdates, actAutoScan});
  Options1->addSeparator();
  Options1->addActions({actShowFileTypes, actShowTreemap, actShowAllocatedSize, actShowFreeSpace,
                        actShowTreemapFilenames, actSetColors, actTweaks});
  Options1->addSeparator();
  Options1->addAction(actLanguage);

  // Makes an empty context menu owned by the form. The object name repeats the field's name so
  // that the menu can be found by name, for instance with findChild.
  const auto popup = [this](const char* name) {
    auto* m = new QMenu(this);
    m->setObjectName(QString::fromLatin1(name));
    return m;
  };
  // Of the menus built here, only this one offers actOpen and actProperties. The keys of actOpen
  // do not depend on it, as CreateActions adds each action to the window itself.
  puTree = popup("puTree");
  puTree->addAction(actOpen);
  puTree->addSeparator();
  puTree->addActions({actExplorerHere, actCommandPromptHere, actCopyPath});
  puTree->addSeparator();
  puTree->addActions({actDeleteRecycle, actDeleteNoRecycle});
  puTree->addSeparator();
  puTree->addAction(actProperties);
  // Has no delete commands, unlike puTree; it offers copying, export and the treemap's zoom steps.
  puTree2 = popup("puTree2");
  puTree2->addActions({actCopyPath, actExport, actExportVisible});
  puTree2->addSeparator();
  puTree2->addActions({actZoom, actUnzoom});
  popExt = popup("popExt");
  popExt->addActions({mnuExtSelect, actExportFileTypes});
  popExt->addSeparator();
  popExt->addAction(actShowFileTypes);
  // Holds only the file types toggle, without the select and export commands of popExt.
  popExt2 = popup("popExt2");
  popExt2->addAction(actShowFileTypes);
  // The same four toggles as in the Options menu, so a change in either place shows in both.
  puTreeOptions = popup("puTreeOptions");
  puTreeOptions->addActions(
      {actShowTreemap, actShowAllocatedSize, actShowFreeSpace, actShowTreemapFilenames});
  // A single item, the same action as in the Options menu, whose check mark says whether the
  // filter panel is shown.
  puFilter = popup("puFilter");
  puFilter->addAction(actFilterScanResults);
}

}  // namespace quarnel::mainwindow
