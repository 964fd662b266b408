// The catalogue is found through the trailer and the cross-reference table, then written again
// with /OutputIntents after the ICC stream and the intent dictionary; the earlier file stays
// untouched, as incremental updates are meant to.
#include "core/export/pdf_output_intent.h"

#include "core/image/srgb_profile.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace tabulon {

namespace {

// The search for the trailer covers this many bytes at the end of the file; a trailer that starts
// earlier is not found, and no update is made.
constexpr std::size_t kTail = 4096;
// The catalogue object must reach its "endobj" within this many bytes, or the file is left
// unmarked.
constexpr std::size_t kMaxCatalogue = 16384;

// The result is cut to what was actually read, so near the end of the file it can be shorter than
// `length`; callers check the size or look for markers.
std::string read_at(OutputFile& file, std::uint64_t offset, std::size_t length) {
  std::string text(length, '\0');
  file.seek(offset);
  text.resize(file.read(text.data(), length));
  return text;
}

// Reads the decimal number after the first `key`, skipping spaces and line ends: "/Root 11 0 R"
// with "/Root" gives 11. A missing key, missing digits or a number too big for 64 bits gives
// nullopt.
std::optional<std::uint64_t> number_after(std::string_view text, std::string_view key) {
  const std::size_t at = text.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t start = at + key.size();
  while (start < text.size() && (text[start] == ' ' || text[start] == '\r' || text[start] == '\n')) ++start;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
  if (error != std::errc() || end == text.data() + start) return std::nullopt;
  return value;
}

// An entry must be exactly 20 bytes, since readers find entries by multiplying: 10 digits, a
// space, 5 digits, a space, "n", a space and a newline.
std::string xref_entry(std::uint64_t offset) {
  char entry[32];
  std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(offset));
  return entry;
}

}  // namespace

