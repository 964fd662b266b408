// Project state rules: merging and ordering paths, the per-image maps, page options, zoom steps.
#include "core/project/image_ops.h"
#include "core/paths.h"

#include <gtest/gtest.h>

#include <QCollator>
#include <QLocale>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <map>

using namespace tabulon;

namespace {

// Copying a map into a vector of pairs lets EXPECT_EQ compare the order of iteration as well as
// the contents, and prints both on failure.
std::vector<std::pair<std::string, int>> entries(const RotationMap& map) { return {map.begin(), map.end()}; }
std::vector<std::pair<std::string, FitMode>> entries(const FitOverrideMap& map) { return {map.begin(), map.end()}; }

}  // namespace

// The whole path takes part: /p/b2.jpg comes before /p/b10.jpg because 2 is less than 10, and
// /q/a.jpg comes last because of its folder.
TEST(NaturalOrder, DigitRunsCompareByValueWhateverTheInputOrder) {
  const PathList expected = {"/p/b1.jpg", "/p/b2.jpg", "/p/b10.jpg", "/p/c.jpg", "/q/a.jpg"};
  PathList shuffled = {"/q/a.jpg", "/p/b10.jpg", "/p/c.jpg", "/p/b2.jpg", "/p/b1.jpg"};
  natural_sort_paths(shuffled);
  EXPECT_EQ(shuffled, expected);

  // The same paths from a second starting order must give the same list, so the result cannot lean
  // on how the input was arranged.
  PathList reversed(expected.rbegin(), expected.rend());
  natural_sort_paths(reversed);
  EXPECT_EQ(reversed, expected);
}

TEST(NaturalOrder, LettersIgnoreCaseAndTiesAreDecidedByTheText) {
  // By plain byte order "B" would come before "a"; ignoring case puts apple first. The two img
  // names sort after both and are compared separately below.
  PathList paths = {"/p/Banana.png", "/p/apple.png", "/p/img02.png", "/p/img2.png"};
  natural_sort_paths(paths);
  EXPECT_EQ(paths[0], "/p/apple.png");
  EXPECT_EQ(paths[1], "/p/Banana.png");
  // Equal numbers with different zeros: the order must not depend on where they came from.
  PathList swapped = {"/p/img2.png", "/p/img02.png"};
  PathList unswapped = {"/p/img02.png", "/p/img2.png"};
  natural_sort_paths(swapped);
  natural_sort_paths(unswapped);
  // The two results are compared with each other, not with a fixed list, so either order of img02
  // and img2 passes as long as it is the same from both inputs.
  EXPECT_EQ(swapped, unswapped);
}

TEST(NaturalOrder, AgreesWithTheCollatorOnEveryPair) {
  // The sort compares precomputed keys; they must order as collating the texts themselves does,
  // digits, case, accents, other scripts and runs of digits longer than any integer included.
  PathList paths = {"/p/IMG_10.JPG",
                    "/p/img_9.jpg",
                    "/p/写真10.jpg",
                    "/p/写真2.jpg",
                    "/p/é1.jpg",
                    "/p/e2.jpg",
                    "/p/E1.jpg",
                    "/p/a 2.jpg",
                    "/p/a-10.jpg",
                    "/p/a_1.jpg",
                    "/p/123456789012345678901234567890.jpg",
                    "/p/123456789012345678901234567891.jpg",
                    "/p/00.jpg",
                    "/p/0.jpg",
                    "/P/a.jpg",
                    "/p/sub/a.jpg",
                    "/p/Zürich.jpg"};
  natural_sort_paths(paths);
  QLocale locale = QLocale::system();
  // The C locale has no language rules to collate by, so US English takes its place in the
  // reference collator.
  if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
  QCollator collator(locale);
  collator.setNumericMode(true);
  // Each path is checked against all later ones, 136 pairs for 17 paths, so an inconsistency
  // between distant entries shows too. LE lets through pairs the collator calls equal, which the
  // sort may still separate by their text.
  for (std::size_t i = 0; i + 1 < paths.size(); ++i)
    for (std::size_t j = i + 1; j < paths.size(); ++j)
      EXPECT_LE(collator.compare(QString::fromStdString(paths[i]), QString::fromStdString(paths[j])), 0)
          << paths[i] << " before " << paths[j];
}

