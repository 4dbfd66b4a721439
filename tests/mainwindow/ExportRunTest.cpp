// The CSV/TSV export over the folder tree (its nodes, or its records in its order): files per
// source, the row limit across them, the selection, the file view's rows.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mainwindow/export/ExportNames.h"
#include "mainwindow/export/ExportRun.h"
#include "tests/engine/rollup/TreeFixture.h"
#include "tests/mainwindow/scan/ScanTestSupport.h"
#include "tests/platform/ZoneScope.h"
#include "views/TFileNodes.h"

namespace quarnel::mainwindow {
namespace {

using engine::PMFT_RECORD;
using engine::test::TTreeFixture;

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int Rows(const QByteArray& text) { return int(text.count("\r\n")) - 1; }  // without the header

struct TThreeSources {
  std::vector<std::unique_ptr<TTreeFixture>> sources;
  views::TFolderTreeModel model;
  TThreeSources() {
    for (const char16_t* name : {u"/one", u"/two", u"/three"}) {
      auto t = std::make_unique<TTreeFixture>();
      PMFT_RECORD root = t->Root(name);
      PMFT_RECORD dir = t->Dir(root, u"d");
      t->File(dir, u"a.txt", 10, 4096);
      t->File(root, u"b.txt", 20, 4096);
      t->RollUp();
      model.AddTreeNode(1, nullptr, root);
      sources.push_back(std::move(t));
    }
  }
};

TExportRequest Request(const QString& name) {
  TExportRequest r;
  r.FileName = name;
  r.Options.DriveCapacity = false;
  r.Titles = {"File Name", "Size", "Allocated", "Modified", "Attributes", "Files", "Folders"};
  return r;
}

TEST(ExportRun, OneFilePerSourceWithTheLimitAcrossThem) {
  test::EnsureApp();
  quarnel::test::ZoneScope zone("UTC0");
  TThreeSources t;
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("x.csv"));
  struct Case {
    int64_t limit;
    int maxDepth;
    std::vector<int> rows;  // per file
  };
  const Case cases[] = {{0, 0, {4, 4, 4}}, {6, 0, {4, 2, 0}}, {0, 1, {3, 3, 3}}};
  for (const Case& c : cases)
    for (const bool records : {false, true}) {
      SCOPED_TRACE(c.limit * 100 + c.maxDepth * 10 + records);
      TExportSources s;
      s.Tree = &t.model;
      s.WalkRecords = records;
      TExportRequest r = Request(name);
      r.Options.Limit = c.limit;
      r.Options.MaxDepth = c.maxDepth;
      r.BlockRows = 1;
      const TExportResult result = RunCsvExport(s, r);
      EXPECT_TRUE(result.Error.isEmpty()) << result.Error.toStdString();
      ASSERT_EQ(result.Files, (QStringList{name, dir.filePath(QStringLiteral("x_1.csv")),
                                           dir.filePath(QStringLiteral("x_2.csv"))}));
      for (size_t k = 0; k < 3; ++k) EXPECT_EQ(Rows(Read(result.Files[int(k)])), c.rows[k]) << k;
    }
  EXPECT_TRUE(Read(dir.filePath(QStringLiteral("x_1.csv"))).contains("\"/two/b.txt\",20,4096,"));
}

// A tree of folders and files with equal sizes and dates, folders with and without a file
// group, filtered records and (unless numbered) no name numbers.
struct TTiedTree {
  TTreeFixture t;
  PMFT_RECORD root;
  explicit TTiedTree(bool numbered) {
    std::mt19937_64 rng(17);
    engine::test::MakeRandomTree(t, rng, {false, true, false, false, false}, true);
    root = t->MFTRoot;
    int i = 0;
    for (PMFT_RECORD p : t->FFileList) {
      if (!p || p == root) continue;
      if (++i % 3 == 0) {
        p->FileSize = p->AllocSize = 777;
        p->ModifiedDate = 5000;
      }
      if (i % 7 == 0) p->DOSAttrib = 32;
      // Names that fold alike, so the unnumbered order falls back on the names themselves.
      if (i % 11 == 0) t->Store().SetName(*p, i % 2 ? u"Same" : u"same");
    }
    t.RollUp();
    int32_t index = 1;
    if (numbered) t->SetNameSortIndex(root, index);
  }
};

// The records walked in the tree's order write the very bytes the tree's nodes do, for every
// column and direction, file groups on, in blocks small enough to spread over threads; and a
// level made before the last sort is still written in the current order.
TEST(ExportRun, RecordWalkWritesWhatTheTreeWrites) {
  test::EnsureApp();
  quarnel::test::ZoneScope zone("UTC0");
  QTemporaryDir dir;
  for (const bool numbered : {true, false}) {
    TTiedTree tree(numbered);
    views::TFileNodes groups;
    views::TFolderTreeModel model;
    model.SetFileNodes(&groups);
    for (int column = 0; column < views::kTreeColumnCount; ++column)
      for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder})
        for (const int variant : {0, 1}) {
          SCOPED_TRACE(std::to_string(numbered) + " column " + std::to_string(column) + " order " +
                       std::to_string(order) + " variant " + std::to_string(variant));
          model.Clear();
          groups.Free();
          views::TTreeNode* top = model.AddTreeNode(1, nullptr, tree.root);
          // Some levels made in another order first.
          model.MakeChildren(top);
          for (views::TTreeNode* k : top->Kids) model.MakeChildren(k);
          model.sort((column + 3) % views::kTreeColumnCount, order);
          model.sort(column, order);
          TExportRequest r = Request(dir.filePath(QStringLiteral("x.csv")));
          if (variant == 1) {
            r.Options.MaxDepth = 3;
            r.Options.PercentOfParent = r.Options.AllSizes = r.Options.SplitFileName = true;
            r.UseFilters = true;
            r.FilterExclude = u"*7*";
            r.FilterFullPath = false;
          }
          TExportSources s;
          s.Tree = &model;
          const TExportResult fromNodes = RunCsvExport(s, r);
          const QByteArray nodes = Read(r.FileName);
          s.WalkRecords = true;
          r.BlockRows = 5;
          const TExportResult fromRecords = RunCsvExport(s, r);
          ASSERT_TRUE(fromNodes.Error.isEmpty() && fromRecords.Error.isEmpty());
          EXPECT_GT(Rows(nodes), 20);
          EXPECT_GT(groups.FileNodes().size(), 3u);
          EXPECT_EQ(fromRecords.Rows, fromNodes.Rows);
          EXPECT_EQ(Read(r.FileName), nodes);
        }
    model.Clear();
  }
}

