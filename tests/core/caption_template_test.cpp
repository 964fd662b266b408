// Caption templates: tokens and missing values, capture-time formats, names shortened in the
// middle to a number of lines, the cell size long names leave, and how captions are drawn.
#include "core/caption/caption_template.h"

#include "core/app_paths.h"
#include "core/image/image_loader.h"
#include "core/image_fixtures.h"
#include "core/project/caption_record.h"
#include "core/render/grid_generator.h"
#include "core/strings/utf8.h"
#include "core/text/font.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tabulon {
namespace {

using namespace fixtures;

// The name has two dots, so {stem} is seen to lose only the last extension. The details are filled
// by position: camera, lens, exposure, aperture, ISO, focal length. The ISO value is the bare
// number, and the word "ISO" has to come from the template.
CaptionFacts full_facts() {
  CaptionFacts facts;
  facts.path = "/photos/trip/IMG_0042.final.jpg";
  facts.index = 7;
  facts.taken = "2015:04:29 14:33:31";
  facts.details = {"Canon EOS R5", "RF24-105mm F4 L IS USM", "1/250 s", "f/2.8", "400", "35 mm"};
  return facts;
}

// The same photo with neither a capture time nor details, for the rules on missing values.
CaptionFacts bare_facts() {
  CaptionFacts facts;
  facts.path = "/photos/trip/IMG_0042.final.jpg";
  facts.index = 7;
  return facts;
}

TEST(CaptionTemplate, ExpandsEveryTokenAndDropsLinesWithNothingToSay) {
  struct Case {
    const char* line;
    CaptionFacts facts;
    const char* date_format;
    // nullopt means that the line is dropped from the caption, which is not the same as an empty
    // line.
    std::optional<std::string> expected;
  };
  // One value among missing ones: "{camera} ISO {iso}" gives "ISO 800", without the space the
  // absent camera would leave in front.
  CaptionFacts iso_only = bare_facts();
  iso_only.details.iso = "800";
  // A raw line break in a file name would split one caption line in two, and 0xff can't occur in
  // UTF-8. Both have to come out as visible escapes.
  CaptionFacts unsafe = full_facts();
  unsafe.path = "/photos/a\nb\x1b[31m.jpg";
  unsafe.details.camera = std::string("Cam\xff\tX");
  CaptionFacts bare_name = bare_facts();
  bare_name.path = "IMG_1.jpg";
  // A format inside the token wins over the one passed in: {taken:%Y-%m-%d} gives "2015-04-29"
  // even with the ISO format. Fixed words fall with their tokens, so "Shot on {camera}" vanishes
  // without a camera, while "Kyoto 2015", which has no token, stays. {unknown} expands to nothing
  // but keeps the spaces around it, hence the two spaces in that result.
  const std::vector<Case> cases = {
      {"{name}", full_facts(), "", "IMG_0042.final.jpg"},
      {"{stem}", full_facts(), "", "IMG_0042.final"},
      {"{folder}", full_facts(), "", "trip"},
      {"{index}. {stem}", full_facts(), "", "7. IMG_0042.final"},
      {"{taken}", full_facts(), "", "2015:04:29 14:33:31"},
      {"{taken}", full_facts(), DATE_FORMAT_ISO, "2015-04-29 14:33:31"},
      {"{taken:%Y-%m-%d}", full_facts(), DATE_FORMAT_ISO, "2015-04-29"},
      {"{taken:%H:%M}", full_facts(), "", "14:33"},
      {"{camera} \u00b7 {exposure} \u00b7 {aperture} \u00b7 ISO {iso}", full_facts(), "",
       "Canon EOS R5 \u00b7 1/250 s \u00b7 f/2.8 \u00b7 ISO 400"},
      {"{lens} at {focal}", full_facts(), "", "RF24-105mm F4 L IS USM at 35 mm"},
      // Missing values: nothing, and a line with nothing left is no line.
      {"{camera} \u00b7 {exposure} \u00b7 {aperture} \u00b7 ISO {iso}", bare_facts(), "", std::nullopt},
      {"Shot on {camera}", bare_facts(), "", std::nullopt},
      {"{taken}", bare_facts(), DATE_FORMAT_ISO, std::nullopt},
      {"{taken|N/A}", bare_facts(), "", "N/A"},
      {"{camera} ISO {iso}", iso_only, "", "ISO 800"},
      {"{folder}", bare_name, "", std::nullopt},
      {"", full_facts(), "", std::nullopt},
      // Free text, braces and words that are no tokens stay as written; a token that names
      // nothing gives nothing.
      {"Kyoto 2015", bare_facts(), "", "Kyoto 2015"},
      {"{{name}} {2015 trip} {name", full_facts(), "", "{name} {2015 trip} {name"},
      {"{{name}} {unknown} {name}", full_facts(), "", "{name}  IMG_0042.final.jpg"},
      // Control characters and stray bytes are shown, never obeyed.
      {"{name}", unsafe, "", "a\\nb\\x1b[31m.jpg"},
      {"{camera}", unsafe, "", "Cam\\xff\\tX"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(expand_caption_line(c.line, c.facts, c.date_format), c.expected) << c.line << " / " << c.date_format;
}

// {folder} of a deep path, as often as a template may hold it, would be megabytes for each photo.
TEST(CaptionTemplate, ALineExpandsToABoundedLength) {
  // Each 8-byte token grows to the folder's 250 bytes, about thirty times the template's size.
  std::string line;
  while (line.size() + 8 <= MAX_CAPTION_TEMPLATE_BYTES) line += "{folder}";
  const std::string path = "/" + std::string(250, 'd') + "/\u00e9\u00e9.jpg";
  CaptionFacts facts = bare_facts();
  facts.path = path;
  const auto expanded = expand_caption_line(line, facts, "");
  ASSERT_TRUE(expanded);
  // The limit is in bytes and includes the ellipsis, which takes three of them in UTF-8.
  EXPECT_LE(expanded->size(), MAX_CAPTION_LINE_BYTES);
  EXPECT_TRUE(expanded->ends_with("\u2026")) << "cut where the line ends, and marked";
  EXPECT_EQ(expanded->substr(0, 250), std::string(250, 'd'));
}

TEST(CaptionTemplate, SwitchesDropTheirOwnLines) {
  CaptionSetup setup;
  using Lines = std::vector<std::string>;
  // The first switch governs the line with the name, the second the line with the capture time.
  EXPECT_EQ(active_caption_lines(setup, true, true), (Lines{"{name}", "{taken|N/A}"}));
  EXPECT_EQ(active_caption_lines(setup, true, false), (Lines{"{name}"}));
  EXPECT_EQ(active_caption_lines(setup, false, true), (Lines{"{taken|N/A}"}));
  EXPECT_EQ(active_caption_lines(setup, false, false), Lines{});
  setup.text_template = "{stem}\n{taken:%Y}\n{camera}";
  // {stem} counts as a name and {taken:%Y} as a date, so both lines go; the camera line obeys
  // neither switch and stays.
  EXPECT_EQ(active_caption_lines(setup, false, false), (Lines{"{camera}"}));
  // {folder} may be long and makes its line wrap; camera and date lines are not wrapped.
  EXPECT_TRUE(caption_line_wraps("{index}: {folder}"));
  EXPECT_FALSE(caption_line_wraps("{camera} {taken}"));
}

TEST(CaptionTemplate, CaptureTimeFormats) {
  // Hours on the 12-hour clock turn 14 into 2 PM and 00 into 12 AM. %e gives "5" without the
  // padding space strftime would add, "%-" drops a leading zero, and an unknown conversion such as
  // %Q is left as written. Month 13 makes the stored text no capture time, so it is returned
  // untouched.
  const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
      {"2015:04:29 14:33:31", "", "2015:04:29 14:33:31"},
      {"2015:04:29 14:33:31", "%Y-%m-%d %H:%M", "2015-04-29 14:33"},
      {"2015:04:29 14:33:31", DATE_FORMAT_ENGLISH, "Apr 29, 2015 2:33 PM"},
      {"2015:04:29 14:33:31", DATE_FORMAT_JAPANESE, "2015/04/29 14:33"},
      {"2015:04:29 14:33:31", "%F %T", "2015-04-29 14:33:31"},
      {"2015:04:29 14:33:31", "%d.%m.%y %I%p 100%% %Q", "29.04.15 02PM 100% %Q"},
      {"2015:01:05 00:07:09", "%-I:%M %p, %e %B", "12:07 AM, 5 January"},
      {"2015:01:05 00:07:09", "%-m/%-d %-H:%M:%S", "1/5 0:07:09"},
      // Not a capture time: the stored text as it is.
      {"    :  :     :  :  ", "%Y", "    :  :     :  :  "},
      {"2015:13:01 00:00:00", "%Y", "2015:13:01 00:00:00"},
      {"N/A", "%Y", "N/A"},
  };
  for (const auto& [stored, format, expected] : cases)
    EXPECT_EQ(format_capture_time(stored, format), expected) << stored << " / " << format;
}

// Ten units a character: lines of at most `columns` characters.
TextWidth notional() {
  // Counts characters, not bytes: the ellipsis is 10 units wide although it has three bytes. A
  // width of 100 therefore holds ten characters.
  return [](std::string_view text) { return 10 * static_cast<int>(utf8_characters(text).size()); };
}

// std::getline drops the line breaks, and an empty text gives no lines at all.
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(CaptionTemplate, LongNamesShortenInTheMiddleToFillExactlyTheLimit) {
  // 14 + 60 + 13 = 87 characters, at least nine lines of ten, so each limit tried below forces a
  // cut.
  const std::string name = "IMG_2023_0412_" + std::string(60, 'x') + "_final_v2.jpg";
  for (const int limit : {1, 2, 3}) {
    const std::vector<std::string> lines = split(wrap_within_lines(name, notional(), 100, limit));
    // Equality, not just an upper bound: a shortened name must use all the lines it is allowed.
    ASSERT_EQ(static_cast<int>(lines.size()), limit) << limit;
    std::string joined;
    for (const std::string& line : lines) joined += line;
    EXPECT_NE(joined.find("\u2026"), std::string::npos);
    EXPECT_EQ(joined.rfind("IMG_", 0), 0u) << joined;
    EXPECT_TRUE(joined.size() > 4 && joined.compare(joined.size() - 4, 4, ".jpg") == 0) << joined;
  }
  // Within the limit, or without one, a name wraps exactly as ever.
  EXPECT_EQ(wrap_within_lines("IMG_20230501_123456.jpg", notional(), 100, 3), "IMG_\n20230501_\n123456.jpg");
  // The first line still breaks after "IMG_". The second is filled to ten characters: "202", the
  // ellipsis and "56.jpg", 3 + 1 + 6.
  EXPECT_EQ(wrap_within_lines("IMG_20230501_123456.jpg", notional(), 100, 2), "IMG_\n202\u202656.jpg");
  // A limit of 0 means no limit.
  EXPECT_EQ(wrap_within_lines(name, notional(), 100, 0), wrap_text_to_width(name, notional(), 100));
}

TEST(CaptionTemplate, LatinJapaneseAndMixedNamesKeepToTheLimitInTheRealFonts) {
  const Font font = Font::open(load_font_path(DEFAULT_CAPTION_FONT_FILENAME), 52);
  // Holds the font by reference, so the font has to outlive each call that measures with it.
  const TextWidth width = [&font](std::string_view text) { return font.width(text); };
  const std::vector<std::string> names = {
      "IMG_2023_0412_" + std::string(120, 'a') + "_final_v2.jpg",
      "\u4eac\u90fd\u306e\u65c5" +
          [] {
            std::string s;
            for (int i = 0; i < 60; ++i) s += "\u5199\u771f";
            return s;
          }() +
          "\u6700\u5f8c.jpg",
      "Kyoto \u4eac\u90fd trip - day 3 - \u6e05\u6c34\u5bfa\u3068\u5d50\u5c71\u306e\u7af9\u6797 and the long walk "
      "back to the station at dusk, \u591c\u306e\u7947\u5712 final edit v12.jpg",
  };
  for (const std::string& name : names)
    for (const int max_width : {300, 560, 856, 2000})
      for (const int limit : {1, 2, 4}) {
        // The unlimited wrap decides which rule applies: if it already fits the limit, the limited
        // wrap must be identical; if not, the name must be shortened around an ellipsis.
        const std::string plain = wrap_text_to_width(name, width, max_width);
        const std::string limited = wrap_within_lines(name, width, max_width, limit);
        const std::vector<std::string> lines = split(limited);
        EXPECT_LE(static_cast<int>(lines.size()), limit) << name << " " << max_width;
        for (const std::string& line : lines) EXPECT_LE(font.width(line), max_width) << line;
        if (static_cast<int>(split(plain).size()) <= limit) {
          EXPECT_EQ(limited, plain);
        } else {
          EXPECT_NE(limited.find("\u2026"), std::string::npos) << limited;
          // Both ends of the name stay.
          EXPECT_EQ(utf8_characters(limited).front(), utf8_characters(name).front()) << limited;
          // The "g" of ".jpg". The first character is compared as a whole UTF-8 character instead,
          // since one of the names begins with a Japanese one of several bytes.
          EXPECT_EQ(limited.back(), 'g') << limited;
          // A cut inside a character of several bytes would leave stray bytes on either side of
          // the ellipsis.
          EXPECT_TRUE(is_valid_utf8(limited));
        }
      }
}

// No photos are written at these paths; the test that uses them asks only for the page's geometry.
PathList names_in(const std::vector<std::string>& names) {
  PathList paths;
  for (const std::string& name : names) paths.push_back("/photos/" + name);
  return paths;
}

TEST(CaptionTemplate, AVeryLongNameCostsNoMoreThanTheLimit) {
  GridOptions options;  // A4, 6x4, file names and dates
  options.include_datetime = true;
  options.font_size = 26;
  const std::string two_lines = "IMG_20230501_123456_with_a_description.jpg";
  // The short name stays the same, so a difference between two results comes from the other name
  // alone. The options are captured by reference, which lets the change of the limit further down
  // take effect here.
  const auto cell = [&](const std::string& odd_one) {
    return grid_page_geometry(names_in({"IMG_0001.jpg", odd_one}), options);
  };
  const PageGeometry reference = cell(two_lines);
  // Two lines of name and one of date, the tallest caption the default limit allows here. Longer
  // names must end up with the same cell.
  ASSERT_EQ(reference.max_lines, 3);
  for (const std::size_t length : {150u, 250u}) {
    // The length includes the four characters of ".jpg".
    const std::string name = std::string(length - 4, 'n') + ".jpg";
    EXPECT_EQ(cell(name).img_cell_size, reference.img_cell_size) << length;
    EXPECT_EQ(cell(name).max_lines, 3) << length;
  }
  options.caption.name_line_limit = 0;  // as it used to be: the long name shrinks every photo
  // Names of 250 and 150 characters: with no limit the longer one takes more lines and leaves less
  // room for the photo.
  EXPECT_LT(cell(std::string(246, 'n') + ".jpg").img_cell_size, cell(std::string(146, 'n') + ".jpg").img_cell_size);
}

TEST(CaptionTemplate, TheMostLinesACaptionCanTake) {
  struct Case {
    const char* text_template;
    int name_lines;
    bool include_filename, include_datetime;
    // The sum over the template's lines: a line that wraps counts as many as a name may take,
    // another counts one. "{stem} {camera}", "{taken}" and "ISO {iso}" with two name lines give 2
    // + 1 + 1 = 4. When names have no limit, a wrapping line makes the whole cap 0, meaning none.
    int cap;
  };
  for (const Case& c : {Case{"", 2, true, true, 3}, Case{"", 2, false, true, 1}, Case{"", 3, true, false, 3},
                        Case{"", 0, true, true, 0}, Case{"{stem} {camera}\n{taken}\nISO {iso}", 2, true, true, 4},
                        Case{"{index}\n{folder}", 0, true, true, 0}}) {
    CaptionSetup setup;
    setup.text_template = c.text_template;
    setup.name_line_limit = c.name_lines;
    EXPECT_EQ(caption_line_cap(setup, c.include_filename, c.include_datetime), c.cap)
        << c.text_template << ", " << c.name_lines << " name lines";
  }
}

TEST(CaptionTemplate, DetailsComeFromTheSameExifBlockAsTheDate) {
  // Loading the small thumbnail has to bring the capture time and the details with it.
  const LoadedImage tagged = load_thumbnail(TABULON_TEST_DATA_DIR "/captions/tagged.jpg", 32);
  EXPECT_EQ(tagged.timestamp, "2015:04:29 14:33:31");
  EXPECT_EQ(tagged.details,
            (PhotoDetails{"Canon EOS R5", "RF24-105mm F4 L IS USM", "1/250 s", "f/2.8", "400", "35 mm"}));
  const LoadedImage long_exposure = load_thumbnail(TABULON_TEST_DATA_DIR "/captions/long_exposure.jpg", 32);
  EXPECT_EQ(long_exposure.timestamp, std::nullopt);
  // An exposure of a second or more is written in seconds, not as a fraction, and a missing lens
  // stays nullopt instead of becoming an empty text.
  EXPECT_EQ(long_exposure.details, (PhotoDetails{"Nikon D750", std::nullopt, "2 s", "f/8", "100", "4.2 mm"}));
}

// The box of the caption's ink in one 428-pixel cell at (180, 180) with a filled photo.
struct Ink {
  // Starts inside out, so that the first ink pixel sets all four sides. right and bottom lie one
  // past the last ink, and right stays -1 when there is none.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  std::array<int, 3> darkest{255, 255, 255};
};

// Renders a page with one photo, then takes the caption's box from the pixels of the cell outside
// the photo. The geometry is asked for with the same options as the page, or the rows skipped as
// photo would not match the drawing.
Ink caption_ink(const CaptionSetup& setup, const std::string& photo) {
  GridOptions options;
  options.page.rows = 1;
  options.page.columns = 1;
  // Page width less the left margin and the wanted cell: 2480 - 180 - 428 = 1872, which leaves a
  // single cell of 428 pixels.
  options.margin_right = 2480 - 180 - 428;
  options.include_datetime = true;
  options.image_fit_mode = FitMode::fill_center;
  options.caption = setup;
  std::ostringstream log;
  options.log = &log;
  LRUCache cache;
  const RgbImage page = generate_grid_image({photo}, cache, options).at(0);
  const PageGeometry g = grid_page_geometry({photo}, options);
  // With the caption above, its block of meta_height comes first and pushes the photo down by that
  // much.
  const int image_top = setup.place == CaptionPlace::above ? 180 + g.meta_height : 180;
  Ink ink;
  for (int y = 180; y < 180 + g.cell_height; ++y) {
    if (y >= image_top && y < image_top + g.img_cell_size) continue;  // the photo
    // Scans the full width of the page, not just the cell, so text running out at the sides would
    // widen the box.
    for (int x = 0; x < 2480; ++x) {
      const std::uint8_t* p = page.row(y) + 3 * x;
      // Even the palest edge pixel of a letter counts as ink; only pure white is paper.
      if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
      ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x + 1);
      ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y + 1);
      // Edge pixels are blends with the white paper, so the darkest pixel comes closest to the
      // text colour itself.
      if (p[0] + p[1] + p[2] < ink.darkest[0] + ink.darkest[1] + ink.darkest[2]) ink.darkest = {p[0], p[1], p[2]};
    }
  }
  return ink;
}