TEST(MergeImagePaths, AddsOrReplacesKeepingEachTextOnce) {
  const PathList present = {"/p/b2.jpg", "/p/b1.jpg"};
  // With false the new paths join the present ones: b1 is on both sides but comes out once, and
  // the result is in natural order, with b10 after b2.
  EXPECT_EQ(merge_image_paths(present, {"/p/b10.jpg", "/p/b1.jpg"}, false),
            (PathList{"/p/b1.jpg", "/p/b2.jpg", "/p/b10.jpg"}));
  // With true only the new list survives, so b1 is gone. x.jpg was given twice and is kept once;
  // b2 stays because it was given again.
  EXPECT_EQ(merge_image_paths(present, {"/p/x.jpg", "/p/b2.jpg", "/p/x.jpg"}, true),
            (PathList{"/p/b2.jpg", "/p/x.jpg"}));
  // Same file name in two folders: different images.
  EXPECT_EQ(merge_image_paths({}, {"/b/a.jpg", "/a/a.jpg"}, false), (PathList{"/a/a.jpg", "/b/a.jpg"}));
}

TEST(SortByFilename, LowerCasedCodePointOrderWithoutDigitAwareness) {
  // Each path has a different folder from its neighbours in name, to show that folders do not
  // count. B10 becomes b10 and falls between b1 and b2, since "1" is below "2"; é (U+00E9) comes
  // after f (U+0066).
  PathList paths = {"/z/b2.jpg", "/a/B10.jpg", "/m/b1.jpg", "/m/é.jpg", "/m/f.jpg"};
  sort_paths_by_filename(paths, false);
  EXPECT_EQ(paths, (PathList{"/m/b1.jpg", "/a/B10.jpg", "/z/b2.jpg", "/m/f.jpg", "/m/é.jpg"}));
  sort_paths_by_filename(paths, true);
  EXPECT_EQ(paths, (PathList{"/m/é.jpg", "/m/f.jpg", "/z/b2.jpg", "/a/B10.jpg", "/m/b1.jpg"}));
}

TEST(SortByFilename, CodePointsAboveTheBasicPlaneSortAfterIt) {
  // In UTF-16 a surrogate pair sorts before U+FF21; by code point it comes after.
  PathList paths = {"/p/\xF0\x9F\x98\x80.jpg", "/p/\xEF\xBD\x81.jpg"};  // U+1F600, U+FF41
  // U+1F600 starts with the unit D83D in UTF-16, which is below FF41, so comparing units would
  // leave the input as it is. The expected swap needs whole code points.
  sort_paths_by_filename(paths, false);
  EXPECT_EQ(paths, (PathList{"/p/\xEF\xBD\x81.jpg", "/p/\xF0\x9F\x98\x80.jpg"}));
}

TEST(SortByFilename, EqualNamesKeepTheirOrderInBothDirections) {
  // same.jpg and Same.jpg are equal once lower-cased, and their folders do not break the tie, so
  // only a stable sort keeps /y before /x.
  const PathList start = {"/y/same.jpg", "/x/a.jpg", "/x/Same.jpg", "/z/b.jpg"};
  PathList ascending = start;
  sort_paths_by_filename(ascending, false);
  EXPECT_EQ(ascending, (PathList{"/x/a.jpg", "/z/b.jpg", "/y/same.jpg", "/x/Same.jpg"}));
  PathList descending = start;
  sort_paths_by_filename(descending, true);
  // Reversing the ascending result would put Same.jpg before same.jpg. The descending sort must
  // turn the comparison round and still leave ties as they were given.
  EXPECT_EQ(descending, (PathList{"/y/same.jpg", "/x/Same.jpg", "/z/b.jpg", "/x/a.jpg"}));
}

