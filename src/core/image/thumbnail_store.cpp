// The on-disk preview store: freedesktop thumbnail files, written whole and renamed into place.
#include "core/image/thumbnail_store.h"

#include "core/image/image_loader.h"
#include "core/image/resample.h"

#include <glib.h>
#include <vips/vips8>
#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

namespace tabulon {

namespace fs = std::filesystem;

namespace {

struct Bucket {
  const char* folder;
  int size;
};
// Smallest first.
constexpr std::array<Bucket, 3> kBuckets{{{"large", 256}, {"x-large", 512}, {"xx-large", 1024}}};
constexpr std::uintmax_t kMaxFile = std::uintmax_t{16} << 20;
constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct Identity {
  std::string uri;
  std::string name;   // MD5 of the URI, hex, with ".png"
  std::string mtime;  // whole seconds, as the files say it
  std::uintmax_t size = 0;
};

std::optional<Identity> identify(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) return std::nullopt;
  Identity identity;
  identity.uri = uri;
  g_free(uri);
  gchar* md5 = g_compute_checksum_for_string(G_CHECKSUM_MD5, identity.uri.c_str(), -1);
  identity.name = std::string(md5) + ".png";
  g_free(md5);
  identity.mtime = std::to_string(static_cast<long long>(info.st_mtime));
  identity.size = static_cast<std::uintmax_t>(info.st_size);
  return identity;
}

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t be32(const std::uint8_t* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

void put_chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_be32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

void put_text(std::vector<std::uint8_t>& out, const std::string& key, const std::string& value) {
  std::vector<std::uint8_t> data(key.begin(), key.end());
  data.push_back(0);
  data.insert(data.end(), value.begin(), value.end());
  put_chunk(out, "tEXt", data);
}

std::optional<std::vector<std::uint8_t>> encode_png(const RgbImage& image, const std::vector<std::pair<std::string, std::string>>& texts) {
  std::vector<std::uint8_t> out(kSignature.begin(), kSignature.end());
  std::vector<std::uint8_t> header;
  put_be32(header, static_cast<std::uint32_t>(image.width));
  put_be32(header, static_cast<std::uint32_t>(image.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
  put_chunk(out, "IHDR", header);
  for (const auto& [key, value] : texts) put_text(out, key, value);
  std::vector<std::uint8_t> raw;
  raw.reserve((image.stride() + 1) * static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), image.row(y), image.row(y) + image.stride());
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 3) != Z_OK) return std::nullopt;
  packed.resize(packed_size);
  put_chunk(out, "IDAT", packed);
  put_chunk(out, "IEND", {});
  return out;
}

// The tEXt chunks of a PNG held in memory; empty when it is no PNG.
std::vector<std::pair<std::string, std::string>> png_texts(const std::vector<std::uint8_t>& file) {
  std::vector<std::pair<std::string, std::string>> texts;
  if (file.size() < kSignature.size() || !std::equal(kSignature.begin(), kSignature.end(), file.begin())) return texts;
  std::size_t at = kSignature.size();
  while (at + 12 <= file.size()) {
    const std::uint32_t length = be32(&file[at]);
    if (length > file.size() - at - 12) break;
    const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
    if (type == "IDAT" || type == "IEND") break;
    if (type == "tEXt") {
      const auto* data = reinterpret_cast<const char*>(&file[at + 8]);
      const std::string chunk(data, length);
      const std::size_t nul = chunk.find('\0');
      if (nul != std::string::npos) texts.emplace_back(chunk.substr(0, nul), chunk.substr(nul + 1));
    }
    at += 12 + length;
  }
  return texts;
}

std::optional<std::string> text_of(const std::vector<std::pair<std::string, std::string>>& texts, const std::string& key) {
  for (const auto& [k, v] : texts)
    if (k == key) return v;
  return std::nullopt;
}

int int_of(const std::optional<std::string>& text) {
  if (!text || text->empty() || text->size() > 9) return 0;
  for (const char c : *text)
    if (c < '0' || c > '9') return 0;
  return std::stoi(*text);
}

std::optional<std::vector<std::uint8_t>> read_file(const fs::path& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error || size == 0 || size > kMaxFile) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return std::nullopt;
  return bytes;
}

