/*
 * Builds a checkable list of scan sources and hands back the checked ones. LoadList refills the
 * list from the caller's sources, then appends the stored folders through LoadUserFolders; the
 * list items themselves hold the state, with each kind and root path stored as item data. Adding
 * or removing a folder changes only the list. OK first refuses a choice where one checked path
 * lies inside another, then writes the custom folders through FSettings and accepts, after which
 * CheckedEntries gives the result. The next LoadList rebuilds the rows but carries the checks over
 * by text.
 */
#include "mainwindow/TfrmSelectMultiple.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/ui/DialogFont.h"
#include "app/ui/MessageBox.h"
#include "mainwindow/SourceList.h"
#include "mainwindow/SourceNesting.h"
#include "mainwindow/Translate.h"
#include "platform/dialogs/TFileDialogs.h"
#include "platform/text/IniString.h"
#include "platform/text/Utf.h"

namespace quarnel::mainwindow {

namespace {

// Item data slots: the kind as an int of TSourceEntryKind, and the path that btnOKClick compares
// for nesting. The visible text is kept apart from that path because a drive's label need not be
// its mount point.
constexpr int kKindRole = Qt::UserRole;
constexpr int kRootRole = Qt::UserRole + 1;
const QString kSection = QStringLiteral("CustomFolders");

bool ContainsIgnoringCase(const QStringList& list, const QString& text) {
  return list.contains(text, Qt::CaseInsensitive);
}

// LoadList's filter. The kind arrives as a plain int, so a value outside the listed cases falls to
// default and the source is left out of the list.
bool IsScannableTogether(int kind) {
  switch (TSourceEntryKind(kind)) {
    case TSourceEntryKind::Drive:
    case TSourceEntryKind::NtfsDrive:
    case TSourceEntryKind::SubstDrive:
    case TSourceEntryKind::NetworkDrive:
    case TSourceEntryKind::CustomFolder:
    case TSourceEntryKind::PortableDevice:
      return true;
    default:
      return false;
  }
}

}  // namespace

TfrmSelectMultiple::TfrmSelectMultiple(QWidget* owner, TSettingsSectionAccess settings)
    : QDialog(owner), FSettings(std::move(settings)) {
  setObjectName(QStringLiteral("frmSelectMultiple"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setSizeGripEnabled(true);
  clbDrives = new QListWidget(this);
  clbDrives->setObjectName(QStringLiteral("clbDrives"));
  clbDrives->setContextMenuPolicy(Qt::CustomContextMenu);
  btnAddFolder = new QPushButton(this);
  btnRemoveFolder = new QPushButton(this);
  btnOK = new QPushButton(this);
  btnCancel = new QPushButton(this);
  btnOK->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnAddFolder);
  buttons->addWidget(btnRemoveFolder);
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(clbDrives);
  layout->addLayout(buttons);
  resize(460, 380);

  // RetranslateTexts finds these two actions by position, so Select All must be added first and
  // Select None second. Their captions stay empty until that call at the end of the constructor.
  puSelect = new QMenu(this);
  auto* all = puSelect->addAction(QString());
  all->setObjectName(QStringLiteral("SelectAll1"));
  all->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
  auto* none = puSelect->addAction(QString());
  none->setObjectName(QStringLiteral("SelectNone1"));
  none->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
  // The keys work in the list without opening the menu.
  clbDrives->addActions({all, none});
  // Ctrl+A and Ctrl+D then fire only while the list has the focus.
  for (QAction* a : {all, none}) a->setShortcutContext(Qt::WidgetShortcut);
  connect(all, &QAction::triggered, this, &TfrmSelectMultiple::SelectAll1Click);
  connect(none, &QAction::triggered, this, &TfrmSelectMultiple::SelectNone1Click);
  // A scroll area reports the menu position in viewport coordinates, hence the mapping through the
  // viewport and not through the list itself.
  connect(clbDrives, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { puSelect->popup(clbDrives->viewport()->mapToGlobal(at)); });
  // A click on the text or on the box toggles the entry once.
  connect(clbDrives, &QListWidget::itemClicked, this, [](QListWidgetItem* item) {
    // The items lack ItemIsUserCheckable. With that flag the view would flip the box by itself on
    // a click and this line would flip it straight back.
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  });
  connect(btnAddFolder, &QPushButton::clicked, this, &TfrmSelectMultiple::btnAddFolderClick);
  connect(btnRemoveFolder, &QPushButton::clicked, this, &TfrmSelectMultiple::btnRemoveFolderClick);
  connect(btnOK, &QPushButton::clicked, this, &TfrmSelectMultiple::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  app::ApplyDialogFont(this);
  // Needs the buttons and both menu actions to exist, so it comes last.
  RetranslateTexts();
}

void TfrmSelectMultiple::RetranslateTexts() {
  setWindowTitle(Translate("Select Multiple"));
  btnAddFolder->setText(Translate("Add Folder") + QStringLiteral("..."));
  btnRemoveFolder->setText(Translate("Remove Folder") + QStringLiteral("..."));
  btnOK->setText(Translate("OK"));
  btnCancel->setText(Translate("Cancel"));
  puSelect->actions()[0]->setText(Translate("Select All"));
  puSelect->actions()[1]->setText(Translate("Select None"));
}

// The dialog object is reused, so the captions are set again at each showing to follow a language
// changed in between.
void TfrmSelectMultiple::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  RetranslateTexts();
}

// Constructing the item with the list as parent appends it and gives the list ownership. An empty
// root falls back to the text, so the nesting check has a path to work with.
void TfrmSelectMultiple::AddEntry(const QString& text, int kind, const QString& root, bool checked) {
  auto* item = new QListWidgetItem(text, clbDrives);
  // Checks are toggled by the click handler, so the box and the text behave alike.
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  item->setData(kKindRole, kind);
  item->setData(kRootRole, root.isEmpty() ? text : root);
}

void TfrmSelectMultiple::LoadList(const std::vector<TSelectableSource>& sources) {
  QStringList checked;
  // The checks live only in the items, so their texts must be collected before clear() deletes
  // them. A source that has gone simply loses its check.
  for (const TScanSourceEntry& e : CheckedEntries()) checked << e.Text;
  clbDrives->clear();
  for (const TSelectableSource& s : sources)
    if (IsScannableTogether(s.Kind)) AddEntry(s.Text, s.Kind, s.Root, ContainsIgnoringCase(checked, s.Text));
  LoadUserFolders(checked);
}

// The comparison also covers rows added earlier in this loop, so a folder stored twice, or one
// that LoadList already took from its sources, appears once: "D:\Data" and "d:\data" count as the
// same.
void TfrmSelectMultiple::LoadUserFolders(const QStringList& checked) {
  for (const QString& folder : ReadCustomFolders(FSettings.Read)) {
    bool listed = false;
    for (int row = 0; row < clbDrives->count() && !listed; ++row)
      listed = clbDrives->item(row)->text().compare(folder, Qt::CaseInsensitive) == 0;
    if (!listed) AddEntry(folder, int(TSourceEntryKind::CustomFolder), folder, ContainsIgnoringCase(checked, folder));
  }
}

// Writes the custom folders whether checked or not, numbered from 1 in list order. Two folders
// give CustomFolder1, CustomFolder2 and NumCustomFolders=2; with none left only NumCustomFolders=0
// is written. As WriteSection replaces the section's keys, removed folders leave no stale entry.
// An unset WriteSection counts as a failed save.
bool TfrmSelectMultiple::SaveUserFolders() {
  std::vector<std::pair<QString, QString>> values;
  int n = 0;
  for (int row = 0; row < clbDrives->count(); ++row) {
    const QListWidgetItem* item = clbDrives->item(row);
    if (item->data(kKindRole).toInt() != int(TSourceEntryKind::CustomFolder)) continue;
    // Encoded like the filter texts: a path the settings file's code page lacks survives.
    values.emplace_back(QStringLiteral("CustomFolder") + QString::number(++n),
                        QString::fromStdU16String(platform::EncodeIniString(item->text().toStdU16String())));
  }
  values.emplace_back(QStringLiteral("NumCustomFolders"), QString::number(n));
  return FSettings.WriteSection && FSettings.WriteSection(kSection, values);
}

std::vector<TScanSourceEntry> TfrmSelectMultiple::CheckedEntries() const {
  std::vector<TScanSourceEntry> out;
  for (int row = 0; row < clbDrives->count(); ++row) {
    const QListWidgetItem* item = clbDrives->item(row);
    if (item->checkState() == Qt::Checked) out.push_back({item->data(kKindRole).toInt(), item->text()});
  }
  return out;
}

// Only Chosen yields a path. A missing file dialog is reported to the user first, while other
// outcomes return empty without a message. The picker works with UTF-8 paths, so the text is
// converted both ways.
QString TfrmSelectMultiple::BrowseForFolderPath(const QString& startFolder) {
  const platform::TDialogAnswer a = platform::FileDialogs().ChooseFolder(
      Translate("Select Folder").toStdU16String(), platform::Utf16ToUtf8(startFolder.toStdU16String()));
  if (a.status == platform::TDialogAnswer::TStatus::Unavailable) {
    app::TaskMessageDlg(this, Translate("No file dialog is available here."), app::TMsgDlgType::mtError,
                        app::mbOK);
    return {};
  }
  if (a.status != platform::TDialogAnswer::TStatus::Chosen) return {};
  return QString::fromStdU16String(platform::Utf8ToUtf16(a.path));
}

// The new folder starts unchecked and reaches the settings only when OK saves the list.
void TfrmSelectMultiple::btnAddFolderClick() {
  const QString folder = BrowseForFolderPath({});
  if (!folder.isEmpty()) AddEntry(folder, int(TSourceEntryKind::CustomFolder), folder, false);
}

// An item can be current without being selected, so both are required before deleting. Drives and
// devices are left alone; deleting the item also takes its row out of the list.
void TfrmSelectMultiple::btnRemoveFolderClick() {
  QListWidgetItem* item = clbDrives->currentItem();
  if (item && item->isSelected() && item->data(kKindRole).toInt() == int(TSourceEntryKind::CustomFolder))
    delete item;
}

void TfrmSelectMultiple::SelectAll1Click() {
  for (int row = 0; row < clbDrives->count(); ++row) clbDrives->item(row)->setCheckState(Qt::Checked);
}

void TfrmSelectMultiple::SelectNone1Click() {
  for (int row = 0; row < clbDrives->count(); ++row) clbDrives->item(row)->setCheckState(Qt::Unchecked);
}

void TfrmSelectMultiple::btnOKClick() {
  // checked and roots grow in step, so an index from FindNestedPair is valid in both.
  std::vector<QListWidgetItem*> checked;
  std::vector<QString> roots;
  for (int row = 0; row < clbDrives->count(); ++row) {
    QListWidgetItem* item = clbDrives->item(row);
    if (item->checkState() != Qt::Checked) continue;
    checked.push_back(item);
    roots.push_back(item->data(kRootRole).toString());
  }
  // The pair is read as inner, then outer. With "D:\" and "D:\Data" checked, the pair {1, 0} gives
  // the message that "D:\Data" is contained in "D:\". The dialog then stays open and nothing has
  // been saved.
  if (const auto pair = FindNestedPair(roots)) {
    QListWidgetItem* inner = checked[pair->first];
    app::TaskMessageDlg(this,
                        u'"' + inner->text() + QStringLiteral("\"\n") + Translate("is contained in") +
                            QStringLiteral("\n\"") + checked[pair->second]->text() + QStringLiteral("\"\n\n") +
                            Translate("Both cannot be selected at the same time."),
                        app::TMsgDlgType::mtWarning, app::mbOK);
    // Makes the inner entry both current and selected, which is the state btnRemoveFolderClick
    // asks for.
    clbDrives->setCurrentItem(inner, QItemSelectionModel::ClearAndSelect);
    return;
  }
  // A failed save is reported but does not hold up the scan: the dialog is still accepted with the
  // checks as they are.
  if (!SaveUserFolders())
    app::TaskMessageDlg(this, Translate("The custom folders could not be saved."), app::TMsgDlgType::mtError,
                        app::mbOK);
  accept();
}

}  // namespace quarnel::mainwindow
