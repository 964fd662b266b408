// The on-disk preview store: freedesktop thumbnail files, written whole and renamed into place.
#include "core/image/thumbnail_store.h"

#include "core/image/image_loader.h"
#include "core/image/resample.h"
#include "core/safe_open.h"

#include <glib.h>
#include <vips/vips8>
#include <zlib.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string_view>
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
// Marks our previews as kept upright, as the freedesktop convention has it; an older one of ours
// without it holds the photo as stored.
constexpr const char* kUprightKey = "Tabulon::Upright";
constexpr const char* kSoftware = "Tabulon";
// A temporary file of ours this old is left from a write that never finished.
constexpr std::time_t kStaleTemporarySeconds = 60;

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

// The photo's EXIF orientation, 1 (as stored is upright) when it has none or it cannot be read.
int photo_orientation(const std::string& path) {
  try {
    return read_photo_exif(path).orientation.value_or(1);
  } catch (const std::exception&) {
    return 1;
  }
}

// The image as EXIF orientation `orientation` says to show it (`inverse` false), or back to the
// pixels as stored from that (`inverse` true). Orientations 6 and 8 undo each other; the others
// undo themselves.
RgbImage oriented(const RgbImage& image, int orientation, bool inverse) {
  if (inverse && (orientation == 6 || orientation == 8)) orientation = 14 - orientation;
  // Output (x, y) takes input (a, b), where (a, b) is (y, x) when transposed, each axis then
  // mirrored as asked.
  static constexpr std::array<std::array<bool, 3>, 9> kSteps{{{false, false, false},
                                                              {false, false, false},
                                                              {false, true, false},
                                                              {false, true, true},
                                                              {false, false, true},
                                                              {true, false, false},
                                                              {true, false, true},
                                                              {true, true, true},
                                                              {true, true, false}}};
  if (orientation < 2 || orientation > 8) return image;
  const auto [transpose, mirror_x, mirror_y] = kSteps[static_cast<std::size_t>(orientation)];
  RgbImage out(transpose ? image.height : image.width, transpose ? image.width : image.height);
  for (int y = 0; y < out.height; ++y) {
    std::uint8_t* row = out.row(y);
    for (int x = 0; x < out.width; ++x) {
      int a = transpose ? y : x;
      int b = transpose ? x : y;
      if (mirror_x) a = image.width - 1 - a;
      if (mirror_y) b = image.height - 1 - b;
      std::memcpy(row + static_cast<std::size_t>(x) * 3, image.row(b) + static_cast<std::size_t>(a) * 3, 3);
    }
  }
  return out;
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

// What a PNG held in memory says before its pixels: its header and its tEXt chunks. Width 0 when
// it is no PNG.
struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int depth = 0;  // bits per sample
  std::vector<std::pair<std::string, std::string>> texts;
};

PngHeader png_header(const std::vector<std::uint8_t>& file) {
  PngHeader header;
  if (file.size() < kSignature.size() || !std::equal(kSignature.begin(), kSignature.end(), file.begin())) return header;
  std::size_t at = kSignature.size();
  while (at + 12 <= file.size()) {
    const std::uint32_t length = be32(&file[at]);
    if (length > file.size() - at - 12) break;
    const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
    if (type == "IDAT" || type == "IEND") break;
    if (type == "IHDR" && length >= 13) {
      header.width = be32(&file[at + 8]);
      header.height = be32(&file[at + 12]);
      header.depth = file[at + 16];
    }
    if (type == "tEXt") {
      const auto* data = reinterpret_cast<const char*>(&file[at + 8]);
      const std::string chunk(data, length);
      const std::size_t nul = chunk.find('\0');
      if (nul != std::string::npos) header.texts.emplace_back(chunk.substr(0, nul), chunk.substr(nul + 1));
    }
    at += 12 + length;
  }
  return header;
}

std::optional<std::string> text_of(const std::vector<std::pair<std::string, std::string>>& texts, const std::string& key) {
  for (const auto& [k, v] : texts)
    if (k == key) return v;
  return std::nullopt;
}

// Whether a preview of width x height is the photo of full_width x full_height reduced (or whole),
// to within the rounding of the programs that write previews.
bool shaped_like(int width, int height, int full_width, int full_height) {
  if (full_width <= 0 || full_height <= 0) return false;
  const double scale = static_cast<double>(std::max(width, height)) / std::max(full_width, full_height);
  const double tolerance = 2 + std::max(width, height) / 100.0;
  return std::abs(width - full_width * scale) <= tolerance && std::abs(height - full_height * scale) <= tolerance;
}