TEST(ExportRun, SelectionAndFileViewRows) {
  test::EnsureApp();
  TThreeSources t;
  QTemporaryDir dir;
  // A selected folder brings its contents, a selected file only itself, in list order.
  views::TTreeNode* two = t.model.InvisibleRoot()->Kids[1];
  t.model.MakeChildren(two);
  TExportSources s;
  s.Tree = &t.model;
  s.SelectedNodes = {two->Kids[0], t.model.InvisibleRoot()->Kids[0]};
  TExportRequest r = Request(dir.filePath(QStringLiteral("sel.tsv")));
  r.Options.PercentOfParent = true;
  const TExportResult sel = RunCsvExport(s, r);
  ASSERT_EQ(sel.Files.size(), 1);
  const QByteArray text = Read(sel.Files[0]);
  EXPECT_EQ(Rows(text), 2 + 4);  // the folder d with its file, then the whole of /one
  EXPECT_TRUE(text.contains("PERCENTOFPARENT\r\n"));
  EXPECT_TRUE(text.indexOf("\"/two/d/\"\t") < text.indexOf("\"/one/\"\t"));

  // The file view: rows as listed, each its own 100 percent.
  TExportSources files;
  files.FileRows = {t.sources[2]->R().FFileList[2], t.sources[0]->R().FFileList[3]};
  const TExportResult f = RunCsvExport(files, Request(dir.filePath(QStringLiteral("files.csv"))));
  const QByteArray rows = Read(f.Files.value(0));
  EXPECT_EQ(Rows(rows), 2);
  EXPECT_TRUE(rows.indexOf("/three/d/a.txt") < rows.indexOf("/one/b.txt"));

  // An empty tree still gives a file with its header.
  views::TFolderTreeModel empty;
  TExportSources none;
  none.Tree = &empty;
  const TExportResult e = RunCsvExport(none, Request(dir.filePath(QStringLiteral("empty.csv"))));
  EXPECT_EQ(Rows(Read(e.Files.value(0))), 0);
}

TEST(ExportNames, PlaceholdersNumbersAndExtensions) {
  const double start = 44378.5 + 3723 / 86400.0;  // 2021-07-01 13:02:03
  EXPECT_EQ(ReplaceStartTime(QStringLiteral("/o/x_%d_%T_%D.csv"), start), QStringLiteral("/o/x_20210701_130203_20210701.csv"));
  EXPECT_EQ(NumberedExportName(QStringLiteral("/o.d/x.csv"), 3), QStringLiteral("/o.d/x_2.csv"));
  EXPECT_EQ(NumberedExportName(QStringLiteral("/o.d/x"), 2), QStringLiteral("/o.d/x_1"));
  EXPECT_EQ(WithPngExtension(QStringLiteral("m.jpg")), QStringLiteral("m.png"));
  EXPECT_EQ(WithPngExtension(QStringLiteral("m.PNG")), QStringLiteral("m.PNG"));
  EXPECT_EQ(WithPngExtension(QStringLiteral("/a.b/m")), QStringLiteral("/a.b/m.png"));
  EXPECT_EQ(WithDumpExtension(QStringLiteral("/a.b/dump")), QStringLiteral("/a.b/dump.mft"));
  EXPECT_EQ(WithDumpExtension(QStringLiteral("dump.bin")), QStringLiteral("dump.bin"));
}

}  // namespace
}  // namespace quarnel::mainwindow
