// The previews kept on disk: freedesktop names and keys, never stale, bounded, shared safely by two
// instances, damaged files dropped.
#include "core/image/thumbnail_store.h"

#include "core/image/image_loader.h"
#include "core/image/resample.h"
#include "core/image_fixtures.h"
#include "core/paths.h"
#include "core/render/grid_generator.h"
#include "core/tagged_exif.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace tabulon {
namespace {

using namespace fixtures;
namespace fs = std::filesystem;

class ThumbnailStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
    root_ = dir_ / "thumbnails";
  }
  void TearDown() override { set_preview_store(nullptr); }

  std::string photo(const std::string& name, std::uint8_t shade, int width = 1600, int height = 1200) {
    write_bytes(dir_ / name, jpeg_bytes(make_rgb(width, height, [shade](int x, int) {
                                return std::array<std::uint8_t, 3>{shade, static_cast<std::uint8_t>(x % 256), 90};
                              })));
    return path_to_utf8(dir_ / name);
  }
  static RgbImage flat(int width, int height, std::uint8_t shade) { return RgbImage(width, height, shade); }
  static std::shared_ptr<const RgbImage> shared(int width, int height, std::uint8_t shade) {
    return std::make_shared<const RgbImage>(width, height, shade);
  }
  // Four flat quarters, so every turn and mirror gives other pixels.
  static RgbImage quarters(int width, int height) {
    return make_rgb(width, height, [width, height](int x, int y) {
      return std::array<std::uint8_t, 3>{x < width / 2 ? std::uint8_t{20} : std::uint8_t{220},
                                         y < height / 2 ? std::uint8_t{40} : std::uint8_t{200}, 90};
    });
  }
  // A JPEG of `image` whose EXIF says to show it turned or mirrored by `orientation`.
  std::string oriented_photo(const std::string& name, const RgbImage& image, int orientation) {
    vips::VImage tagged = to_vips(image.pixels, image.width, image.height, 3)
                              .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    tagged.set("orientation", orientation);
    tagged.write_to_file(path_to_utf8(dir_ / name).c_str());
    return path_to_utf8(dir_ / name);
  }
  // The PNG's pixels as RGB.
  static RgbImage png_pixels(const fs::path& file) {
    const Bytes bytes = read_bytes(file);
    vips::VImage image = vips::VImage::pngload_buffer(vips_blob_new(nullptr, bytes.data(), bytes.size()));
    if (image.bands() == 4) image = image.extract_band(0, vips::VImage::option()->set("n", 3));
    RgbImage out(image.width(), image.height());
    std::size_t size = 0;
    void* memory = image.write_to_memory(&size);
    std::memcpy(out.pixels.data(), memory, std::min(size, out.pixels.size()));
    g_free(memory);
    return out;
  }
  // A preview as another program writes it: `png` with the keys of `path` (and `more`) after IHDR.
  void plant(const std::string& path, const char* folder, Bytes png,
             const std::vector<std::pair<std::string, std::string>>& more = {}) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    struct stat info {};
    ::stat(path.c_str(), &info);
    std::vector<std::pair<std::string, std::string>> texts{
        {"Thumb::URI", uri}, {"Thumb::MTime", std::to_string(static_cast<long long>(info.st_mtime))}};
    g_free(uri);
    texts.insert(texts.end(), more.begin(), more.end());
    Bytes chunks;
    for (const auto& [key, value] : texts) {
      Bytes data(key.begin(), key.end());
      data.push_back(0);
      data.insert(data.end(), value.begin(), value.end());
      const Bytes chunk = png_chunk("tEXt", data);
      chunks.insert(chunks.end(), chunk.begin(), chunk.end());
    }
    png.insert(png.begin() + 33, chunks.begin(), chunks.end());  // signature and IHDR are 33 bytes
    fs::create_directories(root_ / folder);
    write_bytes(file_for(path, folder), png);
  }

  // Where the freedesktop layout puts the preview of `path` in `folder`.
  fs::path file_for(const std::string& path, const char* folder) const {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    gchar* md5 = g_compute_checksum_for_string(G_CHECKSUM_MD5, uri, -1);
    const fs::path file = root_ / folder / (std::string(md5) + ".png");
    g_free(md5);
    g_free(uri);
    return file;
  }

  fs::path dir_;
  fs::path root_;
};

