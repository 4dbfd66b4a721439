#pragma once
// Record operations shared by every source and view.

#include <string>

#include "engine/records/TMFT_RECORD.h"
#include "engine/records/TRecordStore.h"

namespace quarnel::engine {

// Copies every field of src into dst; the name is shared (it lives in src's store). A child
// list is copied into dstStore so the copy owns its own list; with no children neither has one.
void CopyMFTRecord(const TMFT_RECORD& src, TMFT_RECORD& dst, TRecordStore& dstStore);

// Drops the record's name, child list and duplicate group reference. Memory stays with the store.
void FreeMFTRecord(TMFT_RECORD& rec);

// Lets go of rec's duplicate group; the last member frees it.
void ReleaseDupFiles(TMFT_RECORD& rec);

// The path separator of a result: "\" when its root is a drive letter and colon or a UNC
// name (a dump or CSV made on Windows), "/" otherwise.
char16_t PathSeparatorOf(const TMFT_RECORD& rec);

// Full path from the root's name down. A root named "X:" gets its separator ("C:\"); no
// separator is doubled after a root that ends in one ("/" gives "/x").
std::u16string GetRecordPath(const TMFT_RECORD& rec);
// OmitName: the parent's path with a trailing separator. TrailingBackslash: folders end in one.
std::u16string BuildRecordPath(const TMFT_RECORD& rec, bool OmitName, bool TrailingBackslash);
// The same into out (its capacity is reused, so a caller that keeps out allocates only when
// a path is longer than any before); returns the separator used.
char16_t BuildRecordPathInto(const TMFT_RECORD& rec, bool OmitName, bool TrailingBackslash,
                             std::u16string& out);

}  // namespace quarnel::engine
