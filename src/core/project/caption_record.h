// The caption options in a project file: written only where they differ from the defaults, so a
// project that keeps them is stored exactly as before, and read back with anything unusable
// left at its default.
#pragma once

#include "core/project/caption_setup.h"

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tabulon {

// Templates longer than this are refused when read: every caption of every page expands it.
inline constexpr std::size_t MAX_CAPTION_TEMPLATE_BYTES = 4096;
inline constexpr int MAX_NAME_LINE_LIMIT = 99;

// Adds the caption keys that differ from their defaults, after the record's other keys.
void write_caption_setup(nlohmann::ordered_json& record, const CaptionSetup& caption);

// The caption options a record holds; missing or unusable values are the defaults.
CaptionSetup read_caption_setup(const nlohmann::ordered_json& record);

// "#rrggbb" (or "rrggbb"), any letter case.
std::optional<std::array<std::uint8_t, 3>> colour_from_text(std::string_view text);
std::string colour_text(const std::array<std::uint8_t, 3>& colour);

// "left", "center" (or "centre"), "right"; "below", "above".
std::optional<CaptionAlign> caption_align_from_text(std::string_view text);
std::optional<CaptionPlace> caption_place_from_text(std::string_view text);
const char* caption_align_text(CaptionAlign align);
const char* caption_place_text(CaptionPlace place);

}  // namespace tabulon
