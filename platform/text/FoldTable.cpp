/*
 * Folds strings through one global table, which holds only zeros until InitializeFoldTable has
 * run.
 */
#include "platform/text/FoldTable.h"

namespace quarnel::platform {

TCaseTable FoldTable{};

void InitializeFoldTable() {
  BuildUpperCaseTable(FoldTable);
  FoldAccents(FoldTable);
}

void FoldString(std::u16string& text) {
  for (auto& u : text) u = FoldTable[u];
}

}  // namespace quarnel::platform
