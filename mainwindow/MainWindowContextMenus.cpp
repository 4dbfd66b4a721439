// The window's pop-up menus: the context menu of the selected items in the folder tree, the
// file view and the treemap (built by TContextMenu), the commands menu off the rows, the
// treemap choices, the filter pop-up of the header and filter panel, and the reasons the
// commands on items that are not on this computer's disks stay disabled.

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeView>
#include <functional>
#include <memory>

#include "commands/shell/TOpenWith.h"
#include "mainwindow/TContextMenu.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/Translate.h"
#include "platform/shell/TShell.h"
#include "platform/text/Utf.h"
#include "views/TFileListView.h"
#include "views/TFolderTreeView.h"

namespace quarnel::mainwindow {

namespace {

QStringList PathsOf(const views::TSelectedPaths& list) {
  QStringList out;
  for (const auto& e : list) out << e.Path;
  return out;
}

std::vector<std::string> BytesOf(const QStringList& paths) {
  std::vector<std::string> out;
  for (const QString& p : paths) out.push_back(platform::Utf16ToUtf8(p.toStdU16String()));
  return out;
}

// A status tip (why an item is disabled) shows in the status bar of the page in front while
// the pointer is on its item. A menu does not report hovering a disabled item, so the pointer
// is followed too.
class TStatusTips : public QObject {
public:
  TStatusTips(QMenu* menu, std::function<QStatusBar*()> bar) : QObject(menu), FBar(std::move(bar)) {
    menu->installEventFilter(this);
    connect(menu, &QMenu::hovered, this, &TStatusTips::Show);
    connect(menu, &QMenu::aboutToHide, this, [this] {
      FShown = nullptr;
      FBar()->clearMessage();
    });
  }

private:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseMove)
      Show(static_cast<QMenu*>(watched)->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
    return false;
  }
  void Show(const QAction* a) {
    if (a == FShown) return;
    FShown = a;
    if (!a || a->statusTip().isEmpty())
      FBar()->clearMessage();
    else
      FBar()->showMessage(a->statusTip());
  }
  std::function<QStatusBar*()> FBar;
  const QAction* FShown = nullptr;
};

void ShowStatusTips(QMenu* menu, const std::function<QStatusBar*()>& bar) { new TStatusTips(menu, bar); }

}  // namespace

void TfrmQuarnelMain::WireContextMenus() {
  if (!ExecPopup) ExecPopup = [](QMenu& menu, const QPoint& pos) { return menu.exec(pos); };
  if (!ShiftHeld)
    ShiftHeld = [] { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier); };

  for (QMenu* m : {File1, puTree, puTree2, puTreeOptions, puFilter})
    ShowStatusTips(m, [this] { return PageControl1->currentWidget() == tsFiles ? sbFiles : sbTree; });
  GuardSharedActions(
      File1, {actExplorerHere, actCommandPromptHere, actCopy, actCut, actDeleteRecycle, actDeleteNoRecycle});
  GuardSharedActions(puTree,
                     {actOpen, actExplorerHere, actCommandPromptHere, actDeleteRecycle, actDeleteNoRecycle});

  connect(&FolderTree(), &views::TFolderTreeView::PopupRequested, this,
          [this](const QPoint& pos, bool onRow) {
            Guarded([&] {
              if (onRow)
                ShowShellContextMenu(vst, pos, false);
              else if (!GetSelectedPaths({}, false, vst).empty())
                ExecPopup(*puTree, pos);
            });
          });
  connect(&FileList(), &views::TFileListView::PopupRequested, this, [this](const QPoint& pos, bool onRow) {
    Guarded([&] {
      if (onRow)
        ShowShellContextMenu(vstFiles, pos, false);
      else if (!GetSelectedPaths({}, false, vstFiles).empty())
        ExecPopup(*puTree, pos);
    });
  });
  for (QWidget* w : {Panel1, Panel2, panFilter}) {
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(w, &QWidget::customContextMenuRequested, this,
            [this, w](const QPoint& p) { Guarded([&] { ExecPopup(*puFilter, w->mapToGlobal(p)); }); });
  }
}

void TfrmQuarnelMain::GuardSharedActions(QMenu* menu, const std::vector<QAction*>& onDisk) {
  // The actions are shared with the keys and the other menus: what this menu disables it
  // gives back when it closes.
  auto disabled = std::make_shared<std::vector<QAction*>>();
  connect(menu, &QMenu::aboutToShow, this, [this, onDisk, disabled] {
    Guarded([&] {
      const TItemPlace place = PlaceOfSelection(PathsOf(GetSelectedPaths({})));
      if (place == TItemPlace::OnDisk) return;
      const QString reason = PlaceReason(place);
      for (QAction* a : onDisk) {
        if (!a->isEnabled()) continue;
        a->setEnabled(false);
        a->setStatusTip(reason);
        disabled->push_back(a);
      }
    });
  });
  connect(menu, &QMenu::aboutToHide, this, [disabled] {
    for (QAction* a : *disabled) {
      a->setEnabled(true);
      a->setStatusTip(QString());
    }
    disabled->clear();
  });
}

