// HEIF boxes through libheif (which reads only the boxes asked for), WebP chunks by hand.
#include "core/image/container_metadata.h"

#include <libheif/heif.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string_view>

namespace tabulon {

namespace {

// An EXIF block is a few kilobytes; anything huge is not worth reading.
constexpr std::uint32_t kMaxExifBlock = 16u << 20;

// The first byte ends up highest: 00 00 01 10 gives 0x110, or 272. The result holds at most 8
// bytes; the callers here ask for 4 or 8.
std::uint64_t read_be(const std::uint8_t* bytes, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

// The user pointer handed to every kHeifReader callback. `size` is the file's length measured
// once, before libheif starts reading.
struct HeifFile {
  std::FILE* file;
  std::int64_t size;
};

// The callbacks are matched by position: interface version, tell, read, seek, wait for size. Read
// and seek return 0 for success, and a short read counts as failure.
const heif_reader kHeifReader{
    1,
    [](void* user) -> std::int64_t { return ftello(static_cast<HeifFile*>(user)->file); },
    [](void* data, std::size_t size, void* user) -> int {
      return std::fread(data, 1, size, static_cast<HeifFile*>(user)->file) == size ? 0 : 1;
    },
    [](std::int64_t position, void* user) -> int {
      return fseeko(static_cast<HeifFile*>(user)->file, static_cast<off_t>(position), SEEK_SET) == 0 ? 0 : 1;
    },
    [](std::int64_t target, void* user) {
      // The file is already complete on disk, so this answers at once from the known size instead
      // of waiting for more data to arrive.
      return target <= static_cast<HeifFile*>(user)->size ? heif_reader_grow_status_size_reached
                                                          : heif_reader_grow_status_size_beyond_eof;
    }};

struct ContextFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};

std::optional<std::vector<std::uint8_t>> heif_exif(const heif_image_handle* handle) {
  heif_item_id id = 0;
  // There is room for one id, so just one block is looked at even when the image lists more.
  if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1) return std::nullopt;
  const std::size_t size = heif_image_handle_get_metadata_size(handle, id);
  // Checked before the allocation, because the size comes from the file. The lower bound leaves
  // room for the four offset bytes read below.
  if (size < 4 || size > kMaxExifBlock) return std::nullopt;
  std::vector<std::uint8_t> data(size);
  if (heif_image_handle_get_metadata(handle, id, data.data()).code != heif_error_Ok) return std::nullopt;
  // The item starts with the offset of the TIFF header past these four bytes.
  const std::uint32_t skip = (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) |
                             (std::uint32_t{data[2]} << 8) | std::uint32_t{data[3]};
  // Keeps the erase below within the data. With 20 bytes and an offset of 6, ten bytes go and ten
  // stay; an offset equal to size - 4 leaves an empty block.
  if (skip > size - 4) return std::nullopt;
  data.erase(data.begin(), data.begin() + 4 + skip);
  return data;
}

struct BoxHeader {
  // A view into the walk's header buffer, to be compared while `visit` runs; the callers of
  // find_box use just `body` and `end`.
  std::string_view type;
  std::uint64_t body = 0;  // where its contents begin
  std::uint64_t end = 0;
};

// Calls `visit` with each box of [begin, end) of the file, reading nothing but their headers; a
// box that does not fit ends the walk, and so does `visit` returning false.
template <typename Visit>
void for_each_box(std::FILE* file, std::uint64_t begin, std::uint64_t end, Visit visit) {
  // Photos hold a handful of boxes at each level.
  constexpr int kMaxBoxes = 4096;
  std::array<std::uint8_t, 16> bytes{};
  for (int count = 0; count < kMaxBoxes && end - begin >= 8; ++count) {
    if (fseeko(file, static_cast<off_t>(begin), SEEK_SET) != 0) return;
    // Near the end of the range fewer than 16 bytes may be left, and a plain 8-byte header must
    // still be readable there.
    const std::size_t got = std::fread(bytes.data(), 1, static_cast<std::size_t>(std::min<std::uint64_t>(16, end - begin)), file);
    if (got < 8) return;
    std::uint64_t size = read_be(bytes.data(), 4);
    std::uint64_t header = 8;
    // A size of 1 means the real size is in the 8 bytes after the type, so the contents begin at
    // 16 instead of 8. A size of 0 means the box runs to the end of the range.
    if (size == 1) {
      if (got < 16) return;
      size = read_be(bytes.data() + 8, 8);
      header = 16;
    } else if (size == 0) {
      size = end - begin;
    }
    // Sizes 2 to 7 would put the end before the contents. Because no accepted box passes `end`,
    // `end - begin` cannot wrap around when the walk moves on. A box at 100 with size 24 has its
    // body at 108 and its end at 124.
    if (size < header || size > end - begin) return;
    const BoxHeader box{std::string_view(reinterpret_cast<const char*>(bytes.data() + 4), 4), begin + header,
                        begin + size};
    if (!visit(box)) return;
    begin += size;
  }
}

// The box of `type` among those of [begin, end).
std::optional<BoxHeader> find_box(std::FILE* file, std::uint64_t begin, std::uint64_t end, std::string_view type) {
  std::optional<BoxHeader> found;
  for_each_box(file, begin, end, [&](const BoxHeader& box) {
    if (box.type == type) found = box;
    // Ends the walk at the first match, so a later box of the same type is ignored.
    return !found;
  });
  return found;
}

}  // namespace

