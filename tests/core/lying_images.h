// Image files whose containers understate what their coded data makes: an animated WebP with a
// huge canvas and one tiny frame, an HEIF whose coded picture is larger than the size it
// declares, and an HEIF grid whose tiles make a far larger picture than it declares. Small
// files, built from real encoder output with the boxes and chunks rewritten.
#pragma once

#include "core/image_fixtures.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace tabulon::fixtures::lying {

// Writes the low `bytes` bytes of the value, highest first: 258 in two bytes is 01 02. Higher bits
// are dropped, so the value must fit the field.
inline void put_be(Bytes& out, std::uint64_t value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}
// The RIFF side of the same job, lowest byte first: 258 in three bytes is 02 01 00.
inline void put_le(Bytes& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
inline void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

inline Bytes box(std::string_view type, const Bytes& body) {
  Bytes out;
  // A box's size counts its own eight bytes of size and type, so a body of 4 bytes gives 12.
  put_be(out, body.size() + 8, 4);
  out.insert(out.end(), type.begin(), type.end());
  append(out, body);
  return out;
}
inline Bytes full_box(std::string_view type, int version, std::uint32_t flags, const Bytes& body) {
  Bytes inner;
  // Version and flags share one 32-bit word, the version in the top byte: version 2 without flags
  // is 02 00 00 00.
  put_be(inner, (std::uint32_t(version) << 24) | flags, 4);
  append(inner, body);
  return box(type, inner);
}

// Where `type` starts (its size field) inside `bytes`.
inline std::size_t find_box(const Bytes& bytes, std::string_view type) {
  // Searches the raw bytes for the four letters instead of walking the box tree, so nested boxes
  // are found too; the first match counts. The type follows the size field, hence the step back of
  // 4.
  const auto found = std::search(bytes.begin(), bytes.end(), type.begin(), type.end());
  if (found == bytes.end() || found - bytes.begin() < 4) throw std::runtime_error("no box " + std::string(type));
  return static_cast<std::size_t>(found - bytes.begin()) - 4;
}
inline std::uint32_t be32(const Bytes& bytes, std::size_t at) {
  // Each byte is widened before its shift, so a top byte of 0x80 or more cannot run into a sign
  // bit. Four bytes must be present from `at` on.
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) | (std::uint32_t{bytes[at + 2]} << 8) |
         bytes[at + 3];
}

inline vips::VImage flat(int width, int height, int bands = 3) {
  std::vector<double> colour{90.0, 140.0, 200.0, 255.0};
  // The list is cut to the band count, up to 4: three bands keep 90, 140, 200, and a fourth adds
  // an opaque alpha of 255. The image built from it has one band per value.
  colour.resize(static_cast<std::size_t>(bands));
  return vips::VImage::black(width, height)
      .new_from_image(colour)
      .cast(VIPS_FORMAT_UCHAR)
      .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

inline Bytes heif_of(const vips::VImage& image) {
  return blob_bytes(
      image.heifsave_buffer(
      vips::VImage::option()->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC)->set("Q", 50)->set("strip", true)));
}

