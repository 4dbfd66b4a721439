// The Select Multiple dialog: which sources it offers, the custom folders it keeps, the nesting
// rule of its OK, and a scan of the sources it checks.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <map>

#include "app/ui/MessageBox.h"
#include "mainwindow/SourceKind.h"
#include "mainwindow/SourceList.h"
#include "mainwindow/SourceNesting.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/TfrmSelectMultiple.h"
#include "platform/dialogs/TFileDialogs.h"
#include "platform/ini/TIniFile.h"
#include "tests/mainwindow/scan/ScanTestSupport.h"

namespace quarnel::mainwindow {

namespace {

using K = TSourceEntryKind;

TEST(SourceNesting, SameOrInsideClashes) {
  QTemporaryDir tmp;
  ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("data/sub")));
  ASSERT_TRUE(QFile::link(tmp.path() + QStringLiteral("/data"), tmp.path() + QStringLiteral("/alias")));
  const QString t = tmp.path();
  const struct {
    QString a, b;
    bool nested;
  } cases[] = {
      {"/", "/home", true},
      {"/home/", "/home", true},
      {"/data", "/data2", false},
      {"/Data", "/data", false},  // Linux names keep their case
      {t + "/data/sub", t + "/alias", true},  // the same folder by a link
      {t + "/data/../data", t + "/data", true},
      {"C:\\", "C:\\Data", true},
      {"C:\\Data", "C:\\Data2", false},
      {"Phone", "Phone X", false},
  };
  for (const auto& c : cases) {
    const auto pair = FindNestedPair({c.a, c.b});
    EXPECT_EQ(pair.has_value(), c.nested) << c.a.toStdString() << " ~ " << c.b.toStdString();
  }
  // The pair names the inner entry first.
  const auto pair = FindNestedPair({"/srv", "/home/ann", "/home"});
  ASSERT_TRUE(pair);
  EXPECT_EQ(*pair, (std::pair<size_t, size_t>(1, 2)));
}

class SelectMultiple : public ::testing::Test {
protected:
  std::map<std::pair<QString, QString>, QString> ini;
  std::unique_ptr<TfrmSelectMultiple> d;
  app::TMessageBoxRecorder boxes;
  platform::TFakeFileDialogs pickers;

  void SetUp() override {
    test::EnsureApp();
    app::SetMessageBoxService(&boxes);
    platform::SetFileDialogs(&pickers);
    TSettingsSectionAccess access;
    access.Read = [this](const QString& s, const QString& k) -> std::optional<QString> {
      const auto it = ini.find({s, k});
      return it == ini.end() ? std::nullopt : std::optional(it->second);
    };
    access.WriteSection = [this](const QString& s, const std::vector<std::pair<QString, QString>>& values) {
      std::erase_if(ini, [&](const auto& e) { return e.first.first == s; });
      for (const auto& [k, v] : values) ini[{s, k}] = v;
      return true;
    };
    d = std::make_unique<TfrmSelectMultiple>(nullptr, access);
  }
  void TearDown() override {
    d.reset();
    platform::SetFileDialogs(nullptr);
    app::SetMessageBoxService(nullptr);
  }
  QStringList Texts() const {
    QStringList out;
    for (int i = 0; i < d->clbDrives->count(); ++i) out << d->clbDrives->item(i)->text();
    return out;
  }
  void Check(const QString& text) {
    for (int i = 0; i < d->clbDrives->count(); ++i)
      if (d->clbDrives->item(i)->text() == text) d->clbDrives->item(i)->setCheckState(Qt::Checked);
  }
  const std::vector<TSelectableSource> sources = {
      {"[/] System", int(K::Drive), "/"},
      {"[/media/ann/WIN] Windows", int(K::NtfsDrive), "/media/ann/WIN"},
      {"[/mnt/work] (/home/ann/work)", int(K::SubstDrive), "/mnt/work"},
      {"Phone", int(K::PortableDevice), ""},
      {"<Select Folder...>", int(K::ChooseFolder), ""},
      {"<Select Multiple...>", int(K::SeveralSources), ""},
      {"<MFT Dump File>", int(K::DumpFile), ""},
      {"<CSV/TSV File>", int(K::CsvFile), ""},
  };
};

// Drives, devices and custom folders are offered; the pickers are not. Stored folders come
// after them (decoded, empty and listed ones skipped), and checks survive a rebuild by text.
TEST_F(SelectMultiple, OffersScannableSourcesAndTheStoredFolders) {
  ini[{"CustomFolders", "NumCustomFolders"}] = "4";
  ini[{"CustomFolders", "CustomFolder1"}] = "/srv/data";
  ini[{"CustomFolders", "CustomFolder2"}] = "";
  ini[{"CustomFolders", "CustomFolder3"}] = "{UTF8}:2F746D702FD0B0";  // "/tmp/а"
  ini[{"CustomFolders", "CustomFolder4"}] = "/SRV/DATA";
  d->LoadList(sources);
  EXPECT_EQ(Texts(), (QStringList{"[/] System", "[/media/ann/WIN] Windows", "[/mnt/work] (/home/ann/work)",
                                  "Phone", "/srv/data", QString::fromUtf8("/tmp/а")}));
  Check("Phone");
  Check("/srv/data");
  d->LoadList(sources);
  const std::vector<TScanSourceEntry> checked = d->CheckedEntries();
  ASSERT_EQ(checked.size(), 2u);
  EXPECT_EQ(checked[0].Text, "Phone");
  EXPECT_EQ(checked[0].Kind, int(K::PortableDevice));
  EXPECT_EQ(checked[1].Text, "/srv/data");
  EXPECT_EQ(checked[1].Kind, int(K::CustomFolder));
}

