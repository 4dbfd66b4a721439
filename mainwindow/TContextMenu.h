#pragma once
// The context menu of the selected items: the program's own items at the top (their ids
// below; showing items in the file manager is one of them), a separator, then what the desktop
// does with items on disk: Open, Open With, Copy, Cut, Move to Trash, Delete Permanently,
// Properties. Built from plain descriptions, so what a menu holds is checked without the
// window; the window shows it and runs the choice (ChoiceOf).
//
// Items that cannot act on the selection (items of a portable device, of a table dump or CSV
// file made on another computer, items gone from the disk) are shown disabled, the reason in
// their status tip and tool tip. GUI thread.

#include <QKeySequence>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "commands/shell/TOpenWith.h"

class QAction;
class QMenu;
class QWidget;

namespace quarnel::mainwindow {

// The program's own items; any id from kOwnCommandFirst to kOwnCommandLast is one of them.
enum TOwnCommandId : uint32_t {
  kCmdCommandPromptHere = 12345000,
  kCmdCopyPath = 12345001,
  kCmdExplorerHere = 12345002,
  kCmdExport = 12345003,
  kCmdExportVisible = 12345004,
  kCmdNewInstance = 12345005,
  kCmdShowTreemap = 12345006,
  kCmdShowAllocatedSize = 12345007,
  kCmdShowFreeSpace = 12345008,
  kCmdShowTreemapFilenames = 12345009,
  kCmdZoom = 12345010,
  kCmdUnzoom = 12345011,
};
constexpr uint32_t kOwnCommandFirst = 12345000, kOwnCommandLast = 12345999;
constexpr bool IsOwnCommandId(uint32_t id) { return id >= kOwnCommandFirst && id <= kOwnCommandLast; }

// The desktop items' verbs, as HandleShellVerb takes them.
inline constexpr char kVerbOpen[] = "open";
inline constexpr char kVerbOpenWith[] = "openwith";
inline constexpr char kVerbCopy[] = "copy";
inline constexpr char kVerbCut[] = "cut";
inline constexpr char kVerbDelete[] = "delete";  // permanent while Shift is held
inline constexpr char kVerbDeletePermanently[] = "deletepermanently";
inline constexpr char kVerbProperties[] = "properties";

// Where selected items are, for what the desktop can do with them.
enum class TItemPlace {
  OnDisk,         // an absolute path that is there (a dangling link counts)
  Missing,        // an absolute path that is not there any more
  OtherComputer,  // a drive-letter or network path of a dump or CSV file made on Windows
  Device,         // an item of a portable device
};
TItemPlace PlaceOfPath(const QString& path);
// OnDisk when any path is (the commands act on those and skip the others); otherwise the
// place of the first path.
TItemPlace PlaceOfSelection(const QStringList& paths);
// Why items of the place cannot be acted on (translated); empty for OnDisk.
QString PlaceReason(TItemPlace place);

// One of the program's own items: an empty caption is a separator.
struct TExtraItem {
  QString caption;
  uint32_t id = 0;
  bool checkable = false, checked = false;
  bool enabled = true;
  QString statusTip;
  bool operator==(const TExtraItem&) const = default;
};

// The window's actions behind the own items (none may be missing).
struct TOwnActions {
  QAction *explorerHere, *commandPromptHere, *copyPath, *exportCsv, *exportVisible;
  QAction *zoom, *unzoom;
  QAction *showTreemap, *showAllocatedSize, *showFreeSpace, *showTreemapFilenames;
};

// The own items in their order: Explore Folder, Command Prompt Here, Copy Path, Export to CSV
// file..., Copy file and size info to clipboard, the new instance; for the folder tree with
// the treemap shown, a separator and Zoom, Unzoom; with treemap options, a separator and the
// four treemap choices, checked as their actions are. An item is enabled as its action is;
// those that need the items on disk also only when they are there.
std::vector<TExtraItem> MakeExtraItems(const TOwnActions& actions, bool folderTree, bool treemapOptions,
                                       TItemPlace place);

// The desktop part of a selection.
struct TDesktopPart {
  TItemPlace place = TItemPlace::OnDisk;
  std::vector<commands::TOpenWithApp> apps;  // for the items' common MIME type
  QString openWithReason;                    // why Open With offers nothing, when it does not
  QKeySequence trashKeys, deleteKeys;        // shown beside the two deletes
};
// Looks the selection up: where it is, and on disk its MIME type and the applications for it.
TDesktopPart DesktopPartFor(const QStringList& paths);

// The menu of own items and desktop part; parent owns nothing of it.
std::unique_ptr<QMenu> BuildContextMenu(const std::vector<TExtraItem>& extraItems,
                                        const TDesktopPart& desktop, QWidget* parent);

// What an action of such a menu stands for: an own item's id, or a verb (with, for Open
// With, the application's id). Nothing for none or for another menu's action.
struct TMenuChoice {
  uint32_t ownId = 0;
  QString verb;
  std::string appId;
};
TMenuChoice ChoiceOf(const QAction* chosen);

}  // namespace quarnel::mainwindow