bool TfrmQuarnelMain::RefuseOffDisk(const QStringList& paths) {
  const TItemPlace place = PlaceOfSelection(paths);
  if (place == TItemPlace::OnDisk) return false;
  MessageDlg(PlaceReason(place), app::TMsgDlgType::mtInformation, app::mbOK);
  return true;
}

void TfrmQuarnelMain::ShowShellContextMenu(QTreeView* view, const QPoint& globalPos,
                                           bool withTreemapOptions) {
  // A menu that fails or is cancelled never runs the choice of an earlier one.
  ChosenOwnCommandId = 0;
  const QStringList paths = PathsOf(GetSelectedPaths({}, false, view));
  if (paths.isEmpty()) return;
  bool handled = false;
  try {
    const TOwnActions own{actExplorerHere,  actCommandPromptHere,   actCopyPath,
                          actExport,        actExportVisible,       actZoom,
                          actUnzoom,        actShowTreemap,         actShowAllocatedSize,
                          actShowFreeSpace, actShowTreemapFilenames};
    TDesktopPart desktop = DesktopPartFor(paths);
    desktop.trashKeys = actDeleteRecycle->shortcut();
    desktop.deleteKeys = actDeleteNoRecycle->shortcut();
    const std::unique_ptr<QMenu> menu =
        BuildContextMenu(MakeExtraItems(own, view == vst, withTreemapOptions, desktop.place), desktop, this);
    ShowStatusTips(menu.get(), [this, view] { return view == vstFiles ? sbFiles : sbTree; });
    QAction* chosen = ExecPopup(*menu, globalPos);
    const TMenuChoice choice = ChoiceOf(chosen);
    if (IsOwnCommandId(choice.ownId)) {
      ChosenOwnCommandId = choice.ownId;
      handled = true;
      RunOwnCommand(choice.ownId);
    } else if (!choice.verb.isEmpty()) {
      handled = true;
      HandleShellVerb(choice.verb, choice.appId);
    }
  } catch (...) {
    ApplicationEvents1Exception(std::current_exception());
    // The small menu of what works without the desktop, unless a command already ran.
    if (!handled) ExecPopup(*puTree2, QCursor::pos());
  }
}

void TfrmQuarnelMain::RunOwnCommand(uint32_t id) {
  // In the order of the ids from kOwnCommandFirst.
  QAction* const byId[] = {actCommandPromptHere,
                           actCopyPath,
                           actExplorerHere,
                           actExport,
                           actExportVisible,
                           nullptr,
                           actShowTreemap,
                           actShowAllocatedSize,
                           actShowFreeSpace,
                           actShowTreemapFilenames,
                           actZoom,
                           actUnzoom};
  if (id == kCmdNewInstance) {
    OpenInNewInstance();
    return;
  }
  const uint32_t i = id - kOwnCommandFirst;
  if (i < std::size(byId) && byId[i]) byId[i]->trigger();
}

void TfrmQuarnelMain::HandleShellVerb(const QString& verb, const std::string& appId) {
  if (verb == QLatin1String(kVerbCopy)) {
    actCopyExecute();
  } else if (verb == QLatin1String(kVerbCut)) {
    actCutExecute();
  } else if (verb == QLatin1String(kVerbDelete)) {
    DeleteSelection(!ShiftHeld());
  } else if (verb == QLatin1String(kVerbDeletePermanently)) {
    DeleteSelection(false);
  } else if (verb == QLatin1String(kVerbProperties)) {
    actPropertiesExecute();
  } else if (verb == QLatin1String(kVerbOpen)) {
    actOpenExecute();
  } else if (verb == QLatin1String(kVerbOpenWith)) {
    OpenWith(appId);
  }
}

void TfrmQuarnelMain::OpenWith(const std::string& appId) {
  const QStringList paths = PathsOf(GetSelectedPaths({}));
  if (paths.isEmpty() || RefuseOffDisk(paths)) return;
  if (!ConfirmMany(int(paths.size()), QUARNEL_TR_NOOP("files. Are you sure?"))) return;
  const platform::TShellResult r = commands::LaunchWith(appId, BytesOf(paths));
  if (!r.ok) MessageDlg(QString::fromStdString(r.error), app::TMsgDlgType::mtError, app::mbOK);
}

}  // namespace quarnel::mainwindow
