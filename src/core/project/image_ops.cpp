// Rules of the project state over plain values: merging, ordering, per-image maps, page options.
#include "core/project/image_ops.h"

#include "core/image/image_loader.h"
#include "core/paths.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <numeric>
#include <system_error>
#include <thread>
#include <unordered_set>

namespace tabulon {

namespace {

// The C locale collates by code point and ignores numeric mode, so a system without a locale
// (C or POSIX) orders like an English one.
QCollator make_file_browser_collator() {
  QLocale locale = QLocale::system();
  if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
  QCollator collator(locale);
  collator.setNumericMode(true);
  return collator;
}

}  // namespace

void natural_sort_paths(PathList& paths) {
  const QCollator collator = make_file_browser_collator();
  // Each path's collation key is made once: comparing two keys costs a fraction of collating two
  // strings, which the sort would otherwise do some twenty times a path for thousands of photos.
  std::vector<std::pair<QCollatorSortKey, std::string>> keyed;
  keyed.reserve(paths.size());
  for (auto& path : paths) keyed.emplace_back(collator.sortKey(QString::fromStdString(path)), std::move(path));
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    const int order = a.first.compare(b.first);
    if (order != 0) return order < 0;
    return a.second < b.second;
  });
  for (std::size_t i = 0; i < keyed.size(); ++i) paths[i] = std::move(keyed[i].second);
}

PathList merge_image_paths(const PathList& present, const PathList& chosen, bool replace) {
  PathList merged;
  std::unordered_set<std::string> seen;
  auto add = [&](const PathList& list) {
    for (const auto& path : list)
      if (seen.insert(path).second) merged.push_back(path);
  };
  if (!replace) add(present);
  add(chosen);
  natural_sort_paths(merged);
  return merged;
}

namespace {

// Stable sort on precomputed keys; descending swaps the comparison so ties keep their order.
template <typename Key>
void stable_sort_by_keys(PathList& paths, std::vector<Key> keys, bool descending) {
  std::vector<std::size_t> order(paths.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return descending ? keys[b] < keys[a] : keys[a] < keys[b]; });
  PathList sorted;
  sorted.reserve(paths.size());
  for (std::size_t index : order) sorted.push_back(std::move(paths[index]));
  paths = std::move(sorted);
}

}  // namespace

void sort_paths_by_filename(PathList& paths, bool descending) {
  // UTF-8 bytes compare (as unsigned, which std::string does) in code point order.
  std::vector<std::string> keys;
  keys.reserve(paths.size());
  for (const auto& path : paths) keys.push_back(QString::fromStdString(file_name_of(path)).toLower().toStdString());
  stable_sort_by_keys(paths, std::move(keys), descending);
}

std::optional<std::int64_t> file_modification_time(const std::string& path) {
  std::error_code error;
  const auto time = std::filesystem::last_write_time(path_from_utf8(path), error);
  if (error) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

bool sort_paths_by_date(PathList& paths, bool descending, const ModificationTimeFn& modification_time) {
  std::vector<std::int64_t> keys;
  keys.reserve(paths.size());
  for (const auto& path : paths) {
    const auto time = modification_time(path);
    if (!time) return false;
    keys.push_back(*time);
  }
  stable_sort_by_keys(paths, std::move(keys), descending);
  return true;
}

namespace {

// f(path) for every path, on a few threads: reading headers of thousands of photos is mostly
// waiting for the disk. `f` must be safe to call from several threads at once.
template <typename Result>
std::vector<Result> read_each(const PathList& paths, const std::function<Result(const std::string&)>& f) {
  std::vector<Result> results(paths.size());
  const std::size_t threads =
      std::min<std::size_t>({std::max(1u, std::thread::hardware_concurrency()) * 2, 16, paths.size() / 8 + 1});
  std::atomic<std::size_t> next{0};
  // Nothing may escape a thread (it would end the program): a path whose read fails in any way
  // keeps the empty result, as one that cannot be read does.
  const auto work = [&] {
    for (std::size_t i = next++; i < paths.size(); i = next++) {
      try {
        results[i] = f(paths[i]);
      } catch (...) {
      }
    }
  };
  std::vector<std::thread> workers;
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads do the same work
    }
  }
  work();
  for (std::thread& worker : workers) worker.join();
  return results;
}