// Stored under the MD5 of the file URI in the folder it fills, with the keys file managers read,
// and served back only for what it can serve.
TEST_F(ThumbnailStoreTest, FreedesktopLayoutAndKeys) {
  ThumbnailStore store(root_);
  const std::string path = photo("a.jpg", 40, 1500, 1000);
  store.store(path, flat(750, 500, 40), 1500, 1000, std::nullopt);
  const fs::path file = file_for(path, "x-large");
  ASSERT_TRUE(fs::exists(file));
  const Bytes bytes = read_bytes(file);
  const std::string text(bytes.begin(), bytes.end());
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  EXPECT_NE(text.find(std::string("Thumb::URI") + '\0' + uri), std::string::npos);
  g_free(uri);
  EXPECT_NE(text.find("Thumb::MTime"), std::string::npos);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  const std::optional<StoredPreview> found = store.find(path, 480);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->image.width, 512);
  EXPECT_EQ(found->image.height, 341);
  EXPECT_EQ(found->full_width, 1500);
  EXPECT_EQ(found->image.pixels[0], 40);
  EXPECT_FALSE(store.find(path, 600)) << "a 512-pixel preview does not serve a 600-pixel cell";
  // A photo smaller than the folder is kept whole, and serves any cell.
  const std::string small = photo("small.jpg", 90, 300, 200);
  store.store(small, flat(300, 200, 90), 300, 200, std::nullopt);
  ASSERT_TRUE(fs::exists(file_for(small, "x-large")));
  EXPECT_TRUE(store.find(small, 2000));
}

// A photo changed since its preview was made is decoded afresh, whether its time or its size
// tells; a store of the new one replaces the old.
TEST_F(ThumbnailStoreTest, AChangedPhotoIsNotServedStale) {
  ThumbnailStore store(root_);
  const std::string path = photo("a.jpg", 40);
  store.store(path, flat(1024, 768, 40), 1600, 1200, std::nullopt);
  ASSERT_TRUE(store.find(path, 500));

  const fs::file_time_type before = fs::last_write_time(path);
  photo("a.jpg", 200);
  fs::last_write_time(path, before);  // same time, other content (and size)
  EXPECT_FALSE(store.find(path, 500));
  fs::last_write_time(path, before + std::chrono::seconds(5));
  EXPECT_FALSE(store.find(path, 500));
  store.store(path, flat(1024, 768, 200), 1600, 1200, std::nullopt);
  const std::optional<StoredPreview> found = store.find(path, 500);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->image.pixels[0], 200);
  EXPECT_FALSE(store.find(path_to_utf8(dir_ / "missing.jpg"), 100));
}

// Previews kept for later wait while a hold lives and are written when it goes (or when the store
// finishes), keyed by the photo as it was when decoded; without a hold, or past the memory bound,
// they are written at once.
TEST_F(ThumbnailStoreTest, LaterWritesWaitForHoldsAndKeepTheirKeys) {
  ThumbnailStore store(root_);
  const std::string unheld = photo("b.jpg", 90);
  store.store_later(unheld, shared(1024, 768, 90), 1600, 1200, std::nullopt);
  EXPECT_TRUE(fs::exists(file_for(unheld, "xx-large")));  // nothing waits: written at once
  const std::string path = photo("a.jpg", 40);
  const std::string reduced = photo("c.jpg", 70);
  {
    const ThumbnailStore::WriteHold hold(&store);
    store.store_later(path, shared(1024, 768, 40), 1600, 1200, std::nullopt);
    // Waits as decoded; brought to its folder's size when written.
    store.store_later(reduced, shared(1300, 975, 70), 2600, 1950, std::nullopt);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(file_for(path, "xx-large")));
    // Changed before the write: the preview is of the old photo and must not be served for it.
    const fs::file_time_type before = fs::last_write_time(path);
    photo("a.jpg", 200);
    fs::last_write_time(path, before + std::chrono::seconds(5));
  }
  store.finish_writes();
  EXPECT_TRUE(fs::exists(file_for(path, "xx-large")));
  EXPECT_FALSE(store.find(path, 900));
  const std::optional<StoredPreview> found = store.find(reduced, 900);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->image.width, 1024);
  EXPECT_EQ(found->image.height, 768);

  // xx-large previews of 1024 x 768: the bound holds `queued` of them, the next is written at once.
  const std::size_t each = std::size_t{1024} * 768 * 3;
  const std::size_t queued = ThumbnailStore::kMaxQueuedBytes / each;
  std::vector<std::string> paths;
  const ThumbnailStore::WriteHold hold(&store);
  for (std::size_t i = 0; i <= queued; ++i) {
    paths.push_back(photo("q" + std::to_string(i) + ".jpg", 9, 400, 300));
    store.store_later(paths.back(), shared(1024, 768, 9), 1600, 1200, std::nullopt);
  }
  EXPECT_FALSE(fs::exists(file_for(paths.front(), "xx-large")));
  EXPECT_TRUE(fs::exists(file_for(paths.back(), "xx-large")));
  store.finish_writes();  // holds or not
  for (const std::string& queued_path : paths) EXPECT_TRUE(store.find(queued_path, 900)) << queued_path;
}

