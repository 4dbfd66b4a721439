/*
 * Works out the window's start sort orders, font sizes, picture choice, panel widths and menu
 * access letters from plain values. The functions are independent of each other and keep no state
 * between calls.
 */
#include "mainwindow/FrameRules.h"

#include <algorithm>
#include <cmath>

namespace quarnel::mainwindow {

// One switch value sets two views whose columns are numbered differently: sortby 2 means column 8
// in the tree but 5 in the file list. Unknown values keep the defaults.
TDefaultSortOrders DefaultSortOrders(std::optional<int> sortby, std::optional<int> sortbyfiletypes) {
  TDefaultSortOrders o;
  if (sortby) {
    switch (*sortby) {
      case 0:
        o.Tree = {0, false};
        o.Files = {0, false};
        break;
      case 1:
        o.Tree = {2, true};
        o.Files = {2, true};
        break;
      case 2:
        o.Tree = {8, true};
        o.Files = {5, true};
        break;
      case 3:
        o.Tree = {4, true};
        o.Files = {3, true};
        break;
      default:
        break;
    }
  }
  if (sortbyfiletypes) {
    switch (*sortbyfiletypes) {
      case 0:
        o.Ext = {0, false};
        break;
      case 1:
        o.Ext = {1, true};
        break;
      case 2:
        o.Ext = {6, true};
        break;
      default:
        break;
    }
  }
  return o;
}

int StepTreeFontHeight(int height, int wheelDelta) {
  // A delta of 0 counts as a step down. Heights outside the range are not pulled in at once: 60
  // stays on a step up and becomes 59 on a step down.
  if (wheelDelta <= 0) return height > 11 ? height - 1 : height;
  return height < 50 ? height + 1 : height;
}

TPictureChoice PicturesForDensity(int ppi) { return {ppi == 96, ppi > 96}; }

QStringList AssignAccessKeys(const QStringList& captions) {
  QStringList result;
  QString used;
  for (const QString& caption : captions) {
    // Back to the plain text: "&&" stands for "&", a single "&" marks the old letter.
    QString plain;
    for (int i = 0; i < caption.size(); ++i) {
      if (caption[i] == u'&') {
        if (i + 1 < caption.size() && caption[i + 1] == u'&') plain += u'&', ++i;
        continue;
      }
      plain += caption[i];
    }
    // "File" then "Filter" gives "&File" and "F&ilter": F is taken, so the search moves on to i.
    // It stays -1 when every letter is taken.
    int pick = -1;
    for (int i = 0; i < plain.size() && pick < 0; ++i)
      if (plain[i].isLetterOrNumber() && !used.contains(plain[i].toLower())) pick = i;
    QString marked;
    for (int i = 0; i < plain.size(); ++i) {
      if (i == pick) marked += u'&';
      marked += plain[i] == u'&' ? QStringLiteral("&&") : QString(plain[i]);
    }
    if (pick >= 0) used += plain[pick].toLower();
    result << marked;
  }
  return result;
}

int ViewFontPixelSize(int treeFontHeight, double fontDpi) {
  // A height of 16 at 120 dpi gives 20 pixels.
  return std::max(1, int(std::lround(double(treeFontHeight) * fontDpi / 96.0)));
}

QList<int> TreeStatusPanelWidths(int formWidth) { return {450, formWidth - 450}; }
// The outer panels are fixed and the middle one takes the rest: 1250 gives 450, 400 and 400.
QList<int> FilesStatusPanelWidths(int formWidth) { return {450, formWidth - 850, 400}; }

}  // namespace quarnel::mainwindow
