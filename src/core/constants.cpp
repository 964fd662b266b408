/*
 * Holds page options keyed by their stored texts and answers two membership questions from them.
 * The maps give the measurements of a key, while the vectors keep keys in a set order, which a
 * sorted map cannot do. All of them are built at program start, so a static initialiser in another
 * source file must not rely on them.
 */
#include "core/constants.h"

#include <algorithm>

namespace tabulon {

// std::less<> lets a string_view be looked up without building a std::string. The eight sizes
// repeat rows of kPapers in catalogue.cpp, so change both together.
const std::map<std::string, PaperSizeMm, std::less<>> PAPER_SIZES = {
    {KEY_SIZE_A4, {210, 297}},
    {KEY_SIZE_LETTER, {216, 279}},
    {KEY_SIZE_4R, {101.6, 152.4}},
    {KEY_SIZE_5R, {127, 177.8}},
    {KEY_SIZE_A4_LANDSCAPE, {297, 210}},
    {KEY_SIZE_LETTER_LANDSCAPE, {279, 216}},
    {KEY_SIZE_4R_LANDSCAPE, {152.4, 101.6}},
    {KEY_SIZE_5R_LANDSCAPE, {177.8, 127}},
};

const std::map<std::string, GridLayout, std::less<>> IMAGE_LAYOUTS = {
    {KEY_LAYOUT_6x4, {6, 4}}, {KEY_LAYOUT_4x3, {4, 3}}, {KEY_LAYOUT_4x6, {4, 6}},
    {KEY_LAYOUT_3x4, {3, 4}}, {KEY_LAYOUT_2x2, {2, 2}}, {KEY_LAYOUT_3x3, {3, 3}},
};

const std::vector<std::string> PAPER_SIZE_KEYS = {
    KEY_SIZE_A4, KEY_SIZE_LETTER, KEY_SIZE_A4_LANDSCAPE, KEY_SIZE_LETTER_LANDSCAPE,
    KEY_SIZE_4R, KEY_SIZE_5R,     KEY_SIZE_4R_LANDSCAPE, KEY_SIZE_5R_LANDSCAPE,
};

const std::vector<std::string> LANDSCAPE_SIZES = {
    KEY_SIZE_A4_LANDSCAPE, KEY_SIZE_LETTER_LANDSCAPE, KEY_SIZE_4R_LANDSCAPE, KEY_SIZE_5R_LANDSCAPE};

const std::vector<std::string> PORTRAIT_LAYOUTS = {KEY_LAYOUT_6x4, KEY_LAYOUT_4x3, KEY_LAYOUT_2x2, KEY_LAYOUT_3x3};
const std::vector<std::string> LANDSCAPE_LAYOUTS = {KEY_LAYOUT_4x6, KEY_LAYOUT_3x4, KEY_LAYOUT_2x2, KEY_LAYOUT_3x3};

const std::vector<std::string> IMAGE_FIT_MODES = {KEY_IMAGE_FIT_FIT, KEY_IMAGE_FIT_FILL_CENTER,
                                                  KEY_IMAGE_FIT_FILL_START, KEY_IMAGE_FIT_FILL_END};

const std::vector<std::string> EXPORT_FORMATS = {KEY_EXPORT_JPG, KEY_EXPORT_PNG, KEY_EXPORT_PDF, KEY_EXPORT_TIFF};
const std::vector<std::string> SORT_MODES = {KEY_SORT_FILENAME, KEY_SORT_DATE, KEY_SORT_DATE_TAKEN, KEY_SORT_MANUAL};

// Matches the exact text; a key outside the list, or empty text, gives false.
bool is_landscape_size(std::string_view paper_size_key) {
  return std::find(LANDSCAPE_SIZES.begin(), LANDSCAPE_SIZES.end(), paper_size_key) != LANDSCAPE_SIZES.end();
}

bool is_fit_mode(std::string_view key) {
  return std::find(IMAGE_FIT_MODES.begin(), IMAGE_FIT_MODES.end(), key) != IMAGE_FIT_MODES.end();
}

}  // namespace tabulon
