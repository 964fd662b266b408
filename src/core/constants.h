// The stored texts of the page options (their ids and tables are in catalogue.h), icon file names,
// the zoom step and the feedback form settings: the fixed texts of the program.
#pragma once

#include <QtGlobal>

#include <string>
#include <string_view>

namespace tabulon {

// Translation context of the paper-size and fit-mode keys; they are translated only when shown.
inline constexpr char tr_ctx[] = "Constants";

// Keys are fixed English texts. The sign between numbers is U+00D7 MULTIPLICATION SIGN.
inline constexpr const char* KEY_SIZE_A4 = QT_TRANSLATE_NOOP("Constants", "A4 (210×297 mm)");
inline constexpr const char* KEY_SIZE_LETTER = QT_TRANSLATE_NOOP("Constants", "Letter (216×279 mm)");
inline constexpr const char* KEY_SIZE_4R = QT_TRANSLATE_NOOP("Constants", "4R (4×6 in)");
inline constexpr const char* KEY_SIZE_5R = QT_TRANSLATE_NOOP("Constants", "5R (5×7 in)");
inline constexpr const char* KEY_SIZE_A4_LANDSCAPE = QT_TRANSLATE_NOOP("Constants", "A4 Landscape (297×210 mm)");
inline constexpr const char* KEY_SIZE_LETTER_LANDSCAPE =
    QT_TRANSLATE_NOOP("Constants", "Letter Landscape (279×216 mm)");
inline constexpr const char* KEY_SIZE_4R_LANDSCAPE = QT_TRANSLATE_NOOP("Constants", "4R Landscape (6×4 in)");
inline constexpr const char* KEY_SIZE_5R_LANDSCAPE = QT_TRANSLATE_NOOP("Constants", "5R Landscape (7×5 in)");

// Layout keys read rows × columns and are shown as they are (not translated).
inline constexpr const char* KEY_LAYOUT_6x4 = "6×4";
inline constexpr const char* KEY_LAYOUT_4x3 = "4×3";
inline constexpr const char* KEY_LAYOUT_4x6 = "4×6";
inline constexpr const char* KEY_LAYOUT_3x4 = "3×4";
inline constexpr const char* KEY_LAYOUT_2x2 = "2×2";
inline constexpr const char* KEY_LAYOUT_3x3 = "3×3";

inline constexpr const char* KEY_IMAGE_FIT_FIT = QT_TRANSLATE_NOOP("Constants", "Fit");
inline constexpr const char* KEY_IMAGE_FIT_FILL_CENTER = QT_TRANSLATE_NOOP("Constants", "Fill (center)");
inline constexpr const char* KEY_IMAGE_FIT_FILL_START = QT_TRANSLATE_NOOP("Constants", "Fill (left/top)");
inline constexpr const char* KEY_IMAGE_FIT_FILL_END = QT_TRANSLATE_NOOP("Constants", "Fill (right/bottom)");

inline constexpr const char* KEY_EXPORT_JPG = "JPG";
inline constexpr const char* KEY_EXPORT_PNG = "PNG";
inline constexpr const char* KEY_EXPORT_PDF = "PDF";
inline constexpr const char* KEY_EXPORT_TIFF = "TIFF";

// Sort modes of the image list, shown translated in the window's context. The choice is not
// stored in project files.
inline constexpr const char* KEY_SORT_FILENAME = QT_TRANSLATE_NOOP("tabulon::MainWindow", "Filename");
inline constexpr const char* KEY_SORT_DATE = QT_TRANSLATE_NOOP("tabulon::MainWindow", "Date");
inline constexpr const char* KEY_SORT_DATE_TAKEN = QT_TRANSLATE_NOOP("tabulon::MainWindow", "Date Taken");
inline constexpr const char* KEY_SORT_MANUAL = QT_TRANSLATE_NOOP("tabulon::MainWindow", "Manual");

// Width and height in millimetres, width first.
struct PaperSizeMm {
  double width;
  double height;
  bool operator==(const PaperSizeMm&) const = default;
};

// Rows first, columns second: "6×4" is 6 rows of 4 images.
struct GridLayout {
  int rows;
  int columns;
  bool operator==(const GridLayout&) const = default;
};

inline constexpr const char* DEFAULT_PAPER_SIZE = KEY_SIZE_A4;
inline constexpr const char* DEFAULT_IMAGE_LAYOUT = KEY_LAYOUT_6x4;
inline constexpr const char* DEFAULT_IMAGE_FIT_MODE = KEY_IMAGE_FIT_FIT;
// Caption size in pixels at 300 dpi, for a new project and for tabulon-render.
inline constexpr int DEFAULT_FONT_SIZE = 26;

// Project files.
inline constexpr char PROJECT_EXT[] = ".tabulon";
inline constexpr char TEMP_PROJECT_BASENAME[] = "tabulon_temp";

// Preview zoom step per wheel notch or button press.
inline constexpr double ZOOM_MULT = 1.1;

// Query field identifiers of the feedback form; an empty identifier switches the field off.
inline constexpr char FEEDBACK_ENTRY_APP_VERSION[] = "entry.499809254";
inline constexpr char FEEDBACK_ENTRY_OS_VERSION[] = "";
inline constexpr char FEEDBACK_ENTRY_LOCALE[] = "";

// Icon files in resources/icons.
inline constexpr char ADD_PHOTO_ICON_FILENAME[] = "add_photo_alternate_36dp_333333_FILL0_wght0_GRAD0_opsz40.svg";
inline constexpr char ARROW_BACK_ICON_FILENAME[] = "arrow_back_36dp_333333_FILL0_wght0_GRAD0_opsz40.svg";
inline constexpr char ARROW_DOWNWARD_ICON_FILENAME[] = "arrow_downward_alt_36dp_333333_FILL0_wght0_GRAD0_opsz40.svg";
inline constexpr char ARROW_FORWARD_ICON_FILENAME[] = "arrow_forward_36dp_333333_FILL0_wght0_GRAD0_opsz40.svg";
inline constexpr char ARROW_OUTWARD_ICON_FILENAME[] = "arrow_outward_36dp_333333_FILL0_wght0_GRAD0_opsz40.svg";
inline constexpr char DELETE_ICON_FILENAME[] = "delete_36dp_333333_FILL0_wght0_GRAD0_opsz40.svg";
inline constexpr char DIAMOND_ICON_FILENAME[] = "diamond_36dp_333333_FILL0_wght0_GRAD0_opsz40.svg";
inline constexpr char FIT_SCREEN_ICON_FILENAME[] = "fit_screen_36dp_333333_FILL0_wght0_GRAD0_opsz40.svg";
inline constexpr char FILE_EXPORT_ICON_FILENAME[] = "file_export_36dp_333333_FILL0_wght0_GRAD0_opsz40.svg";
inline constexpr char FOLDER_OPEN_ICON_FILENAME[] = "folder_open_36dp_333333_FILL0_wght0_GRAD0_opsz40.svg";
inline constexpr char LANGUAGE_JAPANESE_KANA_ICON_FILENAME[] =
    "language_japanese_kana_36dp_333333_FILL0_wght0_GRAD0_opsz40.svg";
inline constexpr char PRINT_ICON_FILENAME[] = "print_36dp_333333_FILL0_wght0_GRAD0_opsz40.svg";
inline constexpr char REFRESH_ICON_FILENAME[] = "refresh_36dp_333333_FILL0_wght0_GRAD0_opsz40.svg";
inline constexpr char FIT_PAGE_ICON_FILENAME[] = "zoom_in_map_36dp_333333_FILL0_wght0_GRAD0_opsz40.svg";
inline constexpr char REPLACE_IMAGE_ICON_FILENAME[] = "replace_image_36dp_333333_FILL0_wght0_GRAD0_opsz40.svg";
inline constexpr char ROTATE_CCW_ICON_FILENAME[] = "rotate_90_degrees_ccw_36dp_333333_FILL0_wght0_GRAD0_opsz40.svg";
inline constexpr char ROTATE_CW_ICON_FILENAME[] = "rotate_90_degrees_cw_36dp_333333_FILL0_wght0_GRAD0_opsz40.svg";
inline constexpr char SAVE_ICON_FILENAME[] = "save_36dp_333333_FILL0_wght0_GRAD0_opsz40.svg";
inline constexpr char SAVE_AS_ICON_FILENAME[] = "save_as_36dp_333333_FILL0_wght0_GRAD0_opsz40.svg";
inline constexpr char ZOOM_IN_ICON_FILENAME[] = "zoom_in_36dp_333333_FILL0_wght0_GRAD0_opsz40.svg";
inline constexpr char ZOOM_OUT_ICON_FILENAME[] = "zoom_out_36dp_333333_FILL0_wght0_GRAD0_opsz40.svg";

// Fonts that ship with the program, in resources/fonts.
inline constexpr char APP_FONT_FILENAME[] = "MPLUSRounded1c-Medium.ttf";
inline constexpr char DEFAULT_CAPTION_FONT_FILENAME[] = "Poppins-Regular.ttf";

}  // namespace tabulon
