#pragma once
// What the first positional parameter names as a source: a folder (a drive's mount point
// included), a table dump (".mft"), a CSV/TSV export (".csv", ".tsv"), or nothing that can be
// scanned. Extensions ignore case. GUI thread (or the entry before it).

#include <string>

namespace quarnel::app {

enum class TStartupTargetKind { Nothing, Folder, DumpFile, CsvFile };

TStartupTargetKind ClassifyStartupTarget(const std::u16string& path);

}  // namespace quarnel::app