// The folders stay under the bound, the oldest files going first.
TEST_F(ThumbnailStoreTest, SizeBoundDropsTheOldest) {
  const std::string first = photo("first.jpg", 1, 600, 400);
  ThumbnailStore probe(dir_ / "probe");
  probe.store(first, RgbImage(512, 341, 7), 600, 400, std::nullopt);
  const std::uintmax_t each = fs::file_size(dir_ / "probe" / "x-large" / file_for(first, "x-large").filename());
  ThumbnailStore store(root_, each * 5 + each / 2);
  std::vector<std::string> paths;
  for (int i = 0; i < 12; ++i) {
    paths.push_back(photo("p" + std::to_string(i) + ".jpg", static_cast<std::uint8_t>(i), 600, 400));
    store.store(paths.back(), RgbImage(512, 341, static_cast<std::uint8_t>(i)), 600, 400, std::nullopt);
    fs::last_write_time(file_for(paths.back(), "x-large"), fs::file_time_type::clock::now() + std::chrono::seconds(i));
  }
  store.trim();
  std::uintmax_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root_ / "x-large")) total += entry.file_size();
  EXPECT_LE(total, each * 5 + each / 2);
  EXPECT_TRUE(store.find(paths.back(), 500));
  EXPECT_FALSE(store.find(paths.front(), 500));
}

