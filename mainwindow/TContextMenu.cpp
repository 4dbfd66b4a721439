/*
 * Builds the context menu of a selection from two parts: the program's own commands and the
 * desktop's file commands. MakeExtraItems and DesktopPartFor first collect plain data, which
 * BuildContextMenu turns into a QMenu. Where the selected items live decides which entries are
 * enabled, and a disabled desktop entry carries the reason as its tip. No action is connected to a
 * handler here: each carries properties that say what it stands for, and ChoiceOf reads them back
 * from the action the user picked.
 */
#include "mainwindow/TContextMenu.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <optional>
#include <set>

#include "commands/shell/ShellOperations.h"
#include "mainwindow/Translate.h"
#include "platform/text/Utf.h"

namespace quarnel::mainwindow {

namespace {

// More items than this take their MIME type from their names alone, so a large selection
// opens its menu without reading every file; of a very large one the first items decide.
constexpr int kSniffedItems = 32;
constexpr int kTypedItems = 256;

// These names tie BuildContextMenu to ChoiceOf: what one writes under a name, the other reads
// under the same name.
constexpr char kOwnIdProperty[] = "ownCommandId";
constexpr char kVerbProperty[] = "shellVerb";
constexpr char kAppProperty[] = "openWithApp";

std::string BytesOf(const QString& path) { return platform::Utf16ToUtf8(path.toStdU16String()); }

// True for a drive letter with a colon ("C:\Data") or a path that starts with two backslashes
// ("\\server\share").
bool IsWindowsPath(const QString& path) {
  return (path.size() >= 2 && path[1] == u':' && path[0].isLetter()) ||
         path.startsWith(QStringLiteral("\\\\"));
}

// The reason is set twice because a status bar shows the status tip, while the menu itself shows
// the tool tip.
void Disable(QAction* a, const QString& reason) {
  a->setEnabled(false);
  a->setStatusTip(reason);
  a->setToolTip(reason);
}

QAction* DesktopItem(QMenu& menu, const char* caption, const char* verb, bool onDisk, const QString& reason) {
  QAction* a = menu.addAction(Translate(caption));
  a->setProperty(kVerbProperty, QString::fromLatin1(verb));
  if (!onDisk) Disable(a, reason);
  return a;
}

}  // namespace

// The order of the tests matters: a leading "/" means a path of this computer, which is then
// looked up; a Windows form comes next; whatever fits neither counts as an item of a device.
TItemPlace PlaceOfPath(const QString& path) {
  if (path.startsWith(u'/')) return commands::PathToPidl(path) ? TItemPlace::OnDisk : TItemPlace::Missing;
  return IsWindowsPath(path) ? TItemPlace::OtherComputer : TItemPlace::Device;
}

// One item on the disk is enough to make the whole selection OnDisk. Otherwise the first item
// decides: a missing file followed by a device item gives Missing. An empty selection gives
// OnDisk.
TItemPlace PlaceOfSelection(const QStringList& paths) {
  std::optional<TItemPlace> first;
  for (const QString& p : paths) {
    const TItemPlace place = PlaceOfPath(p);
    if (place == TItemPlace::OnDisk) return place;
    if (!first) first = place;
  }
  return first.value_or(TItemPlace::OnDisk);
}

QString PlaceReason(TItemPlace place) {
  switch (place) {
    case TItemPlace::OnDisk:
      return {};
    case TItemPlace::Missing:
      return Translate("The selected items are no longer on the disk.");
    case TItemPlace::OtherComputer:
      return Translate(
          "The selected items were read from a file made on another computer; they have no path here.");
    case TItemPlace::Device:
      return Translate("Items of a portable device have no path on this computer.");
  }
  return {};
}

std::vector<TExtraItem> MakeExtraItems(const TOwnActions& actions, bool folderTree, bool treemapOptions,
                                       TItemPlace place) {
  const QString reason = PlaceReason(place);
  // The place can only take an item away, never enable one. An action that is already disabled
  // stays so and gets no reason, since the place is not what disabled it.
  const auto item = [&](QAction* a, uint32_t id, bool needsDisk) {
    TExtraItem e;
    e.caption = a->text();
    e.id = id;
    e.enabled = a->isEnabled();
    if (e.enabled && needsDisk && place != TItemPlace::OnDisk) {
      e.enabled = false;
      e.statusTip = reason;
    }
    return e;
  };
  std::vector<TExtraItem> items{
      item(actions.explorerHere, kCmdExplorerHere, true),
      item(actions.commandPromptHere, kCmdCommandPromptHere, true),
      item(actions.copyPath, kCmdCopyPath, false),
      item(actions.exportCsv, kCmdExport, false),
      item(actions.exportVisible, kCmdExportVisible, false),
  };
  // This entry is filled in by hand because no action stands behind it; it needs a folder on the
  // disk, like the first two items.
  TExtraItem newInstance;
  newInstance.caption = QStringLiteral("Quarnel");
  newInstance.id = kCmdNewInstance;
  newInstance.statusTip = place == TItemPlace::OnDisk ? Translate("Scan the folder in a new window") : reason;
  newInstance.enabled = place == TItemPlace::OnDisk;
  items.push_back(newInstance);
  if (folderTree && actions.showTreemap->isChecked()) {
    // An item without a caption is a separator to BuildContextMenu.
    items.push_back({});
    items.push_back(item(actions.zoom, kCmdZoom, false));
    items.push_back(item(actions.unzoom, kCmdUnzoom, false));
  }
  if (treemapOptions) {
    items.push_back({});
    // These are copies of the actions' states at this moment; picking one reports its id and does
    // not toggle the action by itself.
    const std::pair<QAction*, uint32_t> toggles[] = {
        {actions.showTreemap, kCmdShowTreemap},
        {actions.showAllocatedSize, kCmdShowAllocatedSize},
        {actions.showFreeSpace, kCmdShowFreeSpace},
        {actions.showTreemapFilenames, kCmdShowTreemapFilenames}};
    for (const auto& [a, id] : toggles) {
      TExtraItem e = item(a, id, false);
      e.checkable = true;
      e.checked = a->isChecked();
      items.push_back(e);
    }
  }
  return items;
}

// Finds the applications for "Open With", which needs one type common to the items looked at. When
// there is no such type, or no application for it, openWithReason says why and apps stays empty. A
// selection that is not on the disk returns early with only its place set.
TDesktopPart DesktopPartFor(const QStringList& paths) {
  TDesktopPart part;
  part.place = PlaceOfSelection(paths);
  if (part.place != TItemPlace::OnDisk || paths.isEmpty()) return part;
  std::set<std::string> types;
  int typed = 0;
  for (const QString& p : paths) {
    if (!p.startsWith(u'/')) continue;  // what is not on disk is left to the commands to skip
    // Only paths starting with "/" are counted, so the loop stops at the 257th of these, not at
    // the 257th item.
    if (++typed > kTypedItems) break;
    const std::string bytes = BytesOf(p);
    // The size of the whole selection chooses the method, so all items are typed the same way: 32
    // items go to ContentTypeOf, 33 to ContentTypeOfName.
    types.insert(paths.size() <= kSniffedItems ? commands::ContentTypeOf(bytes)
                                               : commands::ContentTypeOfName(bytes));
    // A second type already settles the answer, so the remaining items need no lookup.
    if (types.size() > 1) break;
  }
  if (types.size() > 1) {
    part.openWithReason = Translate("The selected items are of different types.");
  } else if (types.empty() || types.begin()->empty()) {
    part.openWithReason = Translate("The type of the selected items cannot be read.");
  } else {
    part.apps = commands::ApplicationsForType(*types.begin());
    if (part.apps.empty()) part.openWithReason = Translate("No application is registered for this type.");
  }
  return part;
}

// The returned pointer owns the menu. Qt also deletes a widget's children, so the menu has to be
// released before parent is destroyed.
std::unique_ptr<QMenu> BuildContextMenu(const std::vector<TExtraItem>& extraItems,
                                        const TDesktopPart& desktop, QWidget* parent) {
  auto menu = std::make_unique<QMenu>(parent);
  menu->setObjectName(QStringLiteral("puShellContext"));
  // QMenu shows no tool tips unless told to, and the reasons of disabled items would stay hidden.
  menu->setToolTipsVisible(true);
  for (const TExtraItem& e : extraItems) {
    if (e.caption.isEmpty()) {
      menu->addSeparator();
      continue;
    }
    QAction* a = menu->addAction(e.caption);
    a->setProperty(kOwnIdProperty, e.id);
    a->setCheckable(e.checkable);
    a->setChecked(e.checked);
    a->setEnabled(e.enabled);
    a->setStatusTip(e.statusTip);
    // An enabled item keeps the tool tip Qt derives from its caption.
    if (!e.enabled) a->setToolTip(e.statusTip);
  }
  if (!extraItems.empty()) menu->addSeparator();

  const bool onDisk = desktop.place == TItemPlace::OnDisk;
  const QString reason = PlaceReason(desktop.place);
  DesktopItem(*menu, QUARNEL_TR_NOOP("Open"), kVerbOpen, onDisk, reason);
  QMenu* openWith = menu->addMenu(Translate("Open With"));
  openWith->setObjectName(QStringLiteral("puOpenWith"));
  for (const commands::TOpenWithApp& app : desktop.apps) {
    QAction* a = openWith->addAction(QIcon::fromTheme(QString::fromStdString(app.icon)),
                                     QString::fromStdString(app.name));
    // All applications share one verb; the id stored beside it tells them apart.
    a->setProperty(kVerbProperty, QString::fromLatin1(kVerbOpenWith));
    a->setProperty(kAppProperty, QByteArray::fromStdString(app.id));
  }
  // A submenu is disabled through its menuAction. The place is tested first because DesktopPartFor
  // leaves openWithReason empty when the items are not on the disk.
  if (!onDisk)
    Disable(openWith->menuAction(), reason);
  else if (desktop.apps.empty())
    Disable(openWith->menuAction(), desktop.openWithReason);
  menu->addSeparator();
  DesktopItem(*menu, QUARNEL_TR_NOOP("Copy"), kVerbCopy, onDisk, reason);
  DesktopItem(*menu, QUARNEL_TR_NOOP("Cut"), kVerbCut, onDisk, reason);
  menu->addSeparator();
  QAction* trash = DesktopItem(*menu, QUARNEL_TR_NOOP("Move to Trash"), kVerbDelete, onDisk, reason);
  trash->setShortcut(desktop.trashKeys);
  QAction* remove =
      DesktopItem(*menu, QUARNEL_TR_NOOP("Delete Permanently"), kVerbDeletePermanently, onDisk, reason);
  remove->setShortcut(desktop.deleteKeys);
  for (QAction* a : {trash, remove}) a->setShortcutContext(Qt::WidgetShortcut);  // shown, not listened to
  menu->addSeparator();
  // Without a file manager the window shows what the scan knows, so this works anywhere.
  DesktopItem(*menu, QUARNEL_TR_NOOP("Properties"), kVerbProperties, true, {});
  return menu;
}

// A property that was never set reads as 0 or as an empty string. An own command thus comes back
// with an empty verb, and a desktop command with ownId 0. A null action, as when the menu is
// closed without a choice, gives a default TMenuChoice.
TMenuChoice ChoiceOf(const QAction* chosen) {
  TMenuChoice c;
  if (!chosen) return c;
  c.ownId = chosen->property(kOwnIdProperty).toUInt();
  c.verb = chosen->property(kVerbProperty).toString();
  c.appId = chosen->property(kAppProperty).toByteArray().toStdString();
  return c;
}

}  // namespace quarnel::mainwindow
