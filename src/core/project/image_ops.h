// Rules of the project state over plain values: merging, ordering, per-image maps, page options.
#pragma once

#include "core/angles.h"
#include "core/constants.h"
#include "core/project_types.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tabulon {

// ---- Image list ---------------------------------------------------------------------------------

// Orders paths the way a file browser does: digit runs compare by value, letters without regard
// to case. Paths the collation ranks equal are ordered by their texts, so the input order never
// matters.
void natural_sort_paths(PathList& paths);

// The chosen paths appended to (or, with `replace`, instead of) the present ones, each text kept
// once, in natural order.
PathList merge_image_paths(const PathList& present, const PathList& chosen, bool replace);

// Sorts by lower-cased file name, compared by code point (no digit-aware ordering). Stable in both
// directions: equal names keep their present relative order, also when descending.
void sort_paths_by_filename(PathList& paths, bool descending);

// A file's modification time in nanoseconds since the file clock's epoch, or no value when it
// cannot be read.
using ModificationTimeFn = std::function<std::optional<std::int64_t>(const std::string& path)>;
std::optional<std::int64_t> file_modification_time(const std::string& path);

// Sorts by modification time, stable in both directions. When any time cannot be read the paths
// are left untouched and false is returned.
bool sort_paths_by_date(PathList& paths, bool descending,
                        const ModificationTimeFn& modification_time = file_modification_time);

// A photo's capture time as a sortable key: the 14 digits of its EXIF DateTimeOriginal
// ("YYYY:MM:DD HH:MM:SS"), or no value when it has none, it cannot be read, or the text is no
// such date (blank, all zeros, malformed).
using CaptureTimeFn = std::function<std::optional<std::string>(const std::string& path)>;
std::optional<std::string> photo_capture_time(const std::string& path);
std::optional<std::string> capture_time_key(std::string_view date_time_original);

// Sorts by capture time: photos that have one first, in time order (ascending or descending),
// then those without, in their present order. Stable in both directions. The times are read
// several files at a time.
void sort_paths_by_date_taken(PathList& paths, bool descending, const CaptureTimeFn& capture_time = photo_capture_time);

// ---- Per-image maps -----------------------------------------------------------------------------

// Keeps the entries, in their order, whose path is listed and whose angle is not a whole turn;
// angles are stored reduced into 0..359.
RotationMap synced_rotations(const RotationMap& rotations, const PathList& paths);

// Keeps the entries, in their order, whose path is listed and whose mode differs from the global
// mode.
FitOverrideMap synced_fit_overrides(const FitOverrideMap& overrides, const PathList& paths, FitMode global_fit_mode);

// Turns one image by `step_degrees` (+90 clockwise, -90 counterclockwise); a whole turn removes
// its entry.
void rotate_image(RotationMap& rotations, const std::string& path, int step_degrees);

// The quarter turn that shows a photo upright from its EXIF Orientation: 3, 6 and 8 give 180, 90
// and 270; 1, mirrored values (2, 4, 5, 7), anything else and no value give none (0).
int rotation_for_exif_orientation(std::optional<int> orientation);

// The EXIF Orientation of a photo; no value when it has none or it cannot be read.
using OrientationFn = std::function<std::optional<int>(const std::string& path)>;
std::optional<int> photo_orientation(const std::string& path);

// Photos just added come in upright: each of `added` whose orientation asks for a quarter turn
// gets it in `rotations`, as if rotated by hand. Entries the map already holds are kept. The
// orientations are read several files at a time.
void rotate_added_photos_upright(RotationMap& rotations, const PathList& added,
                                 const OrientationFn& orientation = photo_orientation);

// Steps one image to the next fit mode; reaching the global mode removes its override.
void step_fit_override(FitOverrideMap& overrides, const std::string& path, FitMode global_fit_mode);

// ---- Preview paging and zoom --------------------------------------------------------------------

// The slider values of one zoom step: value × ZOOM_MULT (or ÷) truncated, kept within the bounds.
int zoomed_in(int value, int maximum);
int zoomed_out(int value, int minimum);

}  // namespace tabulon