TEST(CaptionTemplate, CaptionsTakeTheirColourSideAndAlignment) {
  const std::string photo = TABULON_TEST_DATA_DIR "/captions/tagged.jpg";
  const CaptionSetup plain;
  const Ink centred = caption_ink(plain, photo);
  ASSERT_GT(centred.right, centred.left);
  // The photo is 428 pixels tall from row 180, and the caption keeps at least 8 pixels clear of
  // it.
  EXPECT_GE(centred.top, 180 + 428 + 8);
  // The middle of the cell, 394; the tolerance allows for rounding to whole pixels.
  EXPECT_NEAR((centred.left + centred.right) / 2.0, 180 + 214, 1.5);

  CaptionSetup setup;
  setup.align = CaptionAlign::left;
  EXPECT_EQ(caption_ink(setup, photo).left, 180);
  setup.align = CaptionAlign::right;
  // right is one past the last ink, so this is the cell's edge exactly.
  EXPECT_EQ(caption_ink(setup, photo).right, 180 + 428);

  setup = {};
  setup.place = CaptionPlace::above;
  const Ink above = caption_ink(setup, photo);
  EXPECT_EQ(above.top, 180 + 8);
  // Moving the caption above the photo must not change its height or cut it off.
  EXPECT_EQ(above.bottom - above.top, centred.bottom - centred.top);

  setup = {};
  setup.colour = {200, 0, 0};
  const Ink red = caption_ink(setup, photo);
  EXPECT_EQ(red.left, centred.left);
  // Black text would fail here with a red value near 0, and text blended pale would fail the check
  // on green below.
  EXPECT_GT(red.darkest[0], 150);
  EXPECT_LT(red.darkest[1], 40);

  // A line whose details a photo lacks is left out of its caption.
  setup = {};
  setup.text_template = "{lens}";
  EXPECT_GT(caption_ink(setup, photo).right, 0);
  // The lens line is the whole template, so without a lens nothing is drawn and right keeps its
  // starting value.
  EXPECT_EQ(caption_ink(setup, TABULON_TEST_DATA_DIR "/captions/long_exposure.jpg").right, -1);
}

}  // namespace
}  // namespace tabulon