// The store's root, links followed (where the cache lives is the user's choice), and only when it
// is a folder of the user's own; created when asked, private as the convention wants.
FileDescriptor open_root(const fs::path& root, bool create) {
  if (create && ::mkdir(root.c_str(), 0700) != 0 && errno == ENOENT) {
    std::error_code ignored;
    fs::create_directories(root.parent_path(), ignored);
    ::mkdir(root.c_str(), 0700);
  }
  FileDescriptor folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat info {};
  if (folder.get() < 0 || ::fstat(folder.get(), &info) != 0 || info.st_uid != ::geteuid()) return {};
  if (create && (info.st_mode & 07777) != 0700) ::fchmod(folder.get(), 0700);
  return folder;
}

// One of the size folders, never through a link: a link planted there would send the writes, and
// the trim's removals, into some other folder.
FileDescriptor open_folder(int root, const char* name, bool create) {
  if (root < 0) return {};
  if (create) ::mkdirat(root, name, 0700);
  FileDescriptor folder(::openat(root, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (folder.get() < 0 || ::fstat(folder.get(), &info) != 0 || info.st_uid != ::geteuid()) return {};
  if (create && (info.st_mode & 07777) != 0700) ::fchmod(folder.get(), 0700);
  return folder;
}

// Calls `visit` with the name of every entry of the folder.
template <typename Visit>
void for_each_entry(int folder, Visit visit) {
  const int listing = ::dup(folder);
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return;
  }
  ::rewinddir(entries);
  while (const dirent* entry = ::readdir(entries)) visit(entry->d_name);
  ::closedir(entries);
}

// The whole of a regular file in `folder` (never through a link, never blocking on a FIFO), when
// it is no larger than the bound.
std::optional<std::vector<std::uint8_t>> read_file(int folder, const std::string& name) {
  const FileDescriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
      static_cast<std::uintmax_t>(info.st_size) > kMaxFile)
    return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(file.get(), bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    done += static_cast<std::size_t>(got);
  }
  return bytes;
}

