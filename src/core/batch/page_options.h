// tabulon-render's page setup options: any grid, a custom paper, margins, gutter, cell shape,
// header and footer, background, frame and named presets.
#pragma once

#include "core/constants.h"
#include "core/project/page_setup.h"

#include <functional>
#include <optional>
#include <string>

namespace tabulon {

struct Project;

struct PageOptionsRequest {
  std::optional<GridLayout> grid;  // a --layout that is no preset
  std::optional<PaperSizeMm> custom_paper;
  std::optional<MarginsMm> margins;
  std::optional<double> gutter_mm;
  std::optional<CellShape> cell_shape;
  std::optional<std::string> header;
  std::optional<std::string> footer;
  std::optional<Colour> background;
  std::optional<double> frame_mm;
  std::optional<Colour> frame_colour;
  std::optional<std::string> preset;

  bool any() const;
};

// Takes the option `name` when it is one of these, reading its value through `value`; false for
// any other option. Throws UsageError for a value out of range or of the wrong form.
bool parse_page_option(const std::string& name, const std::function<std::string()>& value,
                       PageOptionsRequest& request);

// Applies the named preset, when one is asked for; throws UsageError when it is not stored.
void apply_page_preset_option(const PageOptionsRequest& request, Project& project);
// Applies every option given over the project's page setup (the preset is applied apart).
void apply_page_options(const PageOptionsRequest& request, Project& project);

// The options' lines of --help.
const char* page_options_usage_text();

}  // namespace tabulon
