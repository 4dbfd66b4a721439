#pragma once
// What a finished read could not take, as the lines a batch run writes to stderr: the
// folders it could not list (each with its path and reason) and the warnings of the read.
// A batch run that has any of these lines did not see its whole source and ends non-zero.
// Any thread, once the reader's read has ended.

#include <QStringList>

#include "engine/TNTFS_FILES.h"

namespace quarnel::mainwindow {

// "Quarnel: <source>: 3 folders could not be read", then "  <path>: <reason>" per folder,
// then "Quarnel: <source>: warning: <text>" per warning; empty for a whole read.
QStringList ReadNoticeLines(const engine::TNTFS_FILES& reader);

}  // namespace quarnel::mainwindow