// Two instances writing and reading the same previews at once: every read is whole or none, and
// nothing half-written is left behind.
TEST_F(ThumbnailStoreTest, TwoInstancesShareTheFolders) {
  ThumbnailStore one(root_);
  ThumbnailStore two(root_);
  const std::string path = photo("shared.jpg", 77);
  std::atomic<bool> damaged{false};
  std::atomic<int> found{0};
  std::atomic<int> writing{2};
  const auto writer = [&](ThumbnailStore& store, std::uint8_t shade) {
    for (int i = 0; i < 40; ++i) store.store(path, RgbImage(1024, 768, shade), 1600, 1200, std::nullopt);
    --writing;
  };
  const auto reader = [&](ThumbnailStore& store) {
    while (writing > 0)
      if (const std::optional<StoredPreview> preview = store.find(path, 900)) {
        ++found;
        const std::uint8_t shade = preview->image.pixels.front();
        if ((shade != 10 && shade != 20) || preview->image.pixels.back() != shade) damaged = true;
      }
  };
  std::thread a(writer, std::ref(one), 10), b(writer, std::ref(two), 20), c(reader, std::ref(one)),
      d(reader, std::ref(two));
  a.join(), b.join(), c.join(), d.join();
  EXPECT_FALSE(damaged);
  EXPECT_GT(found.load(), 0);
  EXPECT_TRUE(one.find(path, 900));
  for (const auto& entry : fs::recursive_directory_iterator(root_))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

// A damaged preview is dropped and made again; the preview's loader then stores and reuses it.
TEST_F(ThumbnailStoreTest, DamagedEntriesAreDroppedAndRemade) {
  auto store = std::make_shared<ThumbnailStore>(root_);
  set_preview_store(store);
  const std::string path = photo("a.jpg", 60, 4000, 3000);
  const LoadedImage decoded = load_preview_source_stored(path, 600, 480);
  EXPECT_EQ(decoded.pixels().width, 1000);  // the 1/4 decode
  store->finish_writes();
  const fs::path file = file_for(path, "x-large");
  ASSERT_TRUE(fs::exists(file));
  const LoadedImage reused = load_preview_source_stored(path, 600, 480);
  EXPECT_EQ(reused.pixels().width, 512);
  EXPECT_EQ(reused.full_width, 4000);

  for (const std::size_t keep : {std::size_t{0}, std::size_t{60}, std::size_t{300}}) {
    Bytes bytes = read_bytes(file);
    bytes.resize(std::min(keep, bytes.size()));
    if (keep == 300) bytes.insert(bytes.end(), 200, 0x5A);  // whole header, garbage pixels
    write_bytes(file, bytes);
    EXPECT_FALSE(store->find(path, 480)) << keep;
    const LoadedImage again = load_preview_source_stored(path, 600, 480);
    EXPECT_EQ(again.pixels().width, 1000) << keep;
    store->finish_writes();
    EXPECT_TRUE(store->find(path, 480)) << keep;
  }
}

// A preview served from the store says in its caption what one decoded from the photo says: the
// capture time and the shooting details come from the photo's header, not from the pixels.
TEST_F(ThumbnailStoreTest, CaptionFactsComeWithAStoredPreview) {
  auto store = std::make_shared<ThumbnailStore>(root_);
  set_preview_store(store);
  write_bytes(dir_ / "tagged.jpg", jpeg_bytes(make_rgb(1600, 1200, [](int x, int) {
                                                return std::array<std::uint8_t, 3>{90, static_cast<std::uint8_t>(x % 256), 40};
                                              }),
                                              false, tagged_jpeg_exif_block()));
  const PathList paths{path_to_utf8(dir_ / "tagged.jpg")};

  const LoadedImage decoded = load_preview_source_stored(paths[0], 600, 480);
  store->finish_writes();
  ASSERT_TRUE(store->find(paths[0], 480));
  const LoadedImage served = load_preview_source_stored(paths[0], 600, 480);
  EXPECT_EQ(served.pixels().width, 512) << "served from the store";
  EXPECT_EQ(served.timestamp, decoded.timestamp);
  EXPECT_EQ(served.details, decoded.details);
  EXPECT_EQ(served.details.camera, "Canon EOS R5");

  // The preview's caption, as its text, from a cold cache: decoded, then served from the store.
  GridOptions options;
  options.preview_sources = true;
  options.include_datetime = true;
  options.caption.text_template = "{camera}\n{exposure} {aperture} ISO {iso}\n{lens}\n{taken}";
  const auto caption = [&] {
    std::string text;
    GridOptions traced = options;
    traced.text_sink = [&](PageText&& page) {
      for (const TextRun& run : page) text += run.text + "|";
    };
    LRUCache cache;
    generate_grid_image(paths, cache, traced);
    return text;
  };
  fs::remove_all(root_);
  const std::string cold = caption();
  store->finish_writes();
  ASSERT_TRUE(store->find(paths[0], grid_page_geometry(paths, options).img_cell_size));
  const std::string warm = caption();
  EXPECT_NE(cold.find("Canon EOS R5"), std::string::npos) << cold;
  EXPECT_NE(cold.find("ISO 400"), std::string::npos) << cold;
  EXPECT_EQ(warm, cold);
}

// Previews are kept upright, as file managers keep theirs, and handed back as the photo stores its
// pixels: the project turns photos by their orientation itself. Mirrors included.
TEST_F(ThumbnailStoreTest, PreviewsAreKeptUprightAndServedAsStored) {
  ThumbnailStore store(root_);
  const RgbImage stored = quarters(64, 48);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    const std::string path = oriented_photo("turned_" + std::to_string(orientation) + ".jpg", stored, orientation);
    store.store(path, stored, 64, 48, std::nullopt);
    vips::VImage shown = to_vips(stored.pixels, 64, 48, 3).copy();
    shown.set("orientation", orientation);
    shown = shown.autorot();
    const RgbImage kept = png_pixels(file_for(path, "large"));
    ASSERT_EQ(kept.width, shown.width());
    ASSERT_EQ(kept.height, shown.height());
    std::size_t size = 0;
    void* memory = shown.write_to_memory(&size);
    EXPECT_EQ(std::memcmp(kept.pixels.data(), memory, size), 0) << "the file holds the photo upright";
    g_free(memory);
    const std::optional<StoredPreview> found = store.find(path, 40);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->image.width, 64);
    EXPECT_TRUE(found->image.pixels == stored.pixels) << "served as stored";
    EXPECT_EQ(found->full_width, 64);
  }
}

