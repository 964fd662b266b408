#include "core/image/jpeg_draft.h"

#include "core/image/decode_budget.h"
#include "core/safe_open.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <jpeglib.h>

namespace tabulon {
namespace {

// A draft never holds more than this: a progressive file keeps every block's coefficients while
// it is read (72 MB for 24 megapixels), and a hostile one could ask for gigabytes.
constexpr long kDraftMemory = 160L << 20;
constexpr double kMaxPixels = 300e6;

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  bool warned = false;
};

void on_error(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}
void on_message(j_common_ptr, int) {}  // warnings of damage: a draft is drawn regardless
void on_warning(j_common_ptr cinfo, int level) {
  if (level < 0) reinterpret_cast<ErrorManager*>(cinfo->err)->warned = true;
}

using Stream = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The file as a stream for libjpeg; none when it cannot be opened as one. Throws as
// open_regular_file does.
Stream open_stream(const std::string& path) {
  FileDescriptor descriptor = open_regular_file(path);
  Stream file(fdopen(descriptor.get(), "rb"), &std::fclose);
  if (file) descriptor.release();
  return file;
}

struct Reader {
  jpeg_decompress_struct cinfo{};
  ErrorManager error{};
  std::FILE* file = nullptr;
  int source_side = 0;
  JpegDraft draft;
  std::vector<std::uint8_t> row;
  bool wanted = true;
  std::optional<DecodeMemory> memory;  // a progressive file's share of the decode budget
};

// Everything libjpeg may jump out of lives in `r`, so nothing here is left half-made by a jump.
bool read(Reader* r) {
  jpeg_decompress_struct& cinfo = r->cinfo;
  cinfo.err = jpeg_std_error(&r->error.base);
  r->error.base.error_exit = on_error;
  r->error.base.emit_message = on_message;
  if (setjmp(r->error.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = kDraftMemory;
  jpeg_stdio_src(&cinfo, r->file);
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  const bool progressive = jpeg_has_multiple_scans(&cinfo);
  const int width = static_cast<int>(cinfo.image_width);
  const int height = static_cast<int>(cinfo.image_height);
  const bool colour = cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB ||
                      cinfo.jpeg_color_space == JCS_GRAYSCALE;
  const int longer = std::max(width, height);
  if (r->source_side > 0 && !progressive && (longer + 7) / 8 >= r->source_side) r->wanted = false;
  // A progressive file's coefficients are all kept while it is read, whatever the reduction.
  double coefficients = 0;
  for (int c = 0; c < cinfo.num_components; ++c)
    coefficients += double(cinfo.comp_info[c].width_in_blocks) * cinfo.comp_info[c].height_in_blocks * 128;
  if (progressive && coefficients > kDraftMemory) r->wanted = false;
  if (!r->wanted || !colour || width < 1 || height < 1 || double(width) * height > kMaxPixels) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  if (progressive) {
    // The coefficients count against the decodes' budget like any decode's: drafts of a page's
    // progressive photos side by side would otherwise add their buffers to the decodes'. A draft
    // that would have to wait for room is not drawn: it would come no sooner than the photo.
    try {
      r->memory.emplace(static_cast<std::size_t>(coefficients) + (std::size_t{4} << 20), [] { return true; });
    } catch (const std::exception&) {
      jpeg_destroy_decompress(&cinfo);
      return false;
    }
  }
  cinfo.out_color_space = JCS_RGB;
  cinfo.scale_num = 1;
  cinfo.scale_denom = 8;
  cinfo.dct_method = JDCT_IFAST;
  cinfo.do_fancy_upsampling = FALSE;
  // Smoothing, which guesses what the later scans of a progressive file will add, cost a third of
  // the draft; without it the draft differs by about 1 % on average, and it is soon replaced.
  cinfo.do_block_smoothing = FALSE;
  cinfo.buffered_image = progressive ? TRUE : FALSE;
  jpeg_start_decompress(&cinfo);
  if (progressive) jpeg_start_output(&cinfo, 1);  // reads no further than the first scan
  r->draft.progressive = progressive;
  r->draft.full_width = width;
  r->draft.full_height = height;
  r->draft.image = RgbImage(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {r->draft.image.row(static_cast<int>(cinfo.output_scanline))};
    jpeg_read_scanlines(&cinfo, rows, 1);
  }
  if (progressive) jpeg_finish_output(&cinfo);
  // The rest of the file is never read: stopped here, not finished.
  jpeg_abort_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// A draft bigger than this is not made: its pass would cost what a small photo's decode costs.
constexpr double kMaxDraftPixels = 4e6;

struct Progressive {
  jpeg_decompress_struct cinfo{};
  ErrorManager error{};
  std::FILE* file = nullptr;
  int scale = 1;
  const std::function<void(JpegDraft&&)>* first_scan = nullptr;
  const std::function<bool()>* stopped = nullptr;
  bool was_stopped = false;
  bool created = false;
  std::vector<std::uint8_t> row;
  ProgressivePixels out;

  Progressive() = default;
  Progressive(const Progressive&) = delete;
  Progressive& operator=(const Progressive&) = delete;
  // However the decode ended: finished, failed, stopped, or out of memory.
  ~Progressive() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

bool asked_to_stop(const Progressive* p) { return p->stopped != nullptr && *p->stopped && (*p->stopped)(); }

// Hands the first scan, drawn as the output pass now set up, to whoever wants it.
void hand_out_first_scan(Progressive* p) {
  jpeg_decompress_struct& cinfo = p->cinfo;
  JpegDraft draft;
  draft.progressive = true;
  draft.full_width = static_cast<int>(cinfo.image_width);
  draft.full_height = static_cast<int>(cinfo.image_height);
  draft.image = RgbImage(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
  const int bands = cinfo.output_components;
  p->row.resize(static_cast<std::size_t>(cinfo.output_width) * static_cast<std::size_t>(bands));
  while (cinfo.output_scanline < cinfo.output_height) {
    std::uint8_t* out = draft.image.row(static_cast<int>(cinfo.output_scanline));
    JSAMPROW rows[1] = {bands == 3 ? out : p->row.data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
    if (bands == 1)
      for (JDIMENSION x = 0; x < cinfo.output_width; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = p->row[x];
  }
  try {
    (*p->first_scan)(std::move(draft));
  } catch (...) {
    // Only a draft: the decode goes on.
  }
}

// As read() above, everything libjpeg may jump out of lives in `p`, which also ends the decoder.
bool decode(Progressive* p) {
  jpeg_decompress_struct& cinfo = p->cinfo;
  cinfo.err = jpeg_std_error(&p->error.base);
  p->error.base.error_exit = on_error;
  p->error.base.emit_message = on_warning;
  if (setjmp(p->error.jump)) return false;
  jpeg_create_decompress(&cinfo);
  p->created = true;
  jpeg_stdio_src(&cinfo, p->file);
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || !jpeg_has_multiple_scans(&cinfo) ||
      !(cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB ||
        cinfo.jpeg_color_space == JCS_GRAYSCALE))
    return false;
  // As libvips' loader sets it up, so the pixels are the ones it would give.
  cinfo.out_color_space = cinfo.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned>(p->scale);
  cinfo.buffered_image = TRUE;
  jpeg_start_decompress(&cinfo);
  const JDIMENSION width = cinfo.output_width;
  const JDIMENSION height = cinfo.output_height;
  const int bands = cinfo.output_components;

  if (p->first_scan != nullptr && *p->first_scan && double(width) * height <= kMaxDraftPixels) {
    // Smoothing guesses what the later scans add; a draft does without (see read()).
    const boolean smoothing = cinfo.do_block_smoothing;
    cinfo.do_block_smoothing = FALSE;
    jpeg_start_output(&cinfo, 1);  // reads no further than the first scan
    hand_out_first_scan(p);
    jpeg_finish_output(&cinfo);
    cinfo.do_block_smoothing = smoothing;
  }
  for (unsigned steps = 0; !jpeg_input_complete(&cinfo); ++steps) {
    if (steps % 16 == 0 && asked_to_stop(p)) {
      p->was_stopped = true;
      return false;
    }
    if (jpeg_consume_input(&cinfo) == JPEG_SUSPENDED) break;  // not with a file source
  }
  jpeg_start_output(&cinfo, cinfo.input_scan_number);
  // libjpeg rounds a reduced size up, libvips down (the last part-block column and row go).
  const int kept_width = std::max(1, static_cast<int>(cinfo.image_width) / p->scale);
  const int kept_height = std::max(1, static_cast<int>(cinfo.image_height) / p->scale);
  const std::size_t kept_row = static_cast<std::size_t>(kept_width) * static_cast<std::size_t>(bands);
  p->row.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(bands));
  p->out.pixels.resize(kept_row * static_cast<std::size_t>(kept_height));
  while (cinfo.output_scanline < height) {
    if (cinfo.output_scanline % 64 == 0 && asked_to_stop(p)) {
      p->was_stopped = true;
      return false;
    }
    const JDIMENSION y = cinfo.output_scanline;
    JSAMPROW rows[1] = {p->row.data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
    if (y < static_cast<JDIMENSION>(kept_height))
      std::memcpy(p->out.pixels.data() + kept_row * y, p->row.data(), kept_row);
  }
  jpeg_finish_output(&cinfo);
  jpeg_finish_decompress(&cinfo);
  p->out.width = kept_width;
  p->out.height = kept_height;
  p->out.bands = bands;
  return !p->error.warned;
}

}  // namespace

std::optional<ProgressivePixels> decode_progressive_jpeg(const std::string& path, int scale,
                                                         const std::function<void(JpegDraft&&)>& first_scan,
                                                         const std::function<bool()>& stopped) {
  if (scale != 1 && scale != 2 && scale != 4 && scale != 8) return std::nullopt;
  std::unique_ptr<Progressive> p;
  try {
    const Stream file = open_stream(path);
    if (!file) return std::nullopt;
    // libjpeg asks for 4 KB at a time: read ahead in larger pieces.
    std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 16);
    p = std::make_unique<Progressive>();
    p->file = file.get();
    p->scale = scale;
    p->first_scan = &first_scan;
    p->stopped = &stopped;
    if (decode(p.get())) return std::move(p->out);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (p->was_stopped) throw DecodeStopped();
  return std::nullopt;
}

std::optional<JpegDraft> load_jpeg_draft(const std::string& path, int source_side) {
  try {
    const Stream file = open_stream(path);
    if (!file) return std::nullopt;
    unsigned char magic[3] = {};
    if (std::fread(magic, 1, 3, file.get()) != 3 || magic[0] != 0xFF || magic[1] != 0xD8 || magic[2] != 0xFF)
      return std::nullopt;
    std::rewind(file.get());
    auto reader = std::make_unique<Reader>();
    reader->file = file.get();
    reader->source_side = source_side;
    if (!read(reader.get()) || reader->draft.image.empty()) return std::nullopt;
    return std::move(reader->draft);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace tabulon
