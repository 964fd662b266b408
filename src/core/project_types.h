// Plain value types of the project state, shared by the renderer, the project file and the window.
#pragma once

#include "core/catalogue.h"
#include "core/ordered_map.h"

#include <string>
#include <vector>

namespace tabulon {

// An image path is the absolute path text (UTF-8) the file dialog returned; equal texts are the
// same image, nothing else is.
using PathList = std::vector<std::string>;

// Image path -> clockwise degrees (90, 180 or 270 in a clean state).
using RotationMap = OrderedMap<std::string, int>;

// Image path -> fit mode, present only where it differs from the global mode.
using FitOverrideMap = OrderedMap<std::string, FitMode>;

// The page size and grid the renderer lays out.
struct PageSpec {
  double page_width_mm = 210;
  double page_height_mm = 297;
  int rows = 6;
  int columns = 4;
  int dpi = 300;
  bool operator==(const PageSpec&) const = default;
};

}  // namespace tabulon