// A file manager's upright preview of a turned photo is served as the photo is stored (not turned
// twice); one of ours from before previews were kept upright holds the photo as stored, so it
// serves an unturned photo and is stale for a turned one.
TEST_F(ThumbnailStoreTest, OtherProgramsPreviewsAreUprightOldOnesOfOursAsStored) {
  ThumbnailStore store(root_);
  const RgbImage stored = quarters(400, 300);
  const RgbImage upright = rotate_clockwise(quarters(256, 192), 90);  // orientation 6 shows it turned clockwise
  const std::string turned = oriented_photo("turned.jpg", stored, 6);
  plant(turned, "large", png_bytes(upright.pixels, upright.width, upright.height, 3));
  std::optional<StoredPreview> found = store.find(turned, 200);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->image.width, 256);
  EXPECT_TRUE(found->image.pixels == quarters(256, 192).pixels) << "served as stored";
  EXPECT_EQ(found->full_width, 400);

  const RgbImage old = quarters(256, 192);
  plant(turned, "large", png_bytes(old.pixels, 256, 192, 3), {{"Software", "Tabulon"}});
  EXPECT_FALSE(store.find(turned, 200)) << "an old preview of ours of a turned photo is stale";
  const std::string plain = oriented_photo("plain.jpg", stored, 1);
  plant(plain, "large", png_bytes(old.pixels, 256, 192, 3), {{"Software", "Tabulon"}});
  found = store.find(plain, 200);
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->image.pixels == old.pixels);
}

// Only a preview of the shape and depth the store writes is served: one larger than its folder,
// one not shaped like the photo, or one of 16 bits a sample is decoded afresh instead.
TEST_F(ThumbnailStoreTest, PlantedPreviewsOfAnotherShapeAreNotServed) {
  ThumbnailStore store(root_);
  const std::string path = photo("a.jpg", 40, 1600, 1200);
  struct Case {
    const char* name;
    const char* folder;
    int width;
    int height;
    bool deep;
    bool served;
  };
  for (const Case& c : std::initializer_list<Case>{{"as written", "large", 256, 192, false, true},
                                                  {"rounded otherwise", "large", 256, 193, false, true},
                                                  {"strip", "xx-large", 4096, 1, false, false},
                                                  {"larger than its folder", "large", 512, 384, false, false},
                                                  {"strip within its folder", "large", 256, 1, false, false},
                                                  {"16 bits", "large", 256, 192, true, false}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_);
    vips::VImage image = vips::VImage::black(c.width, c.height, vips::VImage::option()->set("bands", 4)) + 128;
    image = image.cast(c.deep ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR)
                .copy(vips::VImage::option()->set("interpretation",
                                                  c.deep ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB));
    plant(path, c.folder, blob_bytes(image.pngsave_buffer(vips::VImage::option()->set("bitdepth", c.deep ? 16 : 8))));
    EXPECT_EQ(store.find(path, 100).has_value(), c.served);
  }
}