// Descends meta, iprp, ipco, searching each box only within the bounds of its parent, then
// measures the colr boxes inside ipco. The result excludes the box header.
std::uint64_t heif_largest_colour_box(std::FILE* file) {
  struct stat status {};
  if (fstat(fileno(file), &status) != 0 || status.st_size <= 0) return 0;
  const std::optional<BoxHeader> meta = find_box(file, 0, static_cast<std::uint64_t>(status.st_size), "meta");
  // Also ensures that the start passed to the next search, four bytes further on, does not lie
  // beyond the end.
  if (!meta || meta->end - meta->body < 4) return 0;
  const std::optional<BoxHeader> iprp = find_box(file, meta->body + 4, meta->end, "iprp");  // after version, flags
  const std::optional<BoxHeader> ipco = iprp ? find_box(file, iprp->body, iprp->end, "ipco") : std::nullopt;
  if (!ipco) return 0;
  std::uint64_t largest = 0;
  for_each_box(file, ipco->body, ipco->end, [&](const BoxHeader& box) {
    if (box.type == "colr") largest = std::max(largest, box.end - box.body);
    // Goes on after a match, since several images in the file can each have their own colour box.
    return true;
  });
  return largest;
}

HeifMetadata read_heif_metadata(std::FILE* file) {
  HeifMetadata result;
  struct stat status {};
  if (fstat(fileno(file), &status) != 0 || fseeko(file, 0, SEEK_SET) != 0) return result;
  // Declared before the context so that it outlives it: libheif may call the reader for as long as
  // the context exists.
  HeifFile input{file, static_cast<std::int64_t>(status.st_size)};
  const std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
  if (!context || heif_context_read_from_reader(context.get(), &kHeifReader, &input, nullptr).code != heif_error_Ok)
    return result;
  heif_image_handle* raw = nullptr;
  if (heif_context_get_primary_image_handle(context.get(), &raw).code != heif_error_Ok) return result;
  // Declared after the context, so it is released first. A missing EXIF block does not stop the
  // nclx lookup below.
  const std::unique_ptr<heif_image_handle, HandleRelease> handle(raw);
  result.exif = heif_exif(handle.get());
  heif_color_profile_nclx* nclx = nullptr;
  // Failure is ordinary here, as when the image has no nclx description; `result.nclx` then stays
  // empty.
  if (heif_image_handle_get_nclx_color_profile(handle.get(), &nclx).code == heif_error_Ok && nclx) {
    result.nclx = ColourDescription{static_cast<int>(nclx->color_primaries),
                                    static_cast<int>(nclx->transfer_characteristics)};
    heif_nclx_color_profile_free(nclx);
  }
  return result;
}

bool png_declares_profile(std::FILE* file) {
  // Skips the 8-byte PNG signature to reach the first chunk.
  if (std::fseek(file, 8, SEEK_SET) != 0) return false;
  std::array<std::uint8_t, 8> header{};
  while (std::fread(header.data(), 1, header.size(), file) == header.size()) {
    const std::uint32_t length = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                                 (std::uint32_t{header[2]} << 8) | std::uint32_t{header[3]};
    const std::string_view type(reinterpret_cast<const char*>(header.data() + 4), 4);
    if (type == "iCCP") return true;
    if (type == "IDAT" || type == "IEND" || length > 0x7FFFFFFFu) return false;
    // Passes the data and the 4-byte checksum: for a length of 13, the next header is 17 bytes on.
    // Seeking past the end can succeed, and then the next short read ends the loop.
    if (fseeko(file, static_cast<off_t>(length) + 4, SEEK_CUR) != 0) return false;
  }
  return false;
}

std::optional<std::vector<std::uint8_t>> read_webp_exif_chunk(std::FILE* file) {
  // "RIFF" size "WEBP", then chunks: a four-letter type, a little-endian size, data padded to even.
  if (std::fseek(file, 12, SEEK_SET) != 0) return std::nullopt;
  std::array<std::uint8_t, 8> header{};
  while (std::fread(header.data(), 1, header.size(), file) == header.size()) {
    const std::uint32_t length = std::uint32_t{header[4]} | (std::uint32_t{header[5]} << 8) |
                                 (std::uint32_t{header[6]} << 16) | (std::uint32_t{header[7]} << 24);
    const std::string_view type(reinterpret_cast<const char*>(header.data()), 4);
    if (type == "EXIF") {
      // Checked before the buffer is allocated, as the length is whatever the file states. Data
      // cut short gives nothing, not a partial block.
      if (length > kMaxExifBlock) return std::nullopt;
      std::vector<std::uint8_t> data(length);
      if (std::fread(data.data(), 1, length, file) != length) return std::nullopt;
      return data;
    }
    // An odd length is followed by one padding byte, so 5 bytes of data move the position by 6.
    // Without it every later header would be read one byte early.
    if (fseeko(file, static_cast<off_t>(length) + (length & 1), SEEK_CUR) != 0) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace tabulon
