// Expanding caption templates, writing capture times and shortening long names in the middle.
#include "core/caption/caption_template.h"

#include "core/paths.h"
#include "core/strings/printable.h"
#include "core/strings/utf8.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <unordered_map>

namespace tabulon {

namespace {

constexpr std::string_view kEllipsis = "\u2026";

// One piece of a template line: free text, or a token with its optional format and fallback.
struct Piece {
  bool token = false;
  std::string text;  // free text, or the token's name
  std::string format;
  std::optional<std::string> fallback;
};

bool known_token(std::string_view name) {
  static constexpr std::array<std::string_view, 11> kNames = {
      "name", "stem", "folder", "index", "taken", "camera", "lens", "exposure", "aperture", "iso", "focal"};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// A name in braces that reads as a token: a letter, then letters, digits, "_" or "-". Unknown ones
// ("{camara}") give nothing rather than being printed; other braces ("{2015 trip}") are text.
bool token_like(std::string_view name) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (name.empty() || !letter(name.front())) return false;
  return std::all_of(name.begin(), name.end(),
                     [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-'; });
}

// The brace group that starts at line[at], when it is one: its length and its token's name.
struct BraceGroup {
  std::size_t length = 0;
  std::string_view name;
  std::string_view format;
  std::optional<std::string_view> fallback;
};

std::optional<BraceGroup> brace_group(std::string_view line, std::size_t at) {
  if (line[at] != '{') return std::nullopt;
  const std::size_t close = line.find('}', at + 1);
  if (close == std::string_view::npos) return std::nullopt;
  BraceGroup group;
  group.length = close + 1 - at;
  std::string_view body = line.substr(at + 1, close - at - 1);
  if (const std::size_t bar = body.find('|'); bar != std::string_view::npos) {
    group.fallback = body.substr(bar + 1);
    body = body.substr(0, bar);
  }
  if (const std::size_t colon = body.find(':'); colon != std::string_view::npos) {
    group.format = body.substr(colon + 1);
    body = body.substr(0, colon);
  }
  group.name = body;
  if (!token_like(group.name)) return std::nullopt;
  return group;
}

std::vector<Piece> parse_line(std::string_view line) {
  std::vector<Piece> pieces;
  const auto add_text = [&](std::string_view text) {
    if (pieces.empty() || pieces.back().token) pieces.push_back(Piece{});
    pieces.back().text.append(text);
  };
  for (std::size_t at = 0; at < line.size();) {
    if (line.compare(at, 2, "{{") == 0 || line.compare(at, 2, "}}") == 0) {
      add_text(line.substr(at, 1));
      at += 2;
      continue;
    }
    if (const std::optional<BraceGroup> group = brace_group(line, at)) {
      Piece piece{true, std::string(group->name), std::string(group->format), std::nullopt};
      if (group->fallback) piece.fallback = std::string(*group->fallback);
      pieces.push_back(std::move(piece));
      at += group->length;
      continue;
    }
    add_text(line.substr(at, 1));
    ++at;
  }
  return pieces;
}

std::string folder_name(std::string_view path) {
  const std::size_t offset = file_name_offset(path);
  if (offset == 0) return {};
  return file_name_of(path.substr(0, offset - 1));
}

std::optional<std::string> token_value(const Piece& piece, const CaptionFacts& facts, std::string_view date_format) {
  const std::string& name = piece.text;
  const auto present = [](const std::optional<std::string>& value) {
    return value && !value->empty() ? value : std::nullopt;
  };
  if (name == "name") return present(file_name_of(facts.path));
  if (name == "stem") return present(split_extension(file_name_of(facts.path)).stem);
  if (name == "folder") return present(folder_name(facts.path));
  if (name == "index") return facts.index > 0 ? std::optional(std::to_string(facts.index)) : std::nullopt;
  if (name == "taken") {
    if (!present(facts.taken)) return std::nullopt;
    return format_capture_time(*facts.taken, piece.format.empty() ? date_format : std::string_view(piece.format));
  }
  if (name == "camera") return present(facts.details.camera);
  if (name == "lens") return present(facts.details.lens);
  if (name == "exposure") return present(facts.details.exposure);
  if (name == "aperture") return present(facts.details.aperture);
  if (name == "iso") return present(facts.details.iso);
  if (name == "focal") return present(facts.details.focal);
  return std::nullopt;
}

bool names_token(std::string_view line, std::initializer_list<std::string_view> names) {
  for (const Piece& piece : parse_line(line))
    if (piece.token && std::find(names.begin(), names.end(), piece.text) != names.end()) return true;
  return false;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

int line_count(std::string_view wrapped) {
  return 1 + static_cast<int>(std::count(wrapped.begin(), wrapped.end(), '\n'));
}

// Parsed "YYYY:MM:DD HH:MM:SS" (dashes or slashes between the date's parts are taken too).
struct CaptureTime {
  int year, month, day, hour, minute, second;
};

std::optional<CaptureTime> parse_capture_time(std::string_view text) {
  if (text.size() < 19) return std::nullopt;
  const auto number = [&](std::size_t at, std::size_t digits) -> std::optional<int> {
    int value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  const auto date_sep = [](char c) { return c == ':' || c == '-' || c == '/'; };
  if (!date_sep(text[4]) || !date_sep(text[7]) || (text[10] != ' ' && text[10] != 'T') || text[13] != ':' ||
      text[16] != ':')
    return std::nullopt;
  const auto year = number(0, 4), month = number(5, 2), day = number(8, 2), hour = number(11, 2),
             minute = number(14, 2), second = number(17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60)
    return std::nullopt;
  return CaptureTime{*year, *month, *day, *hour, *minute, *second};
}

// A caption line keeps at most this many characters, each with at most this many marks on it:
// a tag can hold 64 KB, and a flood of combining marks on one letter would otherwise be measured
// again for every break tried.
constexpr std::size_t kMaxLineCharacters = 512;
constexpr std::size_t kMaxMarksPerCharacter = 8;

std::string capped_caption_line(const std::string& text) {
  const std::vector<std::string_view> clusters = utf8_clusters(text);
  bool cut = clusters.size() > kMaxLineCharacters;
  const std::size_t kept = cut ? kMaxLineCharacters - 1 : clusters.size();
  std::string out;
  for (std::size_t i = 0; i < kept; ++i) {
    std::string_view cluster = clusters[i];
    std::size_t end = 0;
    for (std::size_t count = 0; end < cluster.size() && count <= kMaxMarksPerCharacter; ++count)
      end += decode_utf8_char(cluster, end).length;
    out.append(cluster.substr(0, end));
  }
  if (cut) out.append(kEllipsis);
  return out;
}

// The text with the spaces, and a " ·" separator, that would end a line taken off its end.
std::string_view without_trailing_separator(std::string_view text) {
  constexpr std::string_view kDot = "\u00b7";
  for (bool changed = true; changed;) {
    changed = false;
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1), changed = true;
    if (text.size() >= kDot.size() && text.substr(text.size() - kDot.size()) == kDot)
      text.remove_suffix(kDot.size()), changed = true;
  }
  return text;
}

// The largest count from 0 to `most` that `fits`, found by halving; 0 when none does. Keeping more
// of a text only ever makes it longer, so a few tries settle it.
std::size_t most_that_fit(std::size_t most, const std::function<bool(std::size_t)>& fits) {
  std::size_t low = 0;
  std::size_t high = most;
  while (low < high) {
    const std::size_t middle = low + (high - low + 1) / 2;
    if (fits(middle)) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return low;
}

// The longest start of the text that fits in max_width with "…" after it (at least the
// ellipsis alone). Cut between characters, found by halving: a few measures, whatever the length.
std::string shortened_at_end(std::string_view text, const TextWidth& width, int max_width) {
  const std::vector<std::string_view> clusters = utf8_clusters(text);
  const auto candidate = [&](std::size_t keep) {
    std::string_view head = keep == 0
                                ? std::string_view()
                                : text.substr(0, clusters[keep - 1].data() + clusters[keep - 1].size() - text.data());
    std::string out(without_trailing_separator(head));
    out.append(kEllipsis);
    return out;
  };
  return candidate(
      most_that_fit(clusters.size(), [&](std::size_t keep) { return width(candidate(keep)) <= max_width; }));
}

// One word of a detail line and what parts it from the word before: nothing (the first), a space
// or " · ". Offsets are bytes into the line.
struct Word {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string_view separator;
};

std::vector<Word> detail_words(std::string_view text) {
  constexpr std::string_view kDotSeparator = " \u00b7 ";
  std::vector<Word> words;
  std::string_view separator;
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, kDotSeparator.size(), kDotSeparator) == 0) {
      separator = kDotSeparator;
      at += kDotSeparator.size();
      continue;
    }
    if (text[at] == ' ') {
      if (separator.empty()) separator = " ";
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && text[end] != ' ') ++end;
    words.push_back({at, end, words.empty() ? std::string_view() : separator});
    separator = {};
    at = end;
  }
  return words;
}

}  // namespace

std::vector<std::string> active_caption_lines(const CaptionSetup& setup, bool include_filename, bool include_datetime) {
  std::vector<std::string> kept;
  for (std::string_view line : split_lines(setup.effective_template())) {
    if (!include_filename && names_token(line, {"name", "stem"})) continue;
    if (!include_datetime && names_token(line, {"taken"})) continue;
    kept.emplace_back(line);
  }
  return kept;
}

bool caption_line_wraps(std::string_view line) { return names_token(line, {"name", "stem", "folder"}); }

namespace {

// Whether the line says what only the photo's own tags know.
bool carries_details(std::string_view line) {
  return names_token(line, {"taken", "camera", "lens", "exposure", "aperture", "iso", "focal"});
}

}  // namespace

std::optional<std::string> expand_caption_line(std::string_view line, const CaptionFacts& facts,
                                               std::string_view date_format) {
  std::string text;
  int tokens = 0;
  int given = 0;
  for (const Piece& piece : parse_line(line)) {
    if (text.size() > MAX_CAPTION_LINE_BYTES) break;
    if (!piece.token) {
      text += piece.text;
      continue;
    }
    ++tokens;
    std::optional<std::string> value = token_value(piece, facts, date_format);
    if (!value) value = piece.fallback;
    if (value && !value->empty()) {
      ++given;
      text += *value;
    }
  }
  if (tokens > 0 && given == 0) return std::nullopt;
  // Free text beside a missing value would leave a stray space at an end ("{camera} ISO {iso}").
  if (given < tokens) {
    const std::size_t first = text.find_first_not_of(' ');
    text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
  }
  if (text.empty()) return std::nullopt;
  // Escaping may lengthen the text fourfold: cut before and after.
  const std::string escaped = printable(utf8_prefix(text, MAX_CAPTION_LINE_BYTES));
  return capped_caption_line(std::string(utf8_prefix(escaped, MAX_CAPTION_LINE_BYTES)));
}

std::string format_capture_time(std::string_view stored, std::string_view format) {
  if (format.empty()) return std::string(stored);
  const std::optional<CaptureTime> time = parse_capture_time(stored);
  if (!time) return std::string(stored);
  static constexpr std::array<std::string_view, 12> kMonths = {"January",   "February", "March",    "April",
                                                               "May",       "June",     "July",     "August",
                                                               "September", "October",  "November", "December"};
  std::string out;
  const auto number = [&](int value, bool pad, int width = 2) {
    char buffer[16];
    if (pad) {
      std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    } else {
      std::snprintf(buffer, sizeof buffer, "%d", value);
    }
    out += buffer;
  };
  for (std::size_t at = 0; at < format.size(); ++at) {
    if (format[at] != '%' || at + 1 >= format.size()) {
      out += format[at];
      continue;
    }
    std::size_t conversion = at + 1;
    const bool pad = format[conversion] != '-';
    if (!pad && conversion + 1 < format.size()) ++conversion;
    const int hour12 = time->hour % 12 == 0 ? 12 : time->hour % 12;
    switch (format[conversion]) {
      case 'Y':
        number(time->year, pad, 4);
        break;
      case 'y':
        number(time->year % 100, pad);
        break;
      case 'm':
        number(time->month, pad);
        break;
      case 'd':
        number(time->day, pad);
        break;
      case 'e':
        number(time->day, false);
        break;
      case 'H':
        number(time->hour, pad);
        break;
      case 'I':
        number(hour12, pad);
        break;
      case 'M':
        number(time->minute, pad);
        break;
      case 'S':
        number(time->second, pad);
        break;
      case 'p':
        out += time->hour < 12 ? "AM" : "PM";
        break;
      case 'b':
        out += kMonths[time->month - 1].substr(0, 3);
        break;
      case 'B':
        out += kMonths[time->month - 1];
        break;
      case 'F':
        out += format_capture_time(stored, "%Y-%m-%d");
        break;
      case 'T':
        out += format_capture_time(stored, "%H:%M:%S");
        break;
      case '%':
        out += '%';
        break;
      default:
        out.append(format.substr(at, conversion - at + 1));
        break;
    }
    at = conversion;
  }
  return out;
}

std::string wrap_within_lines(std::string_view text, const TextWidth& width, int max_width, int max_lines) {
  std::string wrapped = wrap_text_to_width(text, width, max_width);
  if (max_lines <= 0 || line_count(wrapped) <= max_lines) return wrapped;
  const std::vector<std::string_view> characters = utf8_clusters(text);
  const auto shortened = [&](std::size_t keep) {
    // The end keeps the extension and whatever numbering a name ends with.
    const std::size_t tail = keep / 2;
    const std::size_t head = keep - tail;
    std::string candidate;
    for (std::size_t i = 0; i < head; ++i) candidate.append(characters[i]);
    candidate.append(kEllipsis);
    for (std::size_t i = characters.size() - tail; i < characters.size(); ++i) candidate.append(characters[i]);
    return wrap_text_to_width(candidate, width, max_width);
  };
  // The most characters that still fit; the ellipsis alone always does, as one line.
  return shortened(
      most_that_fit(characters.size() - 1, [&](std::size_t keep) { return line_count(shortened(keep)) <= max_lines; }));
}

std::string fit_caption_line(std::string_view text, const TextWidth& width, int max_width, int max_lines) {
  if (width(text) <= max_width) return std::string(text);
  max_lines = std::max(1, max_lines);
  struct Line {
    std::string text;
    std::size_t start;  // where in `text` its first word begins
  };
  std::vector<Line> lines;
  std::string current;
  std::size_t current_start = 0;
  const auto finish = [&] {
    if (!current.empty()) lines.push_back({std::move(current), current_start});
    current.clear();
  };
  for (const Word& word : detail_words(text)) {
    const std::string_view piece = text.substr(word.start, word.end - word.start);
    if (!current.empty()) {
      std::string candidate = current;
      candidate.append(word.separator).append(piece);
      if (width(candidate) <= max_width) {
        current = std::move(candidate);
        continue;
      }
      finish();
    }
    if (lines.size() > static_cast<std::size_t>(max_lines)) break;
    current_start = word.start;
    if (width(piece) <= max_width) {
      current = std::string(piece);
      continue;
    }
    // A word wider than the cell: cut between characters.
    for (std::string_view cluster : utf8_clusters(piece)) {
      std::string candidate = current + std::string(cluster);
      if (!current.empty() && width(candidate) > max_width) {
        finish();
        current_start = static_cast<std::size_t>(cluster.data() - text.data());
        candidate = std::string(cluster);
      }
      current = std::move(candidate);
    }
  }
  finish();
  if (lines.size() > static_cast<std::size_t>(max_lines)) {
    // What the last line cannot hold is cut off at its end.
    lines.resize(static_cast<std::size_t>(max_lines));
    lines.back().text = shortened_at_end(text.substr(lines.back().start), width, max_width);
  }
  std::string fitted;
  for (const Line& line : lines) {
    if (!fitted.empty()) fitted += '\n';
    fitted += line.text;
  }
  return fitted;
}

std::vector<UnknownToken> unknown_caption_tokens(std::string_view text_template) {
  std::vector<UnknownToken> unknown;
  for (std::size_t at = 0; at < text_template.size();) {
    if (text_template.compare(at, 2, "{{") == 0 || text_template.compare(at, 2, "}}") == 0) {
      at += 2;
      continue;
    }
    const std::optional<BraceGroup> group = brace_group(text_template, at);
    if (!group) {
      ++at;
      continue;
    }
    if (!known_token(group->name)) unknown.push_back({at, group->length, std::string(group->name)});
    at += group->length;
  }
  return unknown;
}

std::string caption_text(const CaptionSetup& setup, bool include_filename, bool include_datetime,
                         const CaptionFacts& facts, const TextWidth& width, int max_width, int line_budget) {
  struct Line {
    std::string text;
    bool names_file;
  };
  std::vector<Line> lines;
  int used = 0;
  for (const std::string& line : active_caption_lines(setup, include_filename, include_datetime)) {
    std::optional<std::string> expanded = expand_caption_line(line, facts, setup.date_format);
    if (!expanded) continue;
    const bool names_file = caption_line_wraps(line);
    if (names_file) *expanded = wrap_within_lines(*expanded, width, max_width, setup.name_line_limit);
    used += names_file ? line_count(*expanded) : 1;
    lines.push_back({std::move(*expanded), names_file});
  }
  // Lines the budget has to spare go to the detail lines that need them, in order. The default
  // caption's date line is drawn as it always has been.
  const bool fitted = !setup.text_template.empty();
  int spare = std::max(0, line_budget - used);
  std::string text;
  for (Line& line : lines) {
    if (!line.names_file && fitted) {
      line.text = fit_caption_line(line.text, width, max_width, 1 + spare);
      spare -= line_count(line.text) - 1;
    }
    if (!text.empty()) text += '\n';
    text += line.text;
  }
  return text;
}

namespace {

constexpr std::size_t kRememberedWidths = 1 << 16;

}  // namespace

int caption_line_budget(const PathList& paths, const CaptionSetup& setup, bool include_filename, bool include_datetime,
                        const TextWidth& width, int max_width) {
  const std::vector<std::string> lines = active_caption_lines(setup, include_filename, include_datetime);
  if (paths.empty() || lines.empty()) return 0;
  int fixed = 0;
  std::vector<const std::string*> wrapping;
  for (const std::string& line : lines) {
    if (caption_line_wraps(line)) {
      wrapping.push_back(&line);
    } else {
      ++fixed;
    }
  }
  // Wrapping measures each name's growing prefixes: "IMG_", "IMG_0001" and so on. A project's
  // names mostly share their first words, so each text is measured once and remembered; a few
  // thousand are enough for that, while millions of distinct names would take gigabytes.
  std::unordered_map<std::string, int> widths;
  const TextWidth remembered_width = [&](std::string_view text) {
    std::string key(text);
    if (widths.size() >= kRememberedWidths && !widths.contains(key)) widths.clear();
    const auto [known, fresh] = widths.try_emplace(std::move(key), 0);
    if (fresh) known->second = width(text);
    return known->second;
  };
  int most = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const CaptionFacts facts{paths[i], static_cast<int>(i) + 1, std::nullopt, {}};
    int count = fixed;
    for (const std::string* line : wrapping) {
      const std::optional<std::string> expanded = expand_caption_line(*line, facts, setup.date_format);
      int lines =
          expanded ? line_count(wrap_within_lines(*expanded, remembered_width, max_width, setup.name_line_limit)) : 1;
      // A photo's details are not known yet: a name line that carries them may take all its lines.
      if (carries_details(*line) && setup.name_line_limit > 0) lines = std::max(lines, setup.name_line_limit);
      count += lines;
    }
    most = std::max(most, count);
  }
  return most;
}

int caption_line_cap(const CaptionSetup& setup, bool include_filename, bool include_datetime) {
  int cap = 0;
  for (const std::string& line : active_caption_lines(setup, include_filename, include_datetime)) {
    if (!caption_line_wraps(line)) {
      ++cap;
    } else if (setup.name_line_limit > 0) {
      cap += setup.name_line_limit;
    } else {
      return 0;
    }
  }
  return cap;
}

}  // namespace tabulon