bool write_all(int file, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(file, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// `<name>.<pid>.<n>.tmp`: what write_whole names its files, and what it may clean up.
bool is_temporary_name(std::string_view name) {
  static constexpr std::string_view kPng = ".png.";
  static constexpr std::string_view kTmp = ".tmp";
  if (name.size() < 32 + kPng.size() + 3 + kTmp.size()) return false;
  if (!std::all_of(name.begin(), name.begin() + 32, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
    return false;
  if (name.substr(32, kPng.size()) != kPng || name.substr(name.size() - kTmp.size()) != kTmp) return false;
  const std::string_view numbers = name.substr(32 + kPng.size(), name.size() - 32 - kPng.size() - kTmp.size());
  const std::size_t dot = numbers.find('.');
  const auto digits = [](std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return dot != std::string_view::npos && digits(numbers.substr(0, dot)) && digits(numbers.substr(dot + 1));
}

// Writes `bytes` to `name` in `folder` whole: under a fresh name of its own, created only where no
// entry is (so never through a link planted there), then renamed into place only while that name
// is still the file written. Readers see a whole file or none.
bool write_whole(int folder, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  thread_local std::mt19937 random(std::random_device{}());
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string temporary = name + "." + std::to_string(::getpid()) + "." + std::to_string(random()) + ".tmp";
    FileDescriptor file(
        ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    struct stat made {};
    bool whole = write_all(file.get(), bytes) && ::fchmod(file.get(), 0600) == 0 && ::fstat(file.get(), &made) == 0;
    whole = ::close(file.release()) == 0 && whole;
    struct stat named {};
    const bool still_ours = ::fstatat(folder, temporary.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                            named.st_dev == made.st_dev && named.st_ino == made.st_ino;
    if (whole && still_ours && ::renameat(folder, temporary.c_str(), folder, name.c_str()) == 0) return true;
    if (still_ours) ::unlinkat(folder, temporary.c_str(), 0);
    return false;
  }
  return false;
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

ThumbnailStore::ThumbnailStore(fs::path root, std::uintmax_t max_bytes) : root_(std::move(root)), max_bytes_(max_bytes) {
  remove_stale_temporaries();
}

fs::path ThumbnailStore::default_root() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/') return fs::path(cache) / "thumbnails";
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : "/tmp") / ".cache" / "thumbnails";
}

std::optional<StoredPreview> ThumbnailStore::find(const std::string& path, int side) {
  const std::optional<Identity> identity = identify(path);
  if (!identity) return std::nullopt;
  const FileDescriptor root = open_root(root_, false);
  // Read from the photo once a file is worth it.
  std::optional<int> orientation;
  std::optional<std::optional<std::pair<int, int>>> photo_size;
  for (const Bucket& bucket : kBuckets) {
    const FileDescriptor folder = open_folder(root.get(), bucket.folder, false);
    if (folder.get() < 0) continue;
    const std::optional<std::vector<std::uint8_t>> bytes = read_file(folder.get(), identity->name);
    if (!bytes) continue;
    const PngHeader header = png_header(*bytes);
    const auto& texts = header.texts;
    // Made from another file, or from this one before it changed: not ours to serve.
    if (text_of(texts, "Thumb::URI") != identity->uri || text_of(texts, "Thumb::MTime") != identity->mtime) continue;
    const std::optional<std::string> size = text_of(texts, "Thumb::Size");
    if (size && *size != std::to_string(identity->size)) continue;
    // Only what a preview of this folder can be: 8 bits deep, within the folder's size.
    if (header.width < 1 || header.height < 1 || header.width > static_cast<std::uint32_t>(bucket.size) ||
        header.height > static_cast<std::uint32_t>(bucket.size) || header.depth > 8)
      continue;
    // Previews are kept upright, except ours from before that: those hold the photo as stored,
    // which serves only a photo shown as stored.
    const bool upright = text_of(texts, "Software") != kSoftware || text_of(texts, kUprightKey);
    if (!orientation) orientation = photo_orientation(path);
    if (!upright && *orientation != 1) continue;
    if (!photo_size) photo_size = read_photo_size(path);
    if (!*photo_size) return std::nullopt;
    std::optional<RgbImage> image = decode_png(*bytes);
    if (!image) {
      // Damaged: dropped, so it is made again.
      ::unlinkat(folder.get(), identity->name.c_str(), 0);
      continue;
    }
    // The rest of the program works on the photo as stored, turned by the project alone.
    if (upright && *orientation != 1) *image = oriented(*image, *orientation, true);
    StoredPreview preview;
    std::tie(preview.full_width, preview.full_height) = **photo_size;
    if (!shaped_like(image->width, image->height, preview.full_width, preview.full_height)) continue;
    const int longer = std::max(image->width, image->height);
    const bool holds_whole = image->width >= preview.full_width && image->height >= preview.full_height;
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
  pending.orientation = photo_orientation(path);
  if (reduce) bring_to_size(pending);
  pending.texts = {{"Thumb::URI", identity->uri},
                   {"Thumb::MTime", identity->mtime},
                   {"Thumb::Size", std::to_string(identity->size)},
                   {"Thumb::Image::Width", std::to_string(full_width)},
                   {"Thumb::Image::Height", std::to_string(full_height)},
                   {"Software", kSoftware},
                   {kUprightKey, "1"}};
  if (colour_note) pending.texts.emplace_back("Tabulon::ColourNote", *colour_note);
  return pending;
}

void ThumbnailStore::bring_to_size(Pending& pending) {
  if (pending.width != 0 && pending.height != 0) {
    pending.image = std::make_shared<const RgbImage>(resize_bicubic(*pending.image, pending.width, pending.height));
    pending.width = pending.height = 0;
  }
  if (pending.orientation != 1) {
    pending.image = std::make_shared<const RgbImage>(oriented(*pending.image, pending.orientation, false));
    pending.orientation = 1;
  }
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
  const FileDescriptor root = open_root(root_, true);
  const FileDescriptor folder = open_folder(root.get(), pending.folder, true);
  if (folder.get() < 0 || !write_whole(folder.get(), pending.name, *png)) return;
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
    int folder;
    std::string name;
    timespec time;
    std::uintmax_t size;
  };
  std::vector<File> files;
  std::uintmax_t total = 0;
  const FileDescriptor root = open_root(root_, false);
  std::array<FileDescriptor, kBuckets.size()> folders;
  for (std::size_t i = 0; i < kBuckets.size(); ++i) {
    folders[i] = open_folder(root.get(), kBuckets[i].folder, false);
    const int folder = folders[i].get();
    if (folder < 0) continue;
    for_each_entry(folder, [&](const char* name) {
      struct stat info {};
      if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return;
      files.push_back({folder, name, info.st_mtim, static_cast<std::uintmax_t>(info.st_size)});
      total += static_cast<std::uintmax_t>(info.st_size);
    });
  }
  if (total <= max_bytes_) return;
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) {
    return a.time.tv_sec != b.time.tv_sec ? a.time.tv_sec < b.time.tv_sec : a.time.tv_nsec < b.time.tv_nsec;
  });
  for (const File& file : files) {
    if (total <= max_bytes_) break;
    // Another instance may have dropped it already.
    ::unlinkat(file.folder, file.name.c_str(), 0);
    total -= std::min(total, file.size);
  }
}

// A window killed in the middle of a write leaves its temporary file behind; one of ours that old
// belongs to no write under way.
void ThumbnailStore::remove_stale_temporaries() {
  const FileDescriptor root = open_root(root_, false);
  const std::time_t before = std::time(nullptr) - kStaleTemporarySeconds;
  for (const Bucket& bucket : kBuckets) {
    const FileDescriptor folder = open_folder(root.get(), bucket.folder, false);
    if (folder.get() < 0) continue;
    for_each_entry(folder.get(), [&](const char* name) {
      if (!is_temporary_name(name)) return;
      struct stat info {};
      if (::fstatat(folder.get(), name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
          info.st_uid == ::geteuid() && info.st_mtime < before)
        ::unlinkat(folder.get(), name, 0);
    });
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
