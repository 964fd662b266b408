// Caption options in project files (only where they differ from the defaults) and on
// tabulon-render's command line.
#include "core/batch/render_command.h"
#include "core/project/caption_record.h"
#include "core/project/project_file.h"

#include <gtest/gtest.h>

namespace tabulon {
namespace {

// Only fields that differ from the defaults reach the project file, so a field left at its default
// here would pass the round trip without being stored. A new caption option needs a changed value
// in this function to be covered.
CaptionSetup every_option_changed() {
  CaptionSetup caption;
  caption.text_template = "{stem}\n{taken:%Y-%m-%d}\n{camera} \u00b7 ISO {iso}";
  caption.date_format = "%d.%m.%Y";
  caption.name_line_limit = 0;
  caption.colour = {0x1f, 0x4e, 0x79};
  caption.align = CaptionAlign::right;
  caption.place = CaptionPlace::above;
  return caption;
}

TEST(CaptionOptions, ProjectFilesHoldOnlyWhatDiffersAndReadItBack) {
  Project project;
  project.image_paths = {"/photos/a.jpg"};
  // Text of a project with default captions: it holds no caption key, and it is the baseline for
  // the next comparison.
  const std::string before = settings_to_json_text(make_settings_record(project));
  EXPECT_EQ(before.find("caption_"), std::string::npos) << before;

  project.caption.align = CaptionAlign::left;
  const SettingsRecord one = make_settings_record(project);
  // Cutting the closing brace off the baseline and adding one key pins the whole text: changing
  // the alignment may add "caption_align" at the end and alter nothing else, neither order nor
  // spacing.
  EXPECT_EQ(settings_to_json_text(one), before.substr(0, before.size() - 1) + ", \"caption_align\": \"left\"}");

  project.caption = every_option_changed();
  // Goes through the encoded file and back, so a value lost in either direction shows up in the
  // comparison.
  const SettingsRecord record = decode_project_file(encode_project_file(make_settings_record(project)));
  EXPECT_EQ(read_settings_record(record).caption, project.caption);
  Project opened;
  apply_loaded_settings(opened, read_settings_record(record), [](const std::string& name) { return name; });
  EXPECT_EQ(opened.caption, project.caption);
  // A project without caption keys opens with the defaults, whatever was shown before.
  apply_loaded_settings(opened, read_settings_record(make_settings_record(Project{})),
                        [](const std::string& name) { return name; });
  EXPECT_EQ(opened.caption, CaptionSetup{});
}

TEST(CaptionOptions, UnusableStoredValuesKeepTheDefaults) {
  // One unusable value for each record. 1u << 31 is 2147483648, one more than a 32-bit int holds,
  // so a reader that narrowed it unchecked would see a negative number.
  const std::vector<std::pair<const char*, SettingsRecord>> cases = {
      {"template not text", {{"caption_template", 12}}},
      {"template too long", {{"caption_template", std::string(MAX_CAPTION_TEMPLATE_BYTES + 1, 'x')}}},
      {"date format not text", {{"caption_date_format", true}}},
      {"name lines negative", {{"caption_name_lines", -1}}},
      {"name lines huge", {{"caption_name_lines", 1u << 31}}},
      {"name lines with a fraction", {{"caption_name_lines", 2.5}}},
      {"colour without digits", {{"caption_colour", "#12345g"}}},
      {"colour short", {{"caption_colour", "#fff"}}},
      {"alignment unknown", {{"caption_align", "justify"}}},
      {"position unknown", {{"caption_position", "beside"}}},
  };
  // The whole setup is compared, so a bad value may neither be kept in part nor make the reader
  // throw.
  for (const auto& [what, record] : cases) EXPECT_EQ(read_caption_setup(record), CaptionSetup{}) << what;
  // An array has no keys to look up, yet it must still read as the defaults.
  EXPECT_EQ(read_caption_setup(SettingsRecord::array()), CaptionSetup{});
}

RenderRequest parse(std::vector<std::string> arguments) { return parse_render_arguments(arguments); }

TEST(CaptionOptions, TabulonRenderTakesEveryCaptionOption) {
  // "\\n" is a backslash and an n, as typed in a shell; the parser turns the pair into a real line
  // break. Values are taken both after "=" and as the next argument.
  const RenderRequest request = parse({"-o", "out.pdf", "a.jpg", "--caption", "{stem}\\n{taken:%Y-%m-%d}",
                                       "--date-format=iso", "--name-lines", "3", "--caption-colour", "#1F4E79",
                                       "--caption-align", "left", "--caption-position", "above", "--font-points", "9"});
  CaptionSetup caption;
  request.caption.apply(caption);
  EXPECT_EQ(caption.text_template, "{stem}\n{taken:%Y-%m-%d}");
  EXPECT_EQ(caption.date_format, "%Y-%m-%d %H:%M:%S");
  EXPECT_EQ(caption.name_line_limit, 3);
  EXPECT_EQ(caption.colour, (std::array<std::uint8_t, 3>{0x1f, 0x4e, 0x79}));
  EXPECT_EQ(caption.align, CaptionAlign::left);
  EXPECT_EQ(caption.place, CaptionPlace::above);
  // 9 / 72 * 300 = 37.5, rounded up to 38.
  EXPECT_EQ(request.font_size, 38);  // 9 pt at 300 dpi
  // 26 pixels are 6.24 points at 300 dpi. Rounded to 6 points on the way they would come back as
  // 25 pixels.
  EXPECT_EQ(caption_points_to_pixels(caption_pixels_to_points(26)), 26);

  // The default template given in full is the default, so the project stays as it was.
  CaptionSetup spelled_out;
  parse({"-o", "o.pdf", "a.jpg", "--caption", "{name}\\n{taken|N/A}", "--date-format", "raw"})
      .caption.apply(spelled_out);
  EXPECT_EQ(spelled_out, CaptionSetup{});

  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--name-lines", "-1"},
           {"--name-lines", "two"},
           {"--caption-colour", "red"},
           {"--caption-align", "middle"},
           {"--caption-position", "beside"},
           {"--font-points", "0"},
           {"--font-points", "9pt"},
           {"--caption", std::string(MAX_CAPTION_TEMPLATE_BYTES + 1, 'x')},
       }) {
    // Complete and valid by itself, so the pair appended below is the only reason to throw.
    std::vector<std::string> arguments = {"-o", "o.pdf", "a.jpg"};
    arguments.insert(arguments.end(), bad.begin(), bad.end());
    EXPECT_THROW(parse(arguments), UsageError) << bad[0] << " " << bad[1];
  }
  // The same option is accepted above with a photo as input; with a project file it is refused.
  EXPECT_THROW(parse({"-o", "o.pdf", "p.tabulon", "--caption-align", "left"}), UsageError);
  // The space after "--caption" matters: without it the search would also be satisfied by
  // "--caption-colour".
  for (const char* option : {"--caption ", "--date-format", "--name-lines", "--caption-colour", "--caption-align",
                             "--caption-position", "--font-points"})
    EXPECT_NE(render_usage_text().find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace tabulon
