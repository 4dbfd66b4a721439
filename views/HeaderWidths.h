#pragma once
// Column widths that leave room for the column titles: a title in another language or a larger
// font must not be cut ("llocated"). GUI thread only.

class QHeaderView;

namespace quarnel::views {

// Widens every shown section of header that is narrower than its title needs (the text in the
// header's font, the style's margins and room for the sort mark); wider sections keep their
// width, so a width the user chose is only ever widened.
void WidenSectionsToTitles(QHeaderView& header);

}  // namespace quarnel::views
