/*
 * Visits the header's sections by logical index, skips hidden ones and raises the others to their
 * size hint.
 */
#include "views/HeaderWidths.h"

#include <QHeaderView>

namespace quarnel::views {

void WidenSectionsToTitles(QHeaderView& header) {
  for (int i = 0; i < header.count(); ++i) {
    if (header.isSectionHidden(i)) continue;
    const int need = header.sectionSizeHint(i);
    if (header.sectionSize(i) < need) header.resizeSection(i, need);
  }
}

}  // namespace quarnel::views
