// Walking HEIF boxes and WebP chunks for the sizes that decide a decode's memory.
#include "core/image/container_layout.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

namespace tabulon {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The meta box is a few kilobytes in a photo; a bigger one is not read.
constexpr std::uint64_t kMaxMetaBytes = 4u << 20;
// A grid descriptor takes 8 bytes, or 12 with 32-bit sizes; a much longer item is not read as one.
constexpr std::uint64_t kMaxGridData = 64;

// Bounds-checked big-endian reading over a byte range.
class Reader {
 public:
  // Holds a view, not a copy: the bytes must outlive this reader and its copies.
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // Once false it stays false: left() is then 0, so later reads of one byte or more fail too and
  // return 0. Callers can therefore read a run of fields and test once at the end.
  bool ok() const { return ok_; }
  std::size_t at() const { return at_; }
  std::size_t left() const { return ok_ ? size_ - at_ : 0; }
  const std::uint8_t* here() const { return data_ + at_; }
  // Reading 0 bytes gives 0 without moving, which the iloc code relies on for fields whose
  // declared size is zero. The bytes 01 02 read as two give 1 * 256 + 2 = 258.
  std::uint64_t uint(int bytes) {
    if (bytes < 0 || static_cast<std::size_t>(bytes) > left()) {
      ok_ = false;
      return 0;
    }
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | data_[at_++];
    return value;
  }
  void skip(std::size_t bytes) {
    if (bytes > left()) ok_ = false;
    else at_ += bytes;
  }
  std::string_view fourcc() {
    if (left() < 4) {
      ok_ = false;
      return {};
    }
    const std::string_view text(reinterpret_cast<const char*>(here()), 4);
    at_ += 4;
    return text;
  }
  // Takes the bytes up to a zero and steps over it. Text that reaches the end of the range without
  // one is still returned, but the reader is no longer ok.
  std::string cstring() {
    std::string text;
    while (left() > 0 && data_[at_] != 0) text.push_back(static_cast<char>(data_[at_++]));
    skip(1);
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// Both members point into the parsed buffer, so a Box is good only while that buffer lives and is
// not resized.
struct Box {
  std::string_view type;
  Reader body;
};

// The boxes in `reader`, in order; stops at the first that does not fit.
std::vector<Box> boxes_in(Reader reader) {
  std::vector<Box> boxes;
  while (reader.left() >= 8) {
    std::uint64_t size = reader.uint(4);
    const std::string_view type = reader.fourcc();
    std::size_t header = 8;
    // Size 1 says that the real size follows in 8 bytes, size 0 that the box runs to the end of
    // the range. A box's size counts its header, which left() no longer includes, so the header is
    // added back for size 0.
    if (size == 1) {
      size = reader.uint(8);
      header = 16;
    } else if (size == 0) {
      size = reader.left() + header;
    }
    // The header test has to come before the subtraction: the values are unsigned, and a size
    // below the header would wrap to a huge body.
    if (!reader.ok() || size < header || size - header > reader.left()) break;
    const std::size_t body = static_cast<std::size_t>(size - header);
    boxes.push_back(Box{type, Reader(reader.here(), body)});
    reader.skip(body);
  }
  return boxes;
}

// Hands out a copy of the body's reader, so each lookup starts at the first byte whatever earlier
// callers have read.
std::optional<Reader> child(const std::vector<Box>& boxes, std::string_view type) {
  for (const Box& box : boxes)
    if (box.type == type) return box.body;
  return std::nullopt;
}

// HEVC parameter sets: exp-Golomb codes over the payload with emulation prevention removed.
class BitReader {
 public:
  explicit BitReader(Bytes data) : data_(std::move(data)) {}
  bool ok() const { return ok_; }
  // Most significant bit first. Of a run longer than 32 bits only the last 32 survive, which is
  // enough for fields that are read just to pass over them.
  std::uint32_t bits(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      if (at_ >= data_.size() * 8) {
        ok_ = false;
        return 0;
      }
      value = (value << 1) | ((data_[at_ / 8] >> (7 - at_ % 8)) & 1u);
      ++at_;
    }
    return value;
  }
  // Counts the zeros before the first 1, then reads that many bits more. For 00101 there are two
  // zeros and the rest is 01, so the value is (1 << 2) - 1 + 1 = 4.
  std::uint32_t ue() {
    int zeros = 0;
    while (ok_ && bits(1) == 0) {
      // A longer run would shift beyond 32 bits. At the end of the data bits(1) also returns 0, so
      // it is ok_ that stops the loop there.
      if (++zeros > 31) {
        ok_ = false;
        return 0;
      }
    }
    return zeros == 0 ? 0 : (1u << zeros) - 1 + bits(zeros);
  }

 private:
  Bytes data_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// parse_hevc_sps fills in only the size; the depth stays at 8 until parse_hvcc sets it from the
// configuration record.
struct CodedPicture {
  long long width = 0;
  long long height = 0;
  int bit_depth = 8;
};

// The luma size and depth from an HEVC sequence parameter set (NAL unit, header included).
std::optional<CodedPicture> parse_hevc_sps(const std::uint8_t* nal, std::size_t size) {
  Bytes payload;
  // Starts after the two-byte NAL header. A 3 behind two zeros was inserted only to keep the
  // payload from looking like a start code, so it is dropped. The test looks at the raw bytes, and
  // i >= 4 keeps the header out of the pattern.
  for (std::size_t i = 2; i < size; ++i) {
    if (i >= 4 && nal[i] == 3 && nal[i - 1] == 0 && nal[i - 2] == 0) continue;  // emulation prevention
    payload.push_back(nal[i]);
  }
  BitReader bits(std::move(payload));
  // The size sits behind fields of varying length, so each must be consumed even though its value
  // is not wanted; one bit too many or too few would garble the width and height.
  bits.bits(4);  // video parameter set id
  const std::uint32_t sub_layers = bits.bits(3);
  bits.bits(1);
  bits.bits(88);  // general profile
  bits.bits(8);   // general level
  std::vector<std::pair<bool, bool>> present(sub_layers);
  for (auto& layer : present) {
    layer.first = bits.bits(1) != 0;
    layer.second = bits.bits(1) != 0;
  }
  // When there are sub-layers, their flag pairs are padded to eight: with 2 of them, two pairs are
  // read above and six are skipped here.
  if (sub_layers > 0)
    for (std::uint32_t i = sub_layers; i < 8; ++i) bits.bits(2);
  for (const auto& [profile, level] : present) {
    if (profile) bits.bits(88);
    if (level) bits.bits(8);
  }
  bits.ue();  // sequence parameter set id
  const std::uint32_t chroma = bits.ue();
  // Only 4:4:4 (value 3) is followed by the flag for separately coded planes.
  if (chroma == 3) bits.bits(1);
  CodedPicture picture;
  // These fields come before the cropping offsets, so they give the coded size, the encoder's
  // padding included.
  picture.width = bits.ue();
  picture.height = bits.ue();
  if (!bits.ok()) return std::nullopt;
  return picture;
}

// hvcC: the configuration record, whose arrays carry the parameter sets.
std::optional<CodedPicture> parse_hvcc(Reader reader) {
  // Byte 17 of the record holds the luma depth minus 8 in its low three bits: a 2 there means 10
  // bits.
  reader.skip(17);
  const int luma_depth = static_cast<int>(reader.uint(1) & 7u) + 8;
  reader.skip(4);
  const std::uint64_t arrays = reader.uint(1);
  for (std::uint64_t a = 0; a < arrays && reader.ok(); ++a) {
    const std::uint64_t type = reader.uint(1) & 0x3Fu;
    const std::uint64_t count = reader.uint(2);
    for (std::uint64_t n = 0; n < count && reader.ok(); ++n) {
      const std::size_t length = static_cast<std::size_t>(reader.uint(2));
      if (length > reader.left()) return std::nullopt;
      // NAL type 33 is the sequence parameter set. The first one decides: if it does not parse,
      // the result is empty and no later one is tried.
      if (type == 33) {
        std::optional<CodedPicture> picture = parse_hevc_sps(reader.here(), length);
        if (picture) picture->bit_depth = luma_depth;
        return picture;
      }
      reader.skip(length);
    }
  }
  return std::nullopt;
}

struct Property {
  std::string_view type;
  Reader body;
};

// What the meta box says about one item. Offset and length are those of its first extent, counted
// from the start of the file for construction 0 and inside idat for 1. `located` is needed because
// 0 is also a possible offset.
struct Item {
  std::string type;
  std::vector<std::uint32_t> properties;  // 1-based indices into ipco
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  int construction = 0;
  bool located = false;
};

// The caller sizes `bytes` to what it wants; a short read counts as a failure.
bool read_whole(std::FILE* file, std::uint64_t offset, Bytes& bytes) {
  if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) return false;
  return std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

}  // namespace

// Reads the meta box and, for a grid, the few bytes of its descriptor; no picture is decoded. The
// child boxes are first gathered into items, properties and references, then the primary item is
// looked up and measured. The result is empty when the meta box cannot be found and read or the
// primary item is not in it; a missing property alone does not fail the call.
std::optional<HeifLayout> read_heif_layout(std::FILE* file) {
  // Find 'meta' among the top-level boxes.
  std::uint64_t position = 0;
  Bytes meta;
  // At most 64 top-level boxes are looked at, which bounds the work on a file made of many tiny
  // ones.
  for (int guard = 0; guard < 64 && meta.empty(); ++guard) {
    Bytes header(16);
    if (std::fseek(file, static_cast<long>(position), SEEK_SET) != 0) return std::nullopt;
    const std::size_t got = std::fread(header.data(), 1, header.size(), file);
    // Near the end of the file fewer than 16 bytes may come back. Eight are enough for a short
    // header; a long one that is cut off fails the reader.ok() test below.
    if (got < 8) return std::nullopt;
    Reader reader(header.data(), got);
    std::uint64_t size = reader.uint(4);
    const std::string_view type = reader.fourcc();
    std::uint64_t header_size = 8;
    if (size == 1) {
      size = reader.uint(8);
      header_size = 16;
    }
    // This also refuses size 0, a box that runs to the end of the file, and makes `position`
    // advance by at least 8 each time round.
    if (!reader.ok() || size < header_size) return std::nullopt;
    if (type == "meta") {
      if (size - header_size > kMaxMetaBytes) return std::nullopt;
      meta.resize(static_cast<std::size_t>(size - header_size));
      if (!read_whole(file, position + header_size, meta)) return std::nullopt;
    }
    position += size;
  }
  if (meta.size() < 4) return std::nullopt;
  // The readers and type names taken from here on point into `meta`, which must not be resized any
  // more.
  const std::vector<Box> boxes = boxes_in(Reader(meta.data() + 4, meta.size() - 4));  // after version, flags

  std::uint32_t primary = 0;
  if (std::optional<Reader> pitm = child(boxes, "pitm")) {
    const std::uint64_t version = pitm->uint(1);
    pitm->skip(3);
    primary = static_cast<std::uint32_t>(pitm->uint(version == 0 ? 2 : 4));
  }
  std::map<std::uint32_t, Item> items;
  if (std::optional<Reader> iinf = child(boxes, "iinf")) {
    const std::uint64_t version = iinf->uint(1);
    iinf->skip(3);
    iinf->skip(version == 0 ? 2 : 4);
    for (Box& infe : boxes_in(*iinf)) {
      if (infe.type != "infe") continue;
      const std::uint64_t infe_version = infe.body.uint(1);
      infe.body.skip(3);
      // Entries before version 2 have no four-character item type to read.
      if (infe_version < 2) continue;
      const auto id = static_cast<std::uint32_t>(infe.body.uint(infe_version == 2 ? 2 : 4));
      infe.body.skip(2);  // protection index
      items[id].type = std::string(infe.body.fourcc());
    }
  }
  std::vector<Property> properties;
  if (std::optional<Reader> iprp = child(boxes, "iprp")) {
    const std::vector<Box> inside = boxes_in(*iprp);
    // Items name their properties by position in ipco, so boxes of unknown types are stored as
    // well; leaving one out would shift the index of those after it.
    if (std::optional<Reader> ipco = child(inside, "ipco"))
      for (const Box& box : boxes_in(*ipco)) properties.push_back(Property{box.type, box.body});
    for (const Box& box : inside) {
      if (box.type != "ipma") continue;
      Reader ipma = box.body;
      const std::uint64_t version = ipma.uint(1);
      const std::uint64_t flags = ipma.uint(3);
      const std::uint64_t entries = ipma.uint(4);
      for (std::uint64_t e = 0; e < entries && ipma.ok(); ++e) {
        const auto id = static_cast<std::uint32_t>(ipma.uint(version < 1 ? 2 : 4));
        const std::uint64_t count = ipma.uint(1);
        for (std::uint64_t c = 0; c < count && ipma.ok(); ++c) {
          // The top bit marks a property as essential and is masked off: in the one-byte form 0x83
          // is property 3. Bit 0 of the flags selects the two-byte form, with 15 bits of index.
          const std::uint64_t value = ipma.uint((flags & 1u) != 0 ? 2 : 1);
          const std::uint64_t mask = (flags & 1u) != 0 ? 0x7FFFu : 0x7Fu;
          items[id].properties.push_back(static_cast<std::uint32_t>(value & mask));
        }
      }
    }
  }
  std::vector<std::uint32_t> tiles;
  std::vector<std::uint32_t> auxiliaries;  // items that are auxiliary images of the primary
  if (std::optional<Reader> iref = child(boxes, "iref")) {
    const std::uint64_t version = iref->uint(1);
    iref->skip(3);
    const int id_bytes = version == 0 ? 2 : 4;
    for (Box& reference : boxes_in(*iref)) {
      const auto from = static_cast<std::uint32_t>(reference.body.uint(id_bytes));
      const std::uint64_t count = reference.body.uint(2);
      for (std::uint64_t i = 0; i < count && reference.body.ok(); ++i) {
        const auto to = static_cast<std::uint32_t>(reference.body.uint(id_bytes));
        // The two reference types point in opposite directions: dimg goes from the derived picture
        // to its sources, auxl from the auxiliary picture to the one it belongs to.
        if (reference.type == "dimg" && from == primary) tiles.push_back(to);
        if (reference.type == "auxl" && to == primary) auxiliaries.push_back(from);
      }
    }
  }
  const Bytes* idat = nullptr;
  Bytes idat_bytes;
  if (std::optional<Reader> box = child(boxes, "idat")) {
    idat_bytes.assign(box->here(), box->here() + box->left());
    idat = &idat_bytes;
  }
  if (std::optional<Reader> iloc = child(boxes, "iloc")) {
    const std::uint64_t version = iloc->uint(1);
    iloc->skip(3);
    // Four sizes of 4 bits each, in bytes: 0x4440 means 4 for offset, length and base, and no
    // index field.
    const std::uint64_t sizes = iloc->uint(2);
    const int offset_size = static_cast<int>(sizes >> 12);
    const int length_size = static_cast<int>((sizes >> 8) & 15u);
    const int base_size = static_cast<int>((sizes >> 4) & 15u);
    const int index_size = version >= 1 ? static_cast<int>(sizes & 15u) : 0;
    const std::uint64_t count = iloc->uint(version < 2 ? 2 : 4);
    for (std::uint64_t i = 0; i < count && iloc->ok(); ++i) {
      const auto id = static_cast<std::uint32_t>(iloc->uint(version < 2 ? 2 : 4));
      int construction = 0;
      if (version >= 1) construction = static_cast<int>(iloc->uint(2) & 15u);
      iloc->skip(2);
      const std::uint64_t base = iloc->uint(base_size);
      const std::uint64_t extents = iloc->uint(2);
      // Later extents are read only to reach the next entry at the right place. The count test
      // keeps iloc from adding items that no earlier box named.
      for (std::uint64_t e = 0; e < extents && iloc->ok(); ++e) {
        iloc->uint(index_size);
        const std::uint64_t offset = iloc->uint(offset_size);
        const std::uint64_t length = iloc->uint(length_size);
        if (e == 0 && items.count(id) != 0) {
          Item& item = items[id];
          item.offset = base + offset;
          item.length = length;
          item.construction = construction;
          item.located = true;
        }
      }
    }
  }

  // Indices start at 1 and 0 means no property, so both ends are checked before the subtraction.
  // The first property of the type wins.
  const auto property = [&](const Item& item, std::string_view type) -> std::optional<Reader> {
    for (const std::uint32_t index : item.properties)
      if (index >= 1 && index <= properties.size() && properties[index - 1].type == type)
        return properties[index - 1].body;
    return std::nullopt;
  };
  // {0, 0} stands for an ispe that is missing or cut short; the max calls below let a size found
  // elsewhere take over.
  const auto ispe = [&](const Item& item) -> std::pair<long long, long long> {
    std::optional<Reader> box = property(item, "ispe");
    if (!box) return {0, 0};
    box->skip(4);
    const auto width = static_cast<long long>(box->uint(4));
    const auto height = static_cast<long long>(box->uint(4));
    return box->ok() ? std::pair{width, height} : std::pair{0LL, 0LL};
  };
  // Only HEVC's configuration is parsed. For another codec the picture is measured by its ispe
  // alone.
  const auto coded = [&](const Item& item) -> std::optional<CodedPicture> {
    if (std::optional<Reader> hvcc = property(item, "hvcC")) return parse_hvcc(*hvcc);
    return std::nullopt;
  };

  const auto found = items.find(primary);
  if (found == items.end()) return std::nullopt;
  const Item& image = found->second;
  HeifLayout layout;
  const auto [width, height] = ispe(image);
  // The file stores 32-bit unsigned sizes, so the cap of 2^30 keeps the declared ones within an
  // int.
  layout.declared_width = static_cast<int>(std::min<long long>(width, 1 << 30));
  layout.declared_height = static_cast<int>(std::min<long long>(height, 1 << 30));
  // The decoded size starts from the declared one and can only grow below, ending as the largest
  // that the ispe, the grid descriptor, the tiles or the coded picture call for.
  layout.decoded_width = width;
  layout.decoded_height = height;
  if (std::optional<Reader> pixi = property(image, "pixi")) {
    pixi->skip(4);
    const std::uint64_t channels = pixi->uint(1);
    for (std::uint64_t c = 0; c < channels && pixi->ok(); ++c)
      layout.bit_depth = std::max(layout.bit_depth, static_cast<int>(pixi->uint(1)));
  }
  // A coded picture may be at most a coding block larger than its ispe (the encoder pads it).
  constexpr long long kPadding = 64;
  // Declared 1000 wide, a coded picture of 1064 still passes and one of 1065 does not.
  const auto too_big = [&](const CodedPicture& picture, long long w, long long h) {
    return picture.width > w + kPadding || picture.height > h + kPadding;
  };
  // A grid has no coded picture of its own: its size comes from its descriptor and from the tiles
  // that dimg listed.
  if (image.type == "grid") {
    long long rows = 0;
    long long columns = 0;
    if (image.located && image.length >= 8 && image.length <= kMaxGridData) {
      Bytes data(static_cast<std::size_t>(image.length));
      bool read = false;
      if (image.construction == 1 && idat && image.offset + image.length <= idat->size()) {
        std::memcpy(data.data(), idat->data() + image.offset, data.size());
        read = true;
      } else if (image.construction == 0) {
        read = read_whole(file, image.offset, data);
      }
      if (read) {
        // The descriptor is version, flags, rows minus one, columns minus one, then the output
        // size in 16-bit fields, or 32-bit ones if bit 0 of the flags is set. Stored values of 5
        // and 7 mean 6 rows and 8 columns.
        Reader grid(data.data(), data.size());
        grid.skip(1);
        const std::uint64_t flags = grid.uint(1);
        rows = static_cast<long long>(grid.uint(1)) + 1;
        columns = static_cast<long long>(grid.uint(1)) + 1;
        const int field = (flags & 1u) != 0 ? 4 : 2;
        const auto output_width = static_cast<long long>(grid.uint(field));
        const auto output_height = static_cast<long long>(grid.uint(field));
        if (grid.ok()) {
          layout.decoded_width = std::max(layout.decoded_width, output_width);
          layout.decoded_height = std::max(layout.decoded_height, output_height);
          if (output_width != width || output_height != height)
            layout.mismatch = "its grid is " + std::to_string(output_width) + " x " + std::to_string(output_height) +
                              " pixels but it declares " + std::to_string(width) + " x " + std::to_string(height);
        }
      }
    }
    layout.tiles = static_cast<int>(std::min<std::size_t>(tiles.size(), 1u << 20));
    long long tile_width = 0;
    long long tile_height = 0;
    // The largest width and height found among the tiles stand for all of them, taking for each
    // tile the greater of its ispe and its coded size. References to unknown items are passed
    // over.
    for (const std::uint32_t id : tiles) {
      const auto tile = items.find(id);
      if (tile == items.end()) continue;
      auto [w, h] = ispe(tile->second);
      if (const std::optional<CodedPicture> picture = coded(tile->second)) {
        layout.bit_depth = std::max(layout.bit_depth, picture->bit_depth);
        w = std::max(w, picture->width);
        h = std::max(h, picture->height);
      }
      tile_width = std::max(tile_width, w);
      tile_height = std::max(tile_height, h);
    }
    if (rows > 0 && columns > 0 && tile_width > 0) {
      layout.decoded_width = std::max(layout.decoded_width, columns * tile_width);
      layout.decoded_height = std::max(layout.decoded_height, rows * tile_height);
      // The last column or row may stick out, as it is cropped, but a whole surplus tile is
      // reported. For 4032 declared and tiles of 512, 8 columns make 4096, below 4032 + 512 =
      // 4544; 9 make 4608 and count as a mismatch. One already found in the descriptor is kept.
      if (!layout.mismatch && (columns * tile_width >= width + tile_width || rows * tile_height >= height + tile_height))
        layout.mismatch = "its " + std::to_string(columns) + " x " + std::to_string(rows) + " tiles of " +
                          std::to_string(tile_width) + " x " + std::to_string(tile_height) + " pixels do not make the " +
                          std::to_string(width) + " x " + std::to_string(height) + " it declares";
    }
  } else if (const std::optional<CodedPicture> picture = coded(image)) {
    layout.bit_depth = std::max(layout.bit_depth, picture->bit_depth);
    layout.decoded_width = std::max(layout.decoded_width, picture->width);
    layout.decoded_height = std::max(layout.decoded_height, picture->height);
    // Without a usable ispe the width is 0 and there is nothing to compare with, so no mismatch is
    // set.
    if (width > 0 && too_big(*picture, width, height))
      layout.mismatch = "its coded picture is " + std::to_string(picture->width) + " x " +
                        std::to_string(picture->height) + " pixels but it declares " + std::to_string(width) + " x " +
                        std::to_string(height);
  }
  for (const std::uint32_t id : auxiliaries) {
    const auto aux = items.find(id);
    if (aux == items.end()) continue;
    // Auxiliary pictures can be other things than alpha, such as depth maps; only the type string
    // in auxC tells them apart.
    if (std::optional<Reader> auxc = property(aux->second, "auxC")) {
      auxc->skip(4);
      // The MPEG-B name, or HEVC's own (auxiliary picture type 1 is alpha).
      const std::string urn = auxc->cstring();
      if (urn.find("alpha") != std::string::npos || urn == "urn:mpeg:hevc:2015:auxid:1") layout.alpha = true;
    }
  }
  return layout;
}

// Only the extended WebP form has a VP8X chunk with flags and canvas size, and the first 30 bytes
// hold it whole: 12 of RIFF header, 8 of chunk header, 10 of data. A simple WebP, or a shorter
// file, gives an empty result.
std::optional<WebpLayout> read_webp_layout(std::FILE* file) {
  std::uint8_t head[30];
  if (std::fseek(file, 0, SEEK_SET) != 0 || std::fread(head, 1, sizeof head, file) != sizeof head) return std::nullopt;
  if (std::memcmp(head + 12, "VP8X", 4) != 0) return std::nullopt;
  // Three bytes, lowest first. The canvas is stored as size minus one: 9F 0F 00 reads as 3999,
  // which makes a canvas of 4000.
  const auto le24 = [&](int at) { return head[at] | (head[at + 1] << 8) | (head[at + 2] << 16); };
  WebpLayout layout;
  layout.animated = (head[20] & 0x02) != 0;
  layout.canvas_width = le24(24) + 1;
  layout.canvas_height = le24(27) + 1;
  return layout;
}

}  // namespace tabulon
