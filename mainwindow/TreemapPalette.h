#pragma once
// The treemap palette's defaults: the base colours with their luminance scaled as the
// palette table gives them. Pure.

#include "engine/treemap/TreemapColors.h"

namespace quarnel::mainwindow {

engine::TTM_PALLETE DefaultTreemapPalette();

}  // namespace quarnel::mainwindow
