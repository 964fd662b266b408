/*
 * Checks the plain Project value and the functions that derive from it or change it. The first
 * test reads a page spec and grid options out of a project, the next lays loaded settings over one
 * already in use. The later ones remove images along with their per-image entries, and send a
 * project through record, file bytes and back. Nothing touches the disk: font lookup is a lambda
 * and image paths are only map keys.
 */
#include "core/project/project.h"
#include "core/project/project_file.h"

#include <gtest/gtest.h>

#include <string>

namespace tabulon {
namespace {

TEST(ProjectValue, PageSpecAndRenderOptionsComeFromTheOneProject) {
  Project project;
  // A default project is A4 upright, 6 rows by 4 columns at 300 dpi; the grid comes from the
  // layout and the size from the paper.
  EXPECT_EQ(page_spec(project), (PageSpec{210, 297, 6, 4, 300}));
  project.paper = Paper::r4_landscape;
  project.layout = Layout::r4c6;
  EXPECT_EQ(page_spec(project), (PageSpec{152.4, 101.6, 4, 6, 300}));
  EXPECT_EQ(images_per_page(project), 24);

  project.image_paths = {"/a.jpg", "/b.jpg"};
  project.image_rotations.set("/a.jpg", 90);
  project.image_fit_mode = FitMode::fill_center;
  project.image_fit_overrides.set("/b.jpg", FitMode::fit);
  project.include_filename = false;
  project.font_path = "/fonts/x.ttf";
  project.font_size = 33;
  // The second argument replaces the 300 dpi that page_spec() gives by default; the rest of the
  // page must stay equal.
  const GridOptions options = render_options(project, 600);
  EXPECT_EQ(options.page, (PageSpec{152.4, 101.6, 4, 6, 600}));
  EXPECT_FALSE(options.include_filename);
  EXPECT_TRUE(options.include_datetime);
  EXPECT_EQ(options.font_path, std::optional<std::string>("/fonts/x.ttf"));
  EXPECT_EQ(options.font_size, 33);
  // A path without an override falls back to the project's mode; "/b.jpg" below has its own entry,
  // which wins.
  EXPECT_EQ(options.fit_mode_of("/a.jpg"), FitMode::fill_center);
  EXPECT_EQ(options.fit_mode_of("/b.jpg"), FitMode::fit);
  // The options own their copies: the project may change (or go) while a render runs.
  project.image_rotations.clear();
  EXPECT_EQ(*options.image_rotations.find("/a.jpg"), 90);
}

// Opening a project over the present one: the paper first (turning the layout with it), a stored
// layout only when that paper offers it, and whatever the file leaves out as it was.
TEST(ProjectValue, LoadedSettingsApplyAsOpeningAProjectDoes) {
  // One row: the project's state before, what the file stores (nullopt where it has no entry), and
  // the state after.
  struct Case {
    const char* name;
    Paper present_paper;
    Layout present_layout;
    std::optional<Paper> paper;
    std::optional<Layout> layout;
    Paper expected_paper;
    Layout expected_layout;
  };
  // In the second row the landscape paper first turns 4x3 into 3x4; the stored 6x4 is not offered
  // there, so 3x4 stays.
  const Case cases[] = {
      {"both stored", Paper::a4, Layout::r6c4, Paper::letter_landscape, Layout::r3c4, Paper::letter_landscape,
       Layout::r3c4},
      {"layout of the other orientation", Paper::a4, Layout::r4c3, Paper::a4_landscape, Layout::r6c4,
       Paper::a4_landscape, Layout::r3c4},
      {"no paper stored", Paper::r4_landscape, Layout::r4c6, std::nullopt, Layout::r2c2, Paper::r4_landscape,
       Layout::r2c2},
      {"nothing stored", Paper::r5, Layout::r3c3, std::nullopt, std::nullopt, Paper::r5, Layout::r3c3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project project;
    project.paper = c.present_paper;
    project.layout = c.present_layout;
    // The loaded settings leave these two unset, so they must come through unchanged.
    project.include_datetime = false;
    project.font_size = 40;
    LoadedSettings loaded;
    loaded.image_paths = {"/b.jpg", "/a.jpg"};
    loaded.paper = c.paper;
    loaded.layout = c.layout;
    loaded.image_fit_mode = FitMode::fill_end;
    loaded.image_rotations.set("/a.jpg", 180);
    loaded.image_fit_overrides.set("/a.jpg", FitMode::fill_end);  // the mode itself: dropped
    loaded.image_fit_overrides.set("/b.jpg", FitMode::fit);
    loaded.font_file_name = "Poppins-Regular.ttf";
    // The file gives only a font file name; the callback turns it into a path.
    apply_loaded_settings(project, loaded, [](const std::string& name) { return "/fonts/" + name; });
    EXPECT_EQ(project.paper, c.expected_paper);
    EXPECT_EQ(project.layout, c.expected_layout);
    EXPECT_EQ(project.image_paths, (PathList{"/b.jpg", "/a.jpg"}));
    EXPECT_EQ(project.image_fit_mode, FitMode::fill_end);
    // Only "/b.jpg" remains, as its fit differs from the loaded fill_end mode.
    EXPECT_EQ(project.image_fit_overrides.size(), 1u);
    EXPECT_EQ(*project.image_rotations.find("/a.jpg"), 180);
    EXPECT_FALSE(project.include_datetime);  // not in the file: kept
    EXPECT_EQ(project.font_size, 40);
    EXPECT_EQ(project.font_path, "/fonts/Poppins-Regular.ttf");
  }
}

// A project written and read back is the same project, for every stored field.
// A removed photo takes everything kept for it alone; the others keep theirs, in their order.
TEST(ProjectValue, RemovedImagesTakeTheirOwnSettingsAlong) {
  Project project;
  project.image_paths = {"/a.jpg", "/b.jpg", "/c.jpg"};
  // Each path gets an entry in all three per-image maps, so a map missed by the removal shows up
  // below.
  for (const std::string& path : project.image_paths) {
    project.image_rotations.set(path, 90);
    project.image_fit_overrides.set(path, FitMode::fill_start);
    project.page.crops.set(path, CropPoint{0.2, 0.8});
  }
  project.page.background = Colour{10, 20, 30};
  // The paths come in another order than the list, and one is not in it: it is passed over without
  // an error.
  remove_images(project, {"/c.jpg", "/a.jpg", "/not-listed.jpg"});
  EXPECT_EQ(project.image_paths, PathList{"/b.jpg"});
  for (const char* gone : {"/a.jpg", "/c.jpg"}) {
    EXPECT_FALSE(project.image_rotations.contains(gone));
    EXPECT_FALSE(project.image_fit_overrides.contains(gone));
    EXPECT_FALSE(project.page.crops.contains(gone));
  }
  EXPECT_EQ(*project.image_rotations.find("/b.jpg"), 90);
  EXPECT_EQ(*project.image_fit_overrides.find("/b.jpg"), FitMode::fill_start);
  EXPECT_EQ(*project.page.crops.find("/b.jpg"), (CropPoint{0.2, 0.8}));
  // The background sits beside the crops in `page` but belongs to no image, so removal must not
  // reset it.
  EXPECT_EQ(project.page.background, (Colour{10, 20, 30}));

  // Emptied by hand, the list leaves nothing behind either.
  project.image_paths.clear();
  // Clearing the list leaves the three maps filled; this call drops each entry whose path is no
  // longer listed.
  forget_unlisted_images(project);
  EXPECT_TRUE(project.image_rotations.empty() && project.image_fit_overrides.empty() && project.page.crops.empty());
}

TEST(ProjectValue, RoundTripsThroughItsRecord) {
  Project project;
  project.image_paths = {"/p/b.jpg", "/p/a.png"};
  project.image_rotations.set("/p/a.png", 270);
  // This must differ from the project's mode set below: an override equal to the mode is dropped
  // on loading, and the comparison would fail.
  project.image_fit_overrides.set("/p/b.jpg", FitMode::fill_start);
  project.paper = Paper::letter_landscape;
  project.layout = Layout::r2c2;
  project.image_fit_mode = FitMode::fill_center;
  project.include_page_number = false;
  project.font_path = "/fonts/MPLUSRounded1c-Medium.ttf";
  project.font_size = 31;
  project.export_format = ExportFormat::Tiff;

  const SettingsRecord record = decode_project_file(encode_project_file(make_settings_record(project)));
  Project back;
  // Only the font's file name is used on the way back, so the original path has to lie in
  // "/fonts/" for the two projects to be equal.
  apply_loaded_settings(back, read_settings_record(record), [](const std::string& name) { return "/fonts/" + name; });
  EXPECT_EQ(back, project);
}

}  // namespace
}  // namespace tabulon