// An HEIF whose single coded picture is width x height but whose ispe says declared x declared.
inline Bytes heif_declaring(int width, int height, int declared) {
  Bytes file = heif_of(flat(width, height));
  // Skips size, type, and version with flags, 4 bytes each, to reach the width and height of ispe.
  const std::size_t at = find_box(file, "ispe") + 12;
  Bytes size;
  put_be(size, static_cast<std::uint32_t>(declared), 4);
  put_be(size, static_cast<std::uint32_t>(declared), 4);
  // Overwrites eight bytes in place. The file keeps its length, so the offsets stored elsewhere in
  // it still point at the coded picture.
  std::copy(size.begin(), size.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
  return file;
}

// An HEIF grid of columns x rows tiles of tile_width x tile_height (every tile the same coded
// data) whose ispe declares declared_width x declared_height; the grid's own output size is
// grid_width x grid_height, or the declared size when those are 0.
inline Bytes heif_grid(int columns, int rows, int tile_width, int tile_height, int declared_width,
                       int declared_height, int grid_width = 0, int grid_height = 0) {
  if (grid_width == 0) grid_width = declared_width;
  if (grid_height == 0) grid_height = declared_height;
  // One tile is encoded and shared by the whole grid, so the file stays small however many tiles
  // it claims.
  const Bytes tile_file = heif_of(flat(tile_width, tile_height));
  const std::size_t hvcc_at = find_box(tile_file, "hvcC");
  // The decoder configuration is copied with its header, since it goes into ipco as a box. From
  // mdat, below, only the payload after the 8-byte header is wanted.
  const Bytes hvcc(tile_file.begin() + static_cast<std::ptrdiff_t>(hvcc_at),
                   tile_file.begin() + static_cast<std::ptrdiff_t>(hvcc_at + be32(tile_file, hvcc_at)));
  const std::size_t mdat_at = find_box(tile_file, "mdat");
  const Bytes tile_data(tile_file.begin() + static_cast<std::ptrdiff_t>(mdat_at + 8),
                        tile_file.begin() + static_cast<std::ptrdiff_t>(mdat_at + be32(tile_file, mdat_at)));
  const int tiles = columns * rows;

  // Builds the whole meta box for a given position of the tile data. The offset always takes four
  // bytes, so the box has the same size whatever is passed; the two calls below rely on that.
  const auto meta_with = [&](std::uint32_t data_offset) {
    Bytes hdlr_body(4, 0);
    for (char c : std::string_view("pict")) hdlr_body.push_back(static_cast<std::uint8_t>(c));
    // Twelve reserved bytes and the terminator of an empty name.
    hdlr_body.resize(hdlr_body.size() + 13, 0);
    Bytes pitm_body;
    // Item 1 is the grid and the primary picture; the tiles are items 2 to tiles + 1. The boxes
    // below must agree on this numbering.
    put_be(pitm_body, 1, 2);
    Bytes iinf_body;
    put_be(iinf_body, static_cast<std::uint64_t>(tiles) + 1, 2);
    for (int id = 1; id <= tiles + 1; ++id) {
      Bytes infe_body;
      put_be(infe_body, static_cast<std::uint64_t>(id), 2);
      put_be(infe_body, 0, 2);
      const std::string_view type = id == 1 ? "grid" : "hvc1";
      infe_body.insert(infe_body.end(), type.begin(), type.end());
      infe_body.push_back(0);
      append(iinf_body, full_box("infe", 2, 0, infe_body));
    }
    // The reference runs from item 1 to the tiles, in the order in which the grid places them, row
    // by row.
    Bytes dimg_body;
    put_be(dimg_body, 1, 2);
    put_be(dimg_body, static_cast<std::uint64_t>(tiles), 2);
    for (int id = 2; id <= tiles + 1; ++id) put_be(dimg_body, static_cast<std::uint64_t>(id), 2);
    Bytes tile_ispe, grid_ispe;
    put_be(tile_ispe, static_cast<std::uint64_t>(tile_width), 4);
    put_be(tile_ispe, static_cast<std::uint64_t>(tile_height), 4);
    put_be(grid_ispe, static_cast<std::uint64_t>(declared_width), 4);
    put_be(grid_ispe, static_cast<std::uint64_t>(declared_height), 4);
    // The order matters, because ipma refers to these properties by position, counting from 1:
    // hvcC is 1, the tile's ispe 2, the grid's ispe 3.
    Bytes ipco_body = hvcc;
    append(ipco_body, full_box("ispe", 0, 0, tile_ispe));
    append(ipco_body, full_box("ispe", 0, 0, grid_ispe));
    Bytes ipma_body;
    put_be(ipma_body, static_cast<std::uint64_t>(tiles) + 1, 4);
    put_be(ipma_body, 1, 2);
    // The grid has one property, number 3, its declared size.
    ipma_body.push_back(1);
    ipma_body.push_back(3);
    for (int id = 2; id <= tiles + 1; ++id) {
      put_be(ipma_body, static_cast<std::uint64_t>(id), 2);
      ipma_body.push_back(2);
      // The top bit marks the property as essential: 0x81 is property 1, the decoder
      // configuration, without which a tile cannot be decoded.
      ipma_body.push_back(0x81);
      ipma_body.push_back(2);
    }
    Bytes iprp_body = box("ipco", ipco_body);
    append(iprp_body, full_box("ipma", 0, 0, ipma_body));
    // Sizes that do not fit 16 bits switch both output fields to 32, and the flag byte of the grid
    // data has to say so.
    const bool wide = grid_width > 0xFFFF || grid_height > 0xFFFF;
    // Rows and columns are stored less one in a byte each, so a grid can have from 1 to 256 of
    // either.
    Bytes grid_data{0, static_cast<std::uint8_t>(wide ? 1 : 0), static_cast<std::uint8_t>(rows - 1),
                    static_cast<std::uint8_t>(columns - 1)};
    put_be(grid_data, static_cast<std::uint64_t>(grid_width), wide ? 4 : 2);
    put_be(grid_data, static_cast<std::uint64_t>(grid_height), wide ? 4 : 2);
    // 0x44 gives offsets and lengths four bytes each; the zero byte leaves out the base offset and
    // the extent index. The entries below are written to match.
    Bytes iloc_body{0x44, 0x00};
    put_be(iloc_body, static_cast<std::uint64_t>(tiles) + 1, 2);
    for (int id = 1; id <= tiles + 1; ++id) {
      put_be(iloc_body, static_cast<std::uint64_t>(id), 2);
      put_be(iloc_body, id == 1 ? 1 : 0, 2);  // the grid's data is in idat
      put_be(iloc_body, 0, 2);
      put_be(iloc_body, 1, 2);
      // The grid's offset counts from the start of idat, a tile's from the start of the file. All
      // tiles name the same bytes.
      put_be(iloc_body, id == 1 ? 0 : data_offset, 4);
      put_be(iloc_body, id == 1 ? grid_data.size() : tile_data.size(), 4);
    }
    Bytes meta_body = full_box("hdlr", 0, 0, hdlr_body);
    append(meta_body, full_box("pitm", 0, 0, pitm_body));
    // Version 1 is needed here: version 0 has no field to say that an item's data lies in idat.
    append(meta_body, full_box("iloc", 1, 0, iloc_body));
    append(meta_body, full_box("iinf", 0, 0, iinf_body));
    append(meta_body, full_box("iref", 0, 0, box("dimg", dimg_body)));
    append(meta_body, box("iprp", iprp_body));
    append(meta_body, box("idat", grid_data));
    return full_box("meta", 0, 0, meta_body);
  };
  Bytes ftyp_body;
  // The second entry is the minor version, not a brand. Copying exactly four bytes keeps its
  // zeros, which would end a C string.
  for (const char* brand : {"heic", "\0\0\0\0", "mif1", "heic"}) ftyp_body.insert(ftyp_body.end(), brand, brand + 4);
  const Bytes ftyp = box("ftyp", ftyp_body);
  // The tile data lies after meta, but its offset is stored inside meta. A first build with offset
  // 0 gives the size; the second puts in the real position, past the 8-byte mdat header.
  const std::size_t meta_size = meta_with(0).size();
  Bytes file = ftyp;
  append(file, meta_with(static_cast<std::uint32_t>(ftyp.size() + meta_size + 8)));
  append(file, box("mdat", tile_data));
  return file;
}

// An animated WebP whose canvas is canvas_width x canvas_height and whose one frame is 16 x 16.
inline Bytes animated_webp(int canvas_width, int canvas_height) {
  const Bytes still =
      blob_bytes(flat(16, 16).webpsave_buffer(vips::VImage::option()->set("lossless", true)->set("strip", true)));
  // The still file's VP8L chunk, found among its chunks (an encoder may put VP8X before it).
  Bytes frame;
  // Chunks start after the 12 bytes of RIFF, size and WEBP. Each has an 8-byte header and is
  // padded to an even length, so a size of 5 moves on by 14.
  for (std::size_t at = 12; at + 8 <= still.size();) {
    const std::size_t size = still[at + 4] | (still[at + 5] << 8) | (still[at + 6] << 16) | (std::size_t{still[at + 7]} << 24);
    if (std::string_view(reinterpret_cast<const char*>(&still[at]), 4) == "VP8L") {
      // The chunk is taken with its header and padding, as a frame in ANMF holds a complete chunk.
      frame.assign(still.begin() + static_cast<std::ptrdiff_t>(at),
                   still.begin() + static_cast<std::ptrdiff_t>(std::min(still.size(), at + 8 + size + size % 2)));
      break;
    }
    at += 8 + size + size % 2;
  }
  if (frame.empty()) throw std::runtime_error("the encoder wrote no VP8L chunk");
  // The payload is 10 bytes; 0x02 is the animation flag, followed by three reserved bytes and the
  // canvas size added below.
  Bytes vp8x{'V', 'P', '8', 'X', 10, 0, 0, 0, 0x02, 0, 0, 0};
  // The canvas is stored less one in 24 bits, so a huge one costs no more bytes than a small one.
  put_le(vp8x, static_cast<std::uint64_t>(canvas_width - 1), 3);
  put_le(vp8x, static_cast<std::uint64_t>(canvas_height - 1), 3);
  Bytes anim{'A', 'N', 'I', 'M', 6, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Bytes anmf_body;
  put_le(anmf_body, 0, 3);
  put_le(anmf_body, 0, 3);
  // The frame is 16 x 16, also stored less one, at position 0, 0 and shown for 100 ms.
  put_le(anmf_body, 15, 3);
  put_le(anmf_body, 15, 3);
  put_le(anmf_body, 100, 3);
  anmf_body.push_back(0);
  append(anmf_body, frame);
  Bytes anmf{'A', 'N', 'M', 'F'};
  // The size is written before any padding is added, as RIFF does not count the pad byte in a
  // chunk's own size.
  put_le(anmf, anmf_body.size(), 4);
  append(anmf, anmf_body);
  if (anmf.size() % 2) anmf.push_back(0);
  Bytes body{'W', 'E', 'B', 'P'};
  append(body, vp8x);
  append(body, anim);
  append(body, anmf);
  Bytes file{'R', 'I', 'F', 'F'};
  // The RIFF size covers everything after itself, from WEBP on, but not the first eight bytes.
  put_le(file, body.size(), 4);
  append(file, body);
  return file;
}

}  // namespace tabulon::fixtures::lying