// The pixels of a stored PNG as 8-bit RGB (alpha dropped: photos are opaque).
std::optional<RgbImage> decode_png(const std::vector<std::uint8_t>& file) {
  try {
    vips::VImage image = vips::VImage::pngload_buffer(
        vips_blob_new(nullptr, file.data(), file.size()), vips::VImage::option()->set("fail_on", VIPS_FAIL_ON_ERROR));
    if (image.width() < 1 || image.height() < 1 || image.width() > 4096 || image.height() > 4096) return std::nullopt;
    if (image.has_alpha()) image = image.extract_band(0, vips::VImage::option()->set("n", image.bands() - 1));
    if (image.bands() != 3 || image.format() != VIPS_FORMAT_UCHAR)
      image = image.colourspace(VIPS_INTERPRETATION_sRGB).cast(VIPS_FORMAT_UCHAR);
    if (image.bands() != 3) return std::nullopt;
    RgbImage out(image.width(), image.height());
    std::size_t size = 0;
    void* memory = image.write_to_memory(&size);
    if (memory == nullptr) return std::nullopt;
    if (size == out.pixels.size()) std::memcpy(out.pixels.data(), memory, size);
    g_free(memory);
    if (size != out.pixels.size()) return std::nullopt;
    return out;
  } catch (const vips::VError&) {
    vips_error_clear();
    return std::nullopt;
  }
}

std::mutex store_mutex;
std::shared_ptr<ThumbnailStore> shared_store;

}  // namespace

ThumbnailStore::ThumbnailStore(fs::path root, std::uintmax_t max_bytes) : root_(std::move(root)), max_bytes_(max_bytes) {}

fs::path ThumbnailStore::default_root() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/') return fs::path(cache) / "thumbnails";
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : "/tmp") / ".cache" / "thumbnails";
}

std::optional<StoredPreview> ThumbnailStore::find(const std::string& path, int side) {
  const std::optional<Identity> identity = identify(path);
  if (!identity) return std::nullopt;
  for (const Bucket& bucket : kBuckets) {
    const fs::path file = root_ / bucket.folder / identity->name;
    const std::optional<std::vector<std::uint8_t>> bytes = read_file(file);
    if (!bytes) continue;
    const auto texts = png_texts(*bytes);
    // Made from another file, or from this one before it changed: not ours to serve.
    if (text_of(texts, "Thumb::URI") != identity->uri || text_of(texts, "Thumb::MTime") != identity->mtime) continue;
    const std::optional<std::string> size = text_of(texts, "Thumb::Size");
    if (size && *size != std::to_string(identity->size)) continue;
    StoredPreview preview;
    preview.full_width = int_of(text_of(texts, "Thumb::Image::Width"));
    preview.full_height = int_of(text_of(texts, "Thumb::Image::Height"));
    const bool whole = preview.full_width > 0 && preview.full_height > 0;
    std::optional<RgbImage> image = decode_png(*bytes);
    if (!image) {
      // Damaged: dropped, so it is made again.
      std::error_code ignored;
      fs::remove(file, ignored);
      continue;
    }
    const int longer = std::max(image->width, image->height);
    const bool holds_whole = whole && image->width >= preview.full_width && image->height >= preview.full_height;
    if (longer < side && !holds_whole) continue;
    preview.image = std::move(*image);
    preview.colour_note = text_of(texts, "Tabulon::ColourNote");
    return preview;
  }
  return std::nullopt;
}