// A folder added twice is listed and saved twice; only custom folders can be removed; a click
// toggles once; what is saved is the custom folders in list order, encoded where needed.
TEST_F(SelectMultiple, AddRemoveAndSave) {
  d->LoadList(sources);
  pickers.answers = {{platform::TDialogAnswer::TStatus::Chosen, "/srv/a"},
                     {platform::TDialogAnswer::TStatus::Chosen, "/srv/a"},
                     {platform::TDialogAnswer::TStatus::Cancelled, ""},
                     {platform::TDialogAnswer::TStatus::Chosen, "/tmp/\xd0\xb0"}};
  for (int i = 0; i < 4; ++i) d->btnAddFolder->click();
  EXPECT_EQ(Texts().count("/srv/a"), 2);
  EXPECT_EQ(Texts().size(), 7);
  d->clbDrives->setCurrentRow(0);  // a drive stays
  d->btnRemoveFolder->click();
  EXPECT_EQ(Texts().size(), 7);
  d->clbDrives->setCurrentRow(4);  // the first "/srv/a" goes
  d->btnRemoveFolder->click();
  EXPECT_EQ(Texts().count("/srv/a"), 1);
  emit d->clbDrives->itemClicked(d->clbDrives->item(0));
  EXPECT_EQ(d->clbDrives->item(0)->checkState(), Qt::Checked);
  emit d->clbDrives->itemClicked(d->clbDrives->item(0));
  EXPECT_EQ(d->clbDrives->item(0)->checkState(), Qt::Unchecked);
  d->btnOKClick();
  EXPECT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(ini.at({"CustomFolders", "NumCustomFolders"}), "2");
  EXPECT_EQ(ini.at({"CustomFolders", "CustomFolder1"}), "/srv/a");
  EXPECT_EQ(ini.at({"CustomFolders", "CustomFolder2"}), "{UTF8}:2F746D702FD0B0");
}

// OK refuses two checked sources of which one holds the other, says which, and selects the
// inner one; sources apart are accepted.
TEST_F(SelectMultiple, NestedSourcesAreRefused) {
  ini[{"CustomFolders", "NumCustomFolders"}] = "2";
  ini[{"CustomFolders", "CustomFolder1"}] = "/home/ann";
  ini[{"CustomFolders", "CustomFolder2"}] = "/home/ann2";
  d->LoadList(sources);
  Check("[/] System");
  Check("/home/ann");
  d->setResult(QDialog::Rejected);
  d->btnOKClick();
  EXPECT_EQ(d->result(), QDialog::Rejected);
  ASSERT_EQ(boxes.requests.size(), 1u);
  EXPECT_TRUE(boxes.requests[0].message.startsWith("\"/home/ann\"\n")) << boxes.requests[0].message.toStdString();
  EXPECT_TRUE(boxes.requests[0].message.contains("\"[/] System\"")) << boxes.requests[0].message.toStdString();
  EXPECT_EQ(d->clbDrives->currentItem()->text(), "/home/ann");
  EXPECT_EQ(ini.count({"CustomFolders", "NumCustomFolders"}), 1u);

  d->LoadList(sources);
  d->SelectNone1Click();
  Check("/home/ann");
  Check("/home/ann2");
  d->btnOKClick();
  EXPECT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(boxes.requests.size(), 1u);
}

// In the window: the Scan button on <Select Multiple...> shows the dialog, scans the checked
// folders together, and the custom folders are there again in a new window on the same file.
TEST(SelectMultipleWindow, CheckedFoldersScanTogetherAndStay) {
  test::EnsureApp();
  app::TMessageBoxRecorder boxes;
  app::SetMessageBoxService(&boxes);
  test::TTempTree one, two;
  one.File("a.bin", 1000);
  two.File("sub/b.bin", 234);
  QTemporaryDir tmp;
  const QString iniPath = tmp.path() + QStringLiteral("/Quarnel3.ini");
  {
    platform::TIniFile file(iniPath.toStdString());
    file.WriteString(u"CustomFolders", u"NumCustomFolders", u"2");
    file.WriteString(u"CustomFolders", u"CustomFolder1", one.Path());
    file.WriteString(u"CustomFolders", u"CustomFolder2", two.Path());
    ASSERT_TRUE(file.Save());
  }
  TMainWindowStart start;
  start.ConfigFileName = iniPath;
  auto w = std::make_unique<TfrmQuarnelMain>(start);
  const int several = w->SourceList()->FindKind(K::SeveralSources);
  ASSERT_GE(several, 0);
  EXPECT_GE(w->cbDrive->findText(QString::fromStdU16String(one.Path())), 0) << "custom folders are listed";
  w->cbDrive->setCurrentIndex(several);
  QTimer::singleShot(0, w.get(), [&] {
    w->frmSelectMultiple->SelectAll1Click();
    // Only the two folders: the machine's drives would hold them.
    for (int i = 0; i < w->frmSelectMultiple->clbDrives->count(); ++i) {
      QListWidgetItem* item = w->frmSelectMultiple->clbDrives->item(i);
      if (item->data(Qt::UserRole).toInt() != int(K::CustomFolder)) item->setCheckState(Qt::Unchecked);
    }
    w->frmSelectMultiple->btnOK->click();
  });
  w->btnScan->click();
  EXPECT_TRUE(boxes.requests.empty()) << boxes.requests[0].message.toStdString();
  ASSERT_EQ(w->Readers().size(), 2u);
  EXPECT_EQ(w->RootRecordMulti().SubFoldersTotSize, 1234u);
  w.reset();

  auto again = std::make_unique<TfrmQuarnelMain>(start);
  EXPECT_GE(again->cbDrive->findText(QString::fromStdU16String(two.Path())), 0);
  again.reset();
  app::SetMessageBoxService(nullptr);
}

}  // namespace

}  // namespace quarnel::mainwindow