// Works in two halves: everything up to the copied dictionary only reads and may return false,
// then the whole update is laid out in memory and appended. Keep new checks in the first half, so
// that false still means nothing was written.
bool append_srgb_output_intent(OutputFile& file) {
  const std::uint64_t size = file.size();
  const std::size_t tail_length = static_cast<std::size_t>(std::min<std::uint64_t>(size, kTail));
  const std::string tail = read_at(file, size - tail_length, tail_length);
  const std::size_t trailer_at = tail.rfind("trailer");
  const std::size_t startxref_at = tail.rfind("startxref");
  if (trailer_at == std::string::npos || startxref_at == std::string::npos || startxref_at < trailer_at) return false;
  const std::string_view trailer = std::string_view(tail).substr(trailer_at, startxref_at - trailer_at);
  const std::optional<std::uint64_t> xref = number_after(std::string_view(tail).substr(startxref_at), "startxref");
  const std::optional<std::uint64_t> objects = number_after(trailer, "/Size");
  const std::optional<std::uint64_t> root = number_after(trailer, "/Root");
  const std::optional<std::uint64_t> info = number_after(trailer, "/Info");
  // /Info is optional, the rest is not. A root below /Size keeps the entry lookup inside the
  // table.
  if (!xref || !objects || !root || *root >= *objects || *xref >= size) return false;

  // One subsection from object 0, as cairo writes it: the catalogue's entry is found by counting.
  const std::string table_head = read_at(file, *xref, 64);
  if (table_head.rfind("xref", 0) != 0) return false;
  const std::size_t first_line_end = table_head.find('\n');
  const std::size_t second_line_end = table_head.find('\n', first_line_end + 1);
  if (first_line_end == std::string::npos || second_line_end == std::string::npos) return false;
  const std::string_view subsection = std::string_view(table_head).substr(first_line_end + 1);
  // The count in "0 12" must equal the trailer's /Size, which shows that this one table covers
  // every object.
  if (subsection.rfind("0 ", 0) != 0 || number_after(subsection, "0") != objects) return false;
  // With a table opening "xref\n0 12\n", entries start 10 bytes in, so root 11 is read at xref +
  // 10 + 220.
  const std::string entry = read_at(file, *xref + second_line_end + 1 + 20 * *root, 20);
  std::uint64_t catalogue_at = 0;
  // Index 17 holds the entry's type; a free object ("f") has no catalogue to copy.
  if (entry.size() != 20 || entry[17] != 'n' ||
      std::from_chars(entry.data(), entry.data() + 10, catalogue_at).ec != std::errc() || catalogue_at >= size)
    return false;

  const std::string object = read_at(file, catalogue_at, kMaxCatalogue);
  const std::string opening = std::to_string(*root) + " 0 obj";
  const std::size_t dictionary_at = object.find("<<");
  const std::size_t end_at = object.find("endobj");
  if (object.rfind(opening, 0) != 0 || dictionary_at == std::string::npos || end_at == std::string::npos ||
      end_at < dictionary_at || object.find("/Type /Catalog") == std::string::npos ||
      object.find("/OutputIntents") != std::string::npos)
    return false;
  // The last ">>" before "endobj" closes the outer dictionary, so nested ones stay whole. The copy
  // leaves it out, making room for one more key.
  const std::size_t closing_at = object.rfind(">>", end_at);
  if (closing_at == std::string::npos || closing_at < dictionary_at) return false;
  const std::string dictionary = object.substr(dictionary_at, closing_at - dictionary_at);

  const std::vector<std::uint8_t>& profile = srgb_icc_profile();
  // /Size is one above the highest object number, so with /Size 12 the profile becomes 12, the
  // intent 13, and the new /Size 14.
  const std::uint64_t profile_object = *objects;
  const std::uint64_t intent_object = *objects + 1;
  std::uint64_t at = size;
  // The first new object has to start on its own line; the added byte moves every offset computed
  // below.
  if (tail.empty() || tail.back() != '\n') {
    file.seek(at);
    file.write("\n", 1);
    ++at;
  }
  const std::uint64_t profile_at = at;
  // /Length counts the profile's bytes alone, not the newline before "endstream". /N 3 stands for
  // the three RGB components.
  std::string text = std::to_string(profile_object) + " 0 obj\n<< /N 3 /Length " + std::to_string(profile.size()) +
                     " >>\nstream\n";
  std::string after_profile = "\nendstream\nendobj\n";
  // Offsets are summed from the lengths of the pieces before anything is written, so each sum must
  // come before the text of its own object is appended.
  const std::uint64_t intent_at = profile_at + text.size() + profile.size() + after_profile.size();
  after_profile += std::to_string(intent_object) +
                   " 0 obj\n<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB IEC61966-2.1)"
                   " /RegistryName (http://www.color.org) /Info (sRGB IEC61966-2.1) /DestOutputProfile " +
                   std::to_string(profile_object) + " 0 R >>\nendobj\n";
  const std::uint64_t new_catalogue_at = profile_at + text.size() + profile.size() + after_profile.size();
  // The catalogue keeps its object number, so existing references to it lead to this newer copy.
  after_profile += opening + "\n" + dictionary + "   /OutputIntents [" + std::to_string(intent_object) +
                   " 0 R]\n>>\nendobj\n";
  const std::uint64_t new_xref_at = profile_at + text.size() + profile.size() + after_profile.size();
  // Two subsections: one entry replaces the catalogue's, two add the new objects. /Prev leads
  // readers to the old table for all other objects, while /Root and /Info are repeated because the
  // newest trailer is the one they start from.
  after_profile += "xref\n" + std::to_string(*root) + " 1\n" + xref_entry(new_catalogue_at) +
                   std::to_string(profile_object) + " 2\n" + xref_entry(profile_at) + xref_entry(intent_at) +
                   "trailer\n<< /Size " + std::to_string(*objects + 2) + " /Root " + std::to_string(*root) + " 0 R" +
                   (info ? " /Info " + std::to_string(*info) + " 0 R" : std::string()) + " /Prev " +
                   std::to_string(*xref) + " >>\nstartxref\n" + std::to_string(new_xref_at) + "\n%%EOF\n";
  file.seek(profile_at);
  file.write(text.data(), text.size());
  file.write(profile.data(), profile.size());
  file.write(after_profile.data(), after_profile.size());
  return true;
}

}  // namespace tabulon