// The photo is identified here, as it is when decoded: a preview written later must not carry the
// key of a file that changed in between.
std::optional<ThumbnailStore::Pending> ThumbnailStore::prepare(const std::string& path,
                                                               std::shared_ptr<const RgbImage> shared,
                                                               int full_width, int full_height,
                                                               const std::optional<std::string>& colour_note,
                                                               bool reduce) {
  if (!shared || shared->empty() || full_width <= 0 || full_height <= 0) return std::nullopt;
  const RgbImage& image = *shared;
  const std::optional<Identity> identity = identify(path);
  if (!identity) return std::nullopt;
  const int longer = std::max(image.width, image.height);
  const bool whole = image.width >= full_width && image.height >= full_height;
  const Bucket* chosen = nullptr;
  if (whole && longer <= kBuckets.back().size) {
    // The whole photo: in the smallest folder it fits.
    for (const Bucket& bucket : kBuckets)
      if (longer <= bucket.size) {
        chosen = &bucket;
        break;
      }
  } else {
    // A reduction: in the largest folder it fills, brought down to that folder's size.
    for (const Bucket& bucket : kBuckets)
      if (bucket.size <= longer) chosen = &bucket;
  }
  if (chosen == nullptr) return std::nullopt;
  Pending pending;
  pending.name = identity->name;
  pending.folder = chosen->folder;
  pending.image = std::move(shared);
  if (longer > chosen->size) {
    const double scale = static_cast<double>(chosen->size) / longer;
    pending.width = std::max(1, static_cast<int>(std::lround(image.width * scale)));
    pending.height = std::max(1, static_cast<int>(std::lround(image.height * scale)));
  }
  if (reduce) bring_to_size(pending);
  pending.texts = {{"Thumb::URI", identity->uri},
                   {"Thumb::MTime", identity->mtime},
                   {"Thumb::Size", std::to_string(identity->size)},
                   {"Thumb::Image::Width", std::to_string(full_width)},
                   {"Thumb::Image::Height", std::to_string(full_height)},
                   {"Software", "Tabulon"}};
  if (colour_note) pending.texts.emplace_back("Tabulon::ColourNote", *colour_note);
  return pending;
}

void ThumbnailStore::bring_to_size(Pending& pending) {
  if (pending.width == 0 || pending.height == 0) return;
  pending.image = std::make_shared<const RgbImage>(resize_bicubic(*pending.image, pending.width, pending.height));
  pending.width = pending.height = 0;
}

void ThumbnailStore::store(const std::string& path, const RgbImage& image, int full_width, int full_height,
                           const std::optional<std::string>& colour_note) {
  if (std::optional<Pending> pending =
          prepare(path, std::make_shared<const RgbImage>(image), full_width, full_height, colour_note))
    write(*pending);
}

void ThumbnailStore::write(const Pending& pending) {
  const std::optional<std::vector<std::uint8_t>> png = encode_png(*pending.image, pending.texts);
  if (!png) return;

  std::error_code error;
  const fs::path folder = root_ / pending.folder;
  fs::create_directories(folder, error);
  if (error) return;
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::replace, error);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
  // Written under a name of its own and renamed into place: readers see a whole file or none.
  static std::atomic<unsigned> serial{0};
  const fs::path temporary =
      folder / (pending.name + "." + std::to_string(::getpid()) + "." + std::to_string(serial++) + ".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    out.close();
    if (!out) {
      fs::remove(temporary, error);
      return;
    }
  }
  fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, error);
  fs::rename(temporary, folder / pending.name, error);
  if (error) {
    fs::remove(temporary, error);
    return;
  }
  bool trim_now = false;
  {
    std::lock_guard lock(mutex_);
    trim_now = ++stores_since_trim_ >= 32;
    if (trim_now) stores_since_trim_ = 0;
  }
  if (trim_now) trim();
}

void ThumbnailStore::store_later(const std::string& path, std::shared_ptr<const RgbImage> image, int full_width,
                                 int full_height, const std::optional<std::string>& colour_note) {
  std::optional<Pending> pending = prepare(path, std::move(image), full_width, full_height, colour_note, false);
  if (!pending) return;
  {
    std::unique_lock lock(queue_mutex_);
    const std::size_t bytes = pending->image->pixels.size();
    if (holds_ > 0 && queued_bytes_ + bytes <= kMaxQueuedBytes) {
      queued_bytes_ += bytes;
      queue_.push_back(std::move(*pending));
      if (!writer_.joinable()) {
        finishing_ = false;
        writer_ = std::thread([this] { write_queued(); });
      }
      queue_changed_.notify_all();
      return;
    }
  }
  // Nobody is waiting (a prefetch), or the queue is full: written here, so previews wait in memory
  // only while a page is being made, and never past the bound.
  bring_to_size(*pending);
  write(*pending);
}

