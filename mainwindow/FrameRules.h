#pragma once
// The main window's small decisions, kept apart from the widgets so they test without one.

#include <QList>
#include <QStringList>
#include <optional>

namespace quarnel::mainwindow {

// Sort column of a view and its direction; columns counted in creation order.
struct TSortOrder {
  int Column = 0;
  bool Descending = true;
  bool operator==(const TSortOrder&) const = default;
};

struct TDefaultSortOrders {
  TSortOrder Tree{8, true};   // Allocated
  TSortOrder Files{5, true};  // Allocated
  TSortOrder Ext{6, true};    // Allocated
};

// The start orders from the sortby and sortbyfiletypes switches (absent: defaults).
TDefaultSortOrders DefaultSortOrders(std::optional<int> sortby, std::optional<int> sortbyfiletypes);

// One Ctrl+wheel step of the views' character height: toward 11..50 by one, never away.
int StepTreeFontHeight(int height, int wheelDelta);

// Which of the two picture sizes shows at a density: small at exactly 96, large above.
struct TPictureChoice {
  bool Small = false;
  bool Large = false;
};
TPictureChoice PicturesForDensity(int ppi);

// Status-bar panel widths at 96 dpi for a window width.
QList<int> TreeStatusPanelWidths(int formWidth);
QList<int> FilesStatusPanelWidths(int formWidth);

// Menu captions with access letters worked out afresh: each gets the first letter or digit
// that no earlier caption took (ignoring case), marked with "&"; "&" already in a caption is
// dropped first, "&&" kept as a literal ampersand. A caption with no free letter gets none.
QStringList AssignAccessKeys(const QStringList& captions);

// The views' font in pixels: the character height given at 96 dpi, scaled by the desktop's
// font density, at least 1.
int ViewFontPixelSize(int treeFontHeight, double fontDpi);

}  // namespace quarnel::mainwindow