PhotoExif exif_or_nothing(const std::string& path) {
  try {
    return read_photo_exif(path);
  } catch (const ImageLoadError&) {
    return {};
  }
}

}  // namespace

std::optional<std::string> capture_time_key(std::string_view text) {
  // "YYYY:MM:DD HH:MM:SS"; writers differ in the separators, never in where the digits are.
  static constexpr std::size_t kDigitAt[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
  if (text.size() < 19) return std::nullopt;
  std::string key;
  for (std::size_t at : kDigitAt) {
    if (!std::isdigit(static_cast<unsigned char>(text[at]))) return std::nullopt;
    key.push_back(text[at]);
  }
  if (key.compare(0, 4, "0000") == 0) return std::nullopt;  // the "unknown" placeholder
  return key;
}

std::optional<std::string> photo_capture_time(const std::string& path) {
  const std::optional<std::string> stored = exif_or_nothing(path).date_time_original;
  return stored ? capture_time_key(*stored) : std::nullopt;
}

void sort_paths_by_date_taken(PathList& paths, bool descending, const CaptureTimeFn& capture_time) {
  const std::vector<std::optional<std::string>> times = read_each(paths, capture_time);
  std::vector<std::size_t> order(paths.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (!times[a] || !times[b]) return times[a] && !times[b];
    return descending ? *times[b] < *times[a] : *times[a] < *times[b];
  });
  PathList sorted;
  sorted.reserve(paths.size());
  for (std::size_t index : order) sorted.push_back(std::move(paths[index]));
  paths = std::move(sorted);
}

int rotation_for_exif_orientation(std::optional<int> orientation) {
  if (orientation == 3) return 180;
  if (orientation == 6) return 90;
  if (orientation == 8) return 270;
  return 0;
}

std::optional<int> photo_orientation(const std::string& path) { return exif_or_nothing(path).orientation; }

void rotate_added_photos_upright(RotationMap& rotations, const PathList& added, const OrientationFn& orientation) {
  const std::vector<std::optional<int>> found = read_each(added, orientation);
  for (std::size_t i = 0; i < added.size(); ++i) {
    const int degrees = rotation_for_exif_orientation(found[i]);
    if (degrees != 0 && !rotations.find(added[i])) rotations.set(added[i], degrees);
  }
}

RotationMap synced_rotations(const RotationMap& rotations, const PathList& paths) {
  const std::unordered_set<std::string> listed(paths.begin(), paths.end());
  RotationMap synced;
  for (const auto& [path, degrees] : rotations) {
    const int angle = normalized_degrees(degrees);
    if (angle != 0 && listed.count(path) != 0) synced.set(path, angle);
  }
  return synced;
}

FitOverrideMap synced_fit_overrides(const FitOverrideMap& overrides, const PathList& paths, FitMode global_fit_mode) {
  const std::unordered_set<std::string> listed(paths.begin(), paths.end());
  FitOverrideMap synced;
  for (const auto& [path, mode] : overrides)
    if (listed.count(path) != 0 && mode != global_fit_mode) synced.set(path, mode);
  return synced;
}

void rotate_image(RotationMap& rotations, const std::string& path, int step_degrees) {
  const int* present = rotations.find(path);
  const int angle = normalized_degrees((present ? *present : 0) + step_degrees);
  if (angle == 0)
    rotations.erase(path);
  else
    rotations.set(path, angle);
}

void step_fit_override(FitOverrideMap& overrides, const std::string& path, FitMode global_fit_mode) {
  const FitMode* present = overrides.find(path);
  const FitMode next = next_fit_mode(present ? *present : global_fit_mode);
  if (next == global_fit_mode)
    overrides.erase(path);
  else
    overrides.set(path, next);
}

int zoomed_in(int value, int maximum) { return std::min(maximum, static_cast<int>(value * ZOOM_MULT)); }

int zoomed_out(int value, int minimum) { return std::max(minimum, static_cast<int>(value / ZOOM_MULT)); }

}  // namespace tabulon