void ThumbnailStore::write_queued() {
  std::unique_lock lock(queue_mutex_);
  for (;;) {
    queue_changed_.wait(lock, [this] { return finishing_ || (!queue_.empty() && holds_ == 0); });
    if (queue_.empty()) return;  // finishing, and nothing left
    Pending pending = std::move(queue_.front());
    queue_.pop_front();
    const std::size_t bytes = pending.image->pixels.size();
    lock.unlock();
    bring_to_size(pending);
    write(pending);
    lock.lock();
    queued_bytes_ -= bytes;
  }
}

ThumbnailStore::WriteHold::WriteHold(ThumbnailStore* store) : store_(store) {
  if (store_ == nullptr) return;
  std::lock_guard lock(store_->queue_mutex_);
  ++store_->holds_;
}

ThumbnailStore::WriteHold::~WriteHold() {
  if (store_ == nullptr) return;
  std::lock_guard lock(store_->queue_mutex_);
  --store_->holds_;
  store_->queue_changed_.notify_all();
}

void ThumbnailStore::finish_writes() {
  {
    std::lock_guard lock(queue_mutex_);
    if (!writer_.joinable()) return;
    finishing_ = true;
    queue_changed_.notify_all();
  }
  writer_.join();
}

ThumbnailStore::~ThumbnailStore() { finish_writes(); }

void ThumbnailStore::trim() {
  struct File {
    fs::path path;
    fs::file_time_type time;
    std::uintmax_t size;
  };
  std::vector<File> files;
  std::uintmax_t total = 0;
  std::error_code error;
  for (const Bucket& bucket : kBuckets) {
    fs::directory_iterator it(root_ / bucket.folder, error);
    if (error) continue;
    for (const fs::directory_entry& entry : it) {
      std::error_code ignored;
      if (!entry.is_regular_file(ignored)) continue;
      const std::uintmax_t size = entry.file_size(ignored);
      if (ignored) continue;
      const fs::file_time_type time = entry.last_write_time(ignored);
      if (ignored) continue;
      files.push_back({entry.path(), time, size});
      total += size;
    }
  }
  if (total <= max_bytes_) return;
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.time < b.time; });
  for (const File& file : files) {
    if (total <= max_bytes_) break;
    std::error_code ignored;
    // Another instance may have dropped it already.
    fs::remove(file.path, ignored);
    total -= std::min(total, file.size);
  }
}

LoadedImage load_preview_source_stored(const std::string& path, int source_side, int cell_size,
                                       const std::function<bool()>& stopped,
                                       const std::function<void(JpegDraft&&)>& first_scan) {
  const std::shared_ptr<ThumbnailStore> store = preview_store();
  if (store) {
    if (std::optional<StoredPreview> stored = store->find(path, std::min(source_side, cell_size))) {
      // The caption's facts (and the photo's size, when the file does not say it) from the photo.
      if (std::optional<ExifDraft> header = load_exif_draft(path)) {
        LoadedImage loaded;
        loaded.thumbnail = std::move(stored->image);
        loaded.timestamp = std::move(header->timestamp);
        loaded.details = std::move(header->details);
        loaded.colour_note = std::move(stored->colour_note);
        loaded.full_width = stored->full_width > 0 ? stored->full_width : header->full_width;
        loaded.full_height = stored->full_height > 0 ? stored->full_height : header->full_height;
        return loaded;
      }
    }
  }
  LoadedImage loaded = load_preview_source(path, source_side, stopped, first_scan);
  if (store) {
    // The store and the preview's cache share the pixels.
    loaded.source = std::make_shared<const RgbImage>(std::move(loaded.thumbnail));
    loaded.thumbnail = {};
    store->store_later(path, loaded.source, loaded.full_width, loaded.full_height, loaded.colour_note);
  }
  return loaded;
}

void set_preview_store(std::shared_ptr<ThumbnailStore> store) {
  std::lock_guard lock(store_mutex);
  shared_store = std::move(store);
}

std::shared_ptr<ThumbnailStore> preview_store() {
  std::lock_guard lock(store_mutex);
  return shared_store;
}

}  // namespace tabulon