TEST(SortByDate, StableInBothDirectionsAndAbandonedWhenATimeIsMissing) {
  // a and c share the time 5, so they show what happens to ties; a path outside this table has no
  // time at all.
  const std::map<std::string, std::int64_t> times = {{"a", 5}, {"b", 1}, {"c", 5}, {"d", 3}};
  const ModificationTimeFn lookup = [&](const std::string& path) -> std::optional<std::int64_t> {
    auto it = times.find(path);
    if (it == times.end()) return std::nullopt;
    return it->second;
  };
  PathList paths = {"a", "b", "c", "d"};
  ASSERT_TRUE(sort_paths_by_date(paths, false, lookup));
  EXPECT_EQ(paths, (PathList{"b", "d", "a", "c"}));
  paths = {"a", "b", "c", "d"};
  ASSERT_TRUE(sort_paths_by_date(paths, true, lookup));
  // The tied pair stays a, c in descending order too; a reversed ascending list would begin with
  // c, a.
  EXPECT_EQ(paths, (PathList{"a", "c", "d", "b"}));

  PathList with_missing = {"d", "gone", "b"};
  // One unknown time is enough to return false, and the list must then be untouched: d and b would
  // have changed places had the sort gone ahead.
  EXPECT_FALSE(sort_paths_by_date(with_missing, false, lookup));
  EXPECT_EQ(with_missing, (PathList{"d", "gone", "b"}));
}

TEST(SortByDate, ReadsRealModificationTimes) {
  QTemporaryDir dir;
  const std::filesystem::path root = dir.path().toStdString();
  const auto now = std::filesystem::file_time_type::clock::now();
  // The times are set explicitly because files written one after another could get equal ones. The
  // ages also differ from the order of creation, so that order cannot pass for the right answer.
  for (auto [name, age] : {std::pair{"old.jpg", 100}, {"new.jpg", 1}, {"mid.jpg", 50}}) {
    std::ofstream(root / name) << "x";
    std::filesystem::last_write_time(root / name, now - std::chrono::seconds(age));
  }
  PathList paths = {(root / "new.jpg").string(), (root / "old.jpg").string(), (root / "mid.jpg").string()};
  // Without a lookup argument the sort reads the times from the file system. Oldest first puts
  // old.jpg at 0 and new.jpg at 2, which leaves mid.jpg in between.
  ASSERT_TRUE(sort_paths_by_date(paths, false));
  EXPECT_EQ(file_name_of(paths[0]), "old.jpg");
  EXPECT_EQ(file_name_of(paths[2]), "new.jpg");
  EXPECT_FALSE(file_modification_time((root / "missing.jpg").string()).has_value());
}

TEST(Rotation, QuarterTurnsWrapAndAWholeTurnRemovesTheEntry) {
  RotationMap rotations;
  for (int step = 1; step <= 3; ++step) {
    rotate_image(rotations, "a", 90);
    EXPECT_EQ(*rotations.find("a"), 90 * step);
  }
  // The fourth quarter turn makes 270 + 90 = 360, the same as no turn. The map holds no entry for
  // an upright image, so the key must vanish and not stay with 0.
  rotate_image(rotations, "a", 90);
  EXPECT_FALSE(rotations.contains("a"));

  // A turn to the left from nothing is stored as 270, not -90: kept angles are positive and below
  // 360. Turning back reaches 360 and removes the entry.
  rotate_image(rotations, "b", -90);
  EXPECT_EQ(*rotations.find("b"), 270);
  rotate_image(rotations, "b", 90);
  EXPECT_FALSE(rotations.contains("b"));
}

TEST(FitCycle, StepsFromTheGlobalModeAndDropsTheOverrideOnReturn) {
  FitOverrideMap overrides;
  const FitMode global = FitMode::fill_center;
  // The cycle runs on from the global mode: fill_center, fill_start, fill_end, fit. A fourth step
  // comes back to fill_center, which needs no override because it equals the global mode.
  const std::vector<FitMode> expected = {FitMode::fill_start, FitMode::fill_end, FitMode::fit};
  for (const auto& mode : expected) {
    step_fit_override(overrides, "a", global);
    ASSERT_TRUE(overrides.contains("a"));
    EXPECT_EQ(*overrides.find("a"), mode);
  }
  step_fit_override(overrides, "a", global);
  EXPECT_TRUE(overrides.empty());
}