// Links and folders planted at every name the store writes: the folders, the previews and the
// temporary files (by the names a write would pick). Nothing outside the thumbnail folders is
// written, changed or removed, and reads neither follow a link nor wait on a FIFO.
TEST_F(ThumbnailStoreTest, WritesNeverFollowPlantedLinks) {
  const std::string path = photo("a.jpg", 40, 1600, 1200);
  const fs::path outside = dir_ / "outside";
  const std::string victim_text = "precious";
  const auto reset_outside = [&] {
    fs::remove_all(outside);
    fs::create_directories(outside);
    write_bytes(outside / "victim", Bytes(victim_text.begin(), victim_text.end()));
    fs::permissions(outside / "victim", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    fs::last_write_time(outside / "victim", fs::file_time_type::clock::now() - std::chrono::hours(1));
  };
  const auto outside_untouched = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(outside)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"victim"});
    const Bytes bytes = read_bytes(outside / "victim");
    EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == victim_text) << "the file outside was written";
    EXPECT_EQ(fs::status(outside / "victim").permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  };
  const fs::path preview = file_for(path, "xx-large");
  const std::string name = preview.filename().string();
  const std::string pid = std::to_string(::getpid());
  struct Plant {
    const char* where;
    std::function<void()> make;
  };
  const std::vector<Plant> plants{
      {"a folder is a link", [&] { fs::create_directory_symlink(outside, root_ / "xx-large"); }},
      {"the preview is a link", [&] { fs::create_symlink(outside / "victim", preview); }},
      {"the temporary names are links",
       [&] {
         for (int n = 0; n < 64; ++n)
           fs::create_symlink(outside / "victim", preview.parent_path() / (name + "." + pid + "." + std::to_string(n) + ".tmp"));
       }},
      {"the preview is a folder", [&] { fs::create_directories(preview / "inner"); }},
  };
  for (const Plant& plant : plants) {
    SCOPED_TRACE(plant.where);
    fs::remove_all(root_);
    reset_outside();
    fs::create_directories(root_);
    if (std::string(plant.where) != "a folder is a link") fs::create_directories(root_ / "xx-large");
    plant.make();
    {
      ThumbnailStore store(root_, 0);  // a bound of nothing: every write trims
      for (int i = 0; i < 3; ++i) store.store(path, flat(1024, 768, 40), 1600, 1200, std::nullopt);
      store.trim();
      store.find(path, 900);
    }
    outside_untouched();
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      if (entry.path().extension() == ".tmp") {
        EXPECT_TRUE(fs::is_symlink(entry.symlink_status())) << "a temporary file left: " << entry.path();
      }
    }
  }

  // A FIFO named like a preview is passed over, not waited on.
  fs::remove_all(root_);
  fs::create_directories(root_ / "xx-large");
  ASSERT_EQ(::mkfifo(preview.c_str(), 0600), 0);
  ThumbnailStore store(root_);
  EXPECT_FALSE(store.find(path, 900));
}

// A window killed in the middle of a write leaves its temporary file behind: opening the store
// removes ours older than a minute, and nothing else.
TEST_F(ThumbnailStoreTest, OpeningTheStoreRemovesStaleTemporaries) {
  const fs::path folder = root_ / "x-large";
  fs::create_directories(folder);
  const std::string md5(32, 'a');
  const auto make = [&](const std::string& name, std::chrono::seconds age) {
    write_bytes(folder / name, Bytes(10, 1));
    fs::last_write_time(folder / name, fs::file_time_type::clock::now() - age);
    return folder / name;
  };
  using std::chrono::seconds;
  const fs::path stale = make(md5 + ".png.4242.7.tmp", seconds(120));
  const fs::path fresh = make(md5 + ".png.4242.8.tmp", seconds(5));
  const fs::path preview = make(md5 + ".png", seconds(3600));
  const fs::path other = make(md5 + ".png.part.tmp", seconds(3600));
  const fs::path kept_by_another = make("notes.4242.1.tmp", seconds(3600));
  const fs::path outside = make("../../victim", seconds(3600));
  fs::create_symlink(outside, folder / (md5 + ".png.4242.9.tmp"));
  ThumbnailStore store(root_);
  EXPECT_FALSE(fs::exists(stale));
  for (const fs::path& kept : {fresh, preview, other, kept_by_another, outside}) EXPECT_TRUE(fs::exists(kept)) << kept;
  EXPECT_TRUE(fs::is_symlink(folder / (md5 + ".png.4242.9.tmp")));
}

}  // namespace
}  // namespace tabulon
