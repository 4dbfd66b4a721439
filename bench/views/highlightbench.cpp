// The file view while the user types a search: each keystroke colours the search box, takes
// the new search's terms and paints the rows on screen with their matches marked, beside the
// same rows painted plainly (no highlighting, a plain line edit) in the same run.
//
//   highlightbench [ROWS]          (default 1,000 rows listed; 1280 x 800 window)
//
// Offscreen unless QT_QPA_PLATFORM says otherwise. Output lines (stable; scripts parse
// them), in milliseconds per keystroke over the typed text "report*2023*.txt|s>1m":
//   visible_rows        rows on screen; marked_cells_per_key cells drawn with marks
//   highlight_mean_ms   highlight_max_ms    with matches marked
//   plain_mean_ms       plain_max_ms        the reference

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/SyntheticRecords.h"
#include "engine/TNTFS_FILES.h"
#include "engine/filelist/FileList.h"
#include "engine/filter/FilterFuncs.h"
#include "mainwindow/FormatSize.h"
#include "mainwindow/TEdit.h"
#include "mainwindow/THighlighter.h"
#include "platform/text/FoldTable.h"
#include "views/TFileListView.h"

using namespace quarnel;
using bench::Digits;
using engine::PMFT_RECORD;

namespace {

struct TFigures {
  double mean = 0, max = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const long rows = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000;
  if (rows < 1) {
    std::fprintf(stderr, "usage: highlightbench [ROWS]\n");
    return 2;
  }
  platform::InitializeFoldTable();
  auto reader = engine::TNTFS_FILES::CreateSlow(u"/nonexistent-highlightbench");
  bench::TRecordMaker maker(*reader);
  PMFT_RECORD root = maker.Add(nullptr, u"/home/ann/archive", true);
  std::vector<PMFT_RECORD> folders{root}, files;
  for (int i = 0; i < 40; ++i) {
    std::u16string name = u"Reports ";
    name += Digits(2000 + uint64_t(i));
    folders.push_back(maker.Add(folders[size_t(i) / 3], name, true));
  }
  const char16_t* stems[] = {u"report_", u"Quarterly Report ", u"notes-", u"Übersicht_", u"scan"};
  for (long i = 0; i < rows; ++i) {
    std::u16string name = stems[i % 5];
    name += Digits(2015 + uint64_t(i) % 10);
    name += u"_";
    name += Digits(uint64_t(i));
    name += i % 3 ? u".txt" : u".pdf";
    PMFT_RECORD f = maker.Add(folders[size_t(i) % folders.size()], name, false, 45000);
    f->FileSize = uint64_t(i) * 7919 % 5000000;
    files.push_back(f);
  }
  reader->MFTRoot = root;
  reader->CalculateDirSizes(true, false, true, false, false);

  views::TFileListView view;
  view.resize(1280, 800);
  views::TFileListModel& model = view.Model();
  model.Display.FormatSize = [](uint64_t n) {
    return mainwindow::FormatSize(n, mainwindow::TDisplayUnit::Dynamic, 1, QLocale());
  };
  model.SetRows(files);
  view.header()->resizeSection(engine::fcPath, 520);
  view.show();
  QApplication::processEvents();
  const int visible = view.viewport()->height() / std::max(1, view.sizeHintForRow(0));

  mainwindow::THighlighter highlighter;
  long markedCells = 0;
  const auto highlight = [&](const engine::TMFT_RECORD& r, int column, const QString& text) {
    if (highlighter.Empty()) return views::TTextRanges{};
    const qsizetype at = column == engine::fcName ? 0 : text.size() - qsizetype(r.FilenameLen);
    views::TTextRanges ranges = highlighter.HighlightMatches(QStringView(text).mid(at));
    for (auto& range : ranges) range.Start += int(at);
    markedCells += !ranges.empty();
    return ranges;
  };
  mainwindow::TEdit syntaxBox;
  QLineEdit plainBox;
  for (QLineEdit* box : {static_cast<QLineEdit*>(&syntaxBox), &plainBox}) {
    box->resize(600, 24);
    box->show();
  }

  const QString typed = QStringLiteral("report*2023*.txt|s>1m");
  const auto typeAll = [&](bool marked) {
    model.HighlightRanges =
        marked ? std::function<views::TTextRanges(const engine::TMFT_RECORD&, int, const QString&)>(highlight)
               : nullptr;
    QLineEdit& box = marked ? static_cast<QLineEdit&>(syntaxBox) : plainBox;
    box.clear();
    TFigures f;
    markedCells = 0;
    for (qsizetype n = 1; n <= typed.size(); ++n) {
      QElapsedTimer t;
      t.start();
      box.setText(typed.left(n));
      box.repaint();
      if (marked) {
        engine::TFilters_AND filters;
        bool fullPath = false;
        engine::ParseFilter(engine::FoldSearchText(box.text().toStdU16String()), filters, fullPath);
        highlighter.SetFilters(filters);
      }
      view.viewport()->repaint();
      const double ms = double(t.nsecsElapsed()) / 1e6;
      f.mean += ms / double(typed.size());
      f.max = std::max(f.max, ms);
    }
    return f;
  };
  typeAll(true);  // fonts and glyph caches warm
  const TFigures marked = typeAll(true);
  const long markedPerKey = markedCells / long(typed.size());
  const TFigures plain = typeAll(false);
  std::printf(
      "visible_rows %d\nmarked_cells_per_key %ld\nhighlight_mean_ms %.2f\nhighlight_max_ms "
      "%.2f\nplain_mean_ms %.2f\nplain_max_ms %.2f\n",
      visible, markedPerKey, marked.mean, marked.max, plain.mean, plain.max);
  return 0;
}