TEST(SyncMaps, KeepListedValidEntriesInTheirOrder) {
  RotationMap rotations;
  rotations.set("c", 180);
  rotations.set("gone", 90);
  rotations.set("a", -90);
  rotations.set("b", 360);
  rotations.set("d", 450);
  // The result follows the order of insertion (c, a, d), not that of the path list. "gone" is not
  // listed, 360 becomes 0 and is dropped, -90 becomes 270 and 450 becomes 90.
  EXPECT_EQ(entries(synced_rotations(rotations, {"a", "b", "c", "d"})),
            (std::vector<std::pair<std::string, int>>{{"c", 180}, {"a", 270}, {"d", 90}}));

  FitOverrideMap overrides;
  overrides.set("b", FitMode::fill_end);
  overrides.set("a", FitMode::fit);  // equal to the global mode
  overrides.set("gone", FitMode::fill_start);
  overrides.set("d", FitMode::fill_center);
  // An override equal to the global mode, here fit for a, says nothing and is dropped along with
  // the unlisted path; b and d keep their order.
  EXPECT_EQ(entries(synced_fit_overrides(overrides, {"a", "b", "c", "d"}, FitMode::fit)),
            (std::vector<std::pair<std::string, FitMode>>{{"b", FitMode::fill_end}, {"d", FitMode::fill_center}}));
}

TEST(Zoom, StepsTruncateAndStopAtTheBounds) {
  std::vector<int> in;
  // The loop ends only if each step moves the value. A step adds a tenth and drops the fraction:
  // 121 gives 133.1, so 133. The last, 281, would pass 300 and is held there.
  for (int value = 100; value < 300;) in.push_back(value = zoomed_in(value, 300));
  EXPECT_EQ(in, (std::vector<int>{110, 121, 133, 146, 160, 176, 193, 212, 233, 256, 281, 300}));
  EXPECT_EQ(zoomed_in(300, 300), 300);

  std::vector<int> out;
  for (int value = 100; value > 10;) out.push_back(value = zoomed_out(value, 10));
  // These are divisions by 1.1 with the fraction dropped, not multiplications by 0.9: 81 gives
  // 73.6, so 73, where 0.9 would give 72. 66 gives 59 because the floating-point quotient falls
  // just short of 60.
  EXPECT_EQ(out, (std::vector<int>{90, 81, 73, 66, 59, 53, 48, 43, 39, 35, 31, 28, 25, 22, 20, 18, 16, 14, 12, 10}));
  EXPECT_EQ(zoomed_out(10, 10), 10);
  // In then out is not an exact round trip: 100 goes to 110, and 110 / 1.1 lands just below 100
  // and is cut to 99.
  EXPECT_EQ(zoomed_out(zoomed_in(100, 300), 10), 99);
}

