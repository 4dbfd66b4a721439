#pragma once
// The window's private reader list, for tests that hand it readers built by a fixture.

#include <memory>
#include <vector>

#include "mainwindow/TfrmQuarnelMain.h"

namespace quarnel::mainwindow {

class TfrmQuarnelMainTestAccess {
public:
  static std::vector<std::unique_ptr<engine::TNTFS_FILES>>& m(TfrmQuarnelMain& w) { return w.m; }
  static std::vector<engine::TDiskSizeInfo>& ds(TfrmQuarnelMain& w) { return w.ds; }
  static bool& ActiveTreemap(TfrmQuarnelMain& w) { return w.ActiveTreemap; }
  static int TextHeight(TfrmQuarnelMain& w) { return w.iTREEMAPTEXTHEIGHT; }
  static uint64_t& totalspace(TfrmQuarnelMain& w) { return w.totalspace; }
  static QString& DragDropFilename(TfrmQuarnelMain& w) { return w.DragDropFilename; }
  static void FormShow(TfrmQuarnelMain& w) { w.FormShow(); }
  // One slice of the file view's build, as its timer runs it.
  static void Get100Slice(TfrmQuarnelMain& w) { w.Get100Slice(); }
};

}  // namespace quarnel::mainwindow