TEST(SortByDateTaken, PhotosWithoutADateFollowInTheirOrderInBothDirections) {
  const std::map<std::string, std::string> stamps = {
      {"a", "2023:05:01 12:00:00"}, {"b", "2021:01:01 00:00:00"}, {"c", "2023:05:01 12:00:00"},
      {"d", "2022:07:15 08:30:00"}, {"blank", "    :  :     :  :  "}, {"zeros", "0000:00:00 00:00:00"}};
  const CaptureTimeFn lookup = [&](const std::string& path) -> std::optional<std::string> {
    auto it = stamps.find(path);
    // blank and zeros have a stamp, but capture_time_key refuses it, so they count as undated,
    // just like none1 and none2, which have no stamp.
    return it == stamps.end() ? std::nullopt : capture_time_key(it->second);
  };
  const PathList given = {"none1", "a", "zeros", "b", "c", "none2", "d", "blank"};
  PathList paths = given;
  sort_paths_by_date_taken(paths, false, lookup);
  EXPECT_EQ(paths, (PathList{"b", "d", "a", "c", "none1", "zeros", "none2", "blank"}));
  paths = given;
  sort_paths_by_date_taken(paths, true, lookup);
  // Only the dated part turns round, with the tie a, c kept. The undated photos stay behind it in
  // their given order, whichever the direction.
  EXPECT_EQ(paths, (PathList{"a", "c", "d", "b", "none1", "zeros", "none2", "blank"}));

  // Enough photos to be read on several threads land in the same order as one by one.
  PathList many;
  // 7919 shares no factor with 500, so the products modulo 500 give each number from 0 to 499
  // once, well shuffled.
  for (int i = 0; i < 500; ++i) many.push_back(std::to_string((i * 7919) % 500));
  const CaptureTimeFn by_number = [](const std::string& path) -> std::optional<std::string> {
    const int n = std::stoi(path);
    // Multiples of ten have no date: 50 of the 500, which leaves 450 dated ones for the front of
    // the list.
    if (n % 10 == 0) return std::nullopt;
    // The number becomes minutes and seconds padded to two digits, so that keys sort as the
    // numbers do: 125 gives 00:02:05, and 499 gives 00:08:19.
    return capture_time_key("2020:01:01 00:" + std::string(n / 60 < 10 ? "0" : "") + std::to_string(n / 60) + ":" +
                            (n % 60 < 10 ? "0" : "") + std::to_string(n % 60));
  };
  sort_paths_by_date_taken(many, false, by_number);
  for (std::size_t i = 1; i < 450; ++i) EXPECT_LT(std::stoi(many[i - 1]), std::stoi(many[i]));
  for (std::size_t i = 450; i < 500; ++i) EXPECT_EQ(std::stoi(many[i]) % 10, 0);
}

TEST(SortByDateTaken, CaptureTimeKeys) {
  EXPECT_EQ(capture_time_key("2023:05:01 12:34:56"), "20230501123456");
  // Separators may differ, and the zone offset is cut off, not applied: the hour stays 12. Both
  // forms give the same 14 digits, which sort as text in order of time.
  EXPECT_EQ(capture_time_key("2023-05-01T12:34:56+09:00"), "20230501123456");
  for (const char* rejected : {"", "2023:05:01", "    :  :     :  :  ", "0000:00:00 00:00:00", "2023:05:01 12:34:5x"})
    EXPECT_EQ(capture_time_key(rejected), std::nullopt) << rejected;
}

TEST(AutoRotation, OnlyUprightQuarterTurnsAreApplied) {
  // Orientations 3, 6 and 8 are pure turns. 2, 4, 5 and 7 involve a mirror image, which a rotation
  // alone cannot undo, so they give 0, as do a missing tag and the out-of-range 9.
  const std::map<std::optional<int>, int> expected = {{std::nullopt, 0}, {1, 0}, {2, 0}, {3, 180}, {4, 0},
                                                      {5, 0},            {6, 90}, {7, 0}, {8, 270}, {9, 0}};
  for (const auto& [orientation, degrees] : expected)
    EXPECT_EQ(rotation_for_exif_orientation(orientation), degrees) << orientation.value_or(-1);

  const std::map<std::string, int> tags = {{"side.jpg", 6}, {"flipped.jpg", 3}, {"mirror.jpg", 5}, {"turned.jpg", 8}};
  const OrientationFn lookup = [&](const std::string& path) -> std::optional<int> {
    auto it = tags.find(path);
    return it == tags.end() ? std::nullopt : std::optional<int>(it->second);
  };
  RotationMap rotations;
  rotations.set("turned.jpg", 90);  // already turned by hand: kept
  // New entries follow the existing one in the order of the paths. mirror.jpg and plain.jpg come
  // to 0 degrees and get no entry; turned.jpg keeps 90 although its tag asks for 270.
  rotate_added_photos_upright(rotations, {"side.jpg", "flipped.jpg", "mirror.jpg", "plain.jpg", "turned.jpg"}, lookup);
  EXPECT_EQ(entries(rotations),
            (std::vector<std::pair<std::string, int>>{{"turned.jpg", 90}, {"side.jpg", 90}, {"flipped.jpg", 180}}));
}
