// Photos in their true colours: tagged photos of every format come out as the colours they
// describe, untagged ones exactly as decoded, unusable profiles are named and ignored. The
// profiles are built here from their primaries with lcms2, or are those libvips ships.
#include "core/image/image_loader.h"
#include "core/image/srgb_profile.h"
#include "core/render/grid_generator.h"

#include "core/heif_fixtures.h"
#include "core/image_fixtures.h"
#include "core/untagged_page.h"

#include <lcms2.h>
#include <libheif/heif.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>

namespace tabulon {
namespace {

using namespace fixtures;
using Colour = std::array<std::uint8_t, 3>;

constexpr Colour kRed{255, 0, 0};
// The longer side equals the size that load() asks for.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Takes over the profile and closes it, so a caller must not use the handle afterwards. The first
// save has no buffer and only reports the size; the second fills a buffer of that size.
Bytes saved(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  Bytes bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

// White point and primaries as CIE xyY, the form lcms2 takes when it builds an RGB profile.
struct Chromaticities {
  cmsCIExyY white;
  cmsCIExyYTRIPLE primaries;
};

// A matrix profile: a pure power curve, or sRGB's curve when gamma is 0.
Bytes rgb_profile(const Chromaticities& c, double gamma) {
  // Parameters of lcms2's curve type 4, in its order g, a, b, c, d: (a·x + b)^g from d upwards and
  // c·x below it. At x = 1 this gives (1/1.055 + 0.055/1.055)^2.4 = 1, so white stays white.
  const double srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  cmsToneCurve* curve = gamma > 0 ? cmsBuildGamma(nullptr, gamma) : cmsBuildParametricToneCurve(nullptr, 4, srgb);
  // The three channels share one curve object, so it is freed once, and only after the profile has
  // been saved.
  cmsToneCurve* curves[3] = {curve, curve, curve};
  Bytes bytes = saved(cmsCreateRGBProfile(&c.white, &c.primaries, curves));
  cmsFreeToneCurve(curve);
  return bytes;
}

const cmsCIExyY kD65{0.3127, 0.3290, 1.0};
const cmsCIExyY kD50{0.3457, 0.3585, 1.0};

// The exponent 563/256 is 2.19921875, not a round 2.2.
Bytes adobe_rgb_like() { return rgb_profile({kD65, {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}}, 563.0 / 256); }
Bytes prophoto_like() {
  return rgb_profile({kD50, {{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}}}, 1.8);
}
// Gamma 0 picks sRGB's curve, so this profile differs from sRGB in its primaries and not in its
// tone.
Bytes display_p3() { return rgb_profile({kD65, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}}, 0); }
// Returns empty bytes when libvips can't load the profile. convert() reads empty as sRGB and
// encode() as no profile at all, so a caller that depends on the profile has to check, as the CMYK
// test does.
Bytes libvips_profile(const char* name) {
  VipsBlob* blob = nullptr;
  if (vips_profile_load(name, &blob, nullptr) != 0 || blob == nullptr) return {};
  return blob_bytes(blob);
}

// An sRGB colour as the profile's numbers (relative colorimetric), or the profile's numbers as sRGB.
Bytes convert(const Bytes& in, const Bytes& from, cmsUInt32Number from_type, const Bytes& to, cmsUInt32Number to_type) {
  // Converts a single pixel of 8-bit samples. An empty profile on either side stands for lcms2's
  // built-in sRGB, so the same function works in both directions.
  cmsHPROFILE source = from.empty() ? cmsCreate_sRGBProfile() : cmsOpenProfileFromMem(from.data(), from.size());
  cmsHPROFILE target = to.empty() ? cmsCreate_sRGBProfile() : cmsOpenProfileFromMem(to.data(), to.size());
  cmsHTRANSFORM transform = cmsCreateTransform(source, from_type, target, to_type, INTENT_RELATIVE_COLORIMETRIC,
                                               cmsFLAGS_BLACKPOINTCOMPENSATION);
  // The output length comes from the target type: 3 bytes for RGB, 4 for CMYK, 1 for grey. A type
  // with 16-bit samples would need twice the room, so 16-bit colours are converted separately in
  // their test.
  Bytes out(T_CHANNELS(to_type));
  cmsDoTransform(transform, in.data(), out.data(), 1);
  cmsDeleteTransform(transform);
  cmsCloseProfile(source);
  cmsCloseProfile(target);
  return out;
}

// A flat image with one band per value. Four values are labelled as CMYK inks and any other count
// as sRGB, so the grey and 16-bit images are built by hand in their own test. A flat colour also
// keeps lossy coding close to the input, since there are no edges to blur.
vips::VImage solid(const Bytes& values) {
  const std::vector<double> bands(values.begin(), values.end());
  return vips::VImage::black(kWidth, kHeight)
      .new_from_image(bands)
      .cast(VIPS_FORMAT_UCHAR)
      .copy(vips::VImage::option()->set(
          "interpretation", values.size() == 4 ? VIPS_INTERPRETATION_CMYK : VIPS_INTERPRETATION_sRGB));
}

enum class Kind { jpeg, png, heif, webp };
const char* name_of(Kind kind) {
  // Indexed by the enum's value, so the names must stay in the order of Kind, and a new kind needs
  // a name here.
  static const char* names[] = {"jpeg", "png", "heif", "webp"};
  return names[static_cast<int>(kind)];
}

// The image in the format, carrying `profile` when it is not empty.
Bytes encode(vips::VImage image, Kind kind, const Bytes& profile) {
  if (!profile.empty()) vips_image_set_blob_copy(image.get_image(), VIPS_META_ICC_NAME, profile.data(), profile.size());
  switch (kind) {
    case Kind::jpeg:
      // JPEG and HEIF are lossy, which is why the tests allow a distance between colours instead
      // of asking for equal values.
      return blob_bytes(image.jpegsave_buffer(vips::VImage::option()->set("Q", 95)));
    case Kind::png:
      return blob_bytes(image.pngsave_buffer());
    case Kind::heif:
      return blob_bytes(image.heifsave_buffer(
          vips::VImage::option()->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC)->set("Q", 95)));
    // WebP is lossy by default; the lossless option makes it store the exact values.
    case Kind::webp:
      return blob_bytes(image.webpsave_buffer(vips::VImage::option()->set("lossless", true)));
  }
  return {};
}

// A HEIC whose colours are given by an nclx box instead of a profile, written with libheif.
Bytes heic_with_nclx(const Colour& colour, int primaries, int transfer) {
  // Builds the file in libheif's order: encoder, image with its pixels, colour description,
  // encoding, and then the bytes. The numeric codes are cast straight to libheif's enums, so a
  // test can describe colours in a way the loader does not draw.
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
  heif_encoder_set_lossy_quality(encoder, 95);
  heif_image* image = nullptr;
  heif_image_create(kWidth, kHeight, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
  heif_image_add_plane(image, heif_channel_interleaved, kWidth, kHeight, 8);
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  // Rows are addressed through the stride that libheif reports, because a row may be padded beyond
  // kWidth × 3 bytes.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) std::memcpy(plane + y * stride + x * 3, colour.data(), 3);
  heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
  nclx->color_primaries = static_cast<heif_color_primaries>(primaries);
  nclx->transfer_characteristics = static_cast<heif_transfer_characteristics>(transfer);
  nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
  nclx->full_range_flag = 1;
  // The description is set on the image and again as the output profile in the options, so the
  // input and the written box agree.
  heif_image_set_nclx_color_profile(image, nclx);
  heif_encoding_options* options = heif_encoding_options_alloc();
  options->output_nclx_profile = nclx;
  options->macOS_compatibility_workaround_no_nclx_profile = 0;  // else the box is left out
  heif_context_encode_image(context, image, encoder, options, nullptr);
  // Taken before the context is freed, as the context owns the encoded file.
  const Bytes bytes = heif_context_bytes(context);
  heif_encoding_options_free(options);
  heif_nclx_color_profile_free(nclx);
  heif_image_release(image);
  heif_encoder_release(encoder);
  heif_context_free(context);
  return bytes;
}

// Samples the pixel in the middle, well away from the borders. In a 64×48 image that is row 24, 32
// pixels or 96 bytes in.
Colour centre(const RgbImage& image) {
  const std::uint8_t* p = image.row(image.height / 2) + (image.width / 2) * 3;
  return {p[0], p[1], p[2]};
}

// Straight-line distance in 8-bit RGB. The bytes widen to int before the subtraction, so negative
// differences don't wrap. (250, 4, 2) against red gives √(25 + 16 + 4), about 6.7.
double distance(const Colour& a, const Colour& b) {
  double sum = 0;
  for (int i = 0; i < 3; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(sum);
}

std::string text(const Colour& c) {
  return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

// One size for every load, so that two results can be compared pixel by pixel.
LoadedImage load(const fs::path& path) { return load_thumbnail(path_to_utf8(path), 64); }

bool same_pixels(const RgbImage& a, const RgbImage& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

TEST(ColourManagedLoading, TaggedRedComesOutAsSrgbRedInEveryFormat) {
  const fs::path dir = scratch("colour_tagged");
  struct Space {
    const char* name;
    Bytes profile;
  };
  const std::vector<Space> spaces{{"Adobe RGB", adobe_rgb_like()}, {"ProPhoto", prophoto_like()}, {"Display P3", display_p3()}};
  for (const Space& space : spaces) {
    // The numbers that mean sRGB red in this space. In Display P3 they are about (234, 51, 35), so
    // a loader that ignored the profile would draw a duller red.
    const Bytes values = convert(Bytes(kRed.begin(), kRed.end()), {}, TYPE_RGB_8, space.profile, TYPE_RGB_8);
    for (const Kind kind : {Kind::jpeg, Kind::png, Kind::heif, Kind::webp}) {
      const std::string label = std::string(space.name) + " " + name_of(kind);
      // These names have no extension, so the format has to be recognised from the bytes.
      const fs::path tagged = dir / (label + " tagged");
      const fs::path untagged = dir / (label + " untagged");
      write_bytes(tagged, encode(solid(values), kind, space.profile));
      // The same numbers without the profile show what is drawn when nothing is converted.
      write_bytes(untagged, encode(solid(values), kind, {}));
      const LoadedImage after = load(tagged);
      const Colour before = centre(load(untagged).thumbnail);
      EXPECT_EQ(after.colour_note, std::nullopt) << label;
      EXPECT_LE(distance(centre(after.thumbnail), kRed), 8.0)
          << label << ": drawn " << text(centre(after.thumbnail)) << ", untagged " << text(before);
      // Guards the test itself: were the untagged colour already near red, the check above would
      // pass without any conversion. Adobe RGB is the narrowest case, with about (219, 0, 0) and
      // so a distance of about 36.
      EXPECT_GT(distance(before, kRed), 30.0) << label << ": the case must tell conversion from none";
      std::cout << label << ": untagged " << text(before) << " -> " << text(centre(after.thumbnail)) << "\n";
    }
  }
}

TEST(ColourManagedLoading, TaggedSixteenBitAndGreyPngs) {
  const fs::path dir = scratch("colour_deep_grey");
  // Adobe RGB red in 16 bits a sample.
  const Bytes adobe = adobe_rgb_like();
  // convert() handles bytes, so the 16-bit numbers are worked out here with a transform of their
  // own.
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE target = cmsOpenProfileFromMem(adobe.data(), static_cast<cmsUInt32Number>(adobe.size()));
  cmsHTRANSFORM to_adobe =
      cmsCreateTransform(srgb, TYPE_RGB_16, target, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, 0);
  const std::uint16_t red16[3] = {65535, 0, 0};
  std::uint16_t deep[3] = {};
  cmsDoTransform(to_adobe, red16, deep, 1);
  cmsDeleteTransform(to_adobe);
  cmsCloseProfile(target);
  cmsCloseProfile(srgb);
  // Cast to 16 bits before the values are filled in and labelled RGB16, so the PNG stores the full
  // range and not 8-bit samples.
  vips::VImage deep_image = vips::VImage::black(kWidth, kHeight)
                                .cast(VIPS_FORMAT_USHORT)
                                .new_from_image(std::vector<double>{double(deep[0]), double(deep[1]), double(deep[2])})
                                .cast(VIPS_FORMAT_USHORT)
                                .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
  write_bytes(dir / "deep.png", encode(deep_image, Kind::png, adobe));
  const LoadedImage deep_loaded = load(dir / "deep.png");
  // A tighter limit than for JPEG and HEIF, since PNG adds no coding loss.
  EXPECT_LE(distance(centre(deep_loaded.thumbnail), kRed), 4.0) << text(centre(deep_loaded.thumbnail));

  // A grey photo with a linear grey profile: sRGB's middle grey is stored as about 55.
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  const Bytes grey_profile = saved(cmsCreateGrayProfile(cmsD50_xyY(), linear));
  cmsFreeToneCurve(linear);
  // Three RGB bytes go in and one grey byte comes out. 128 in sRGB is about 0.216 of full light,
  // and 0.216 × 255 is about 55.
  const Bytes stored = convert(Bytes{128, 128, 128}, {}, TYPE_RGB_8, grey_profile, TYPE_GRAY_8);
  // Makes sure the stored value is far from 128, so that a photo drawn without its profile would
  // fail the check below.
  ASSERT_LT(stored[0], 70);
  const vips::VImage grey = vips::VImage::black(kWidth, kHeight)
                                .new_from_image(std::vector<double>{double(stored[0])})
                                .cast(VIPS_FORMAT_UCHAR)
                                .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W));
  write_bytes(dir / "grey.png", encode(grey, Kind::png, grey_profile));
  const Colour drawn = centre(load(dir / "grey.png").thumbnail);
  EXPECT_LE(distance(drawn, Colour{128, 128, 128}), 3.0) << text(drawn);
  std::cout << "16-bit Adobe RGB png -> " << text(centre(deep_loaded.thumbnail)) << "; linear grey png stored "
            << int(stored[0]) << " -> " << text(drawn) << "\n";
}

TEST(ColourManagedLoading, CmykJpegsWithAndWithoutProfileMatchTheirInks) {
  // Without a profile the inks are read with libvips' CMYK profile, the one the tagged file names.
  const fs::path dir = scratch("colour_cmyk");
  const Bytes cmyk = libvips_profile("cmyk");
  // Without this, a profile that failed to load would be taken as sRGB by convert() and the inks
  // would mean nothing.
  ASSERT_FALSE(cmyk.empty());
  const Bytes inks = convert(Bytes(kRed.begin(), kRed.end()), {}, TYPE_RGB_8, cmyk, TYPE_CMYK_8);
  // The expected colour is the inks converted back, not pure red, because inks may be unable to
  // reach sRGB red.
  const Bytes as_srgb = convert(inks, cmyk, TYPE_CMYK_8, {}, TYPE_RGB_8);
  const Colour expected{as_srgb[0], as_srgb[1], as_srgb[2]};
  // libvips writes CMYK as Adobe does, inverted with an Adobe marker.
  write_bytes(dir / "tagged.jpg", encode(solid(inks), Kind::jpeg, cmyk));
  write_bytes(dir / "untagged.jpg", encode(solid(inks), Kind::jpeg, {}));
  for (const char* name : {"tagged.jpg", "untagged.jpg"}) {
    const LoadedImage loaded = load(dir / name);
    const Colour drawn = centre(loaded.thumbnail);
    EXPECT_LE(distance(drawn, expected), 8.0) << name << ": drawn " << text(drawn) << ", inks give " << text(expected);
    // A check that does not lean on the computed colour: whatever the profile gives, the red must
    // stay bright.
    EXPECT_GT(drawn[0], 200) << name;
    EXPECT_EQ(loaded.colour_note, std::nullopt) << name;
    std::cout << "CMYK " << name << ": inks " << int(inks[0]) << "/" << int(inks[1]) << "/" << int(inks[2]) << "/"
              << int(inks[3]) << " -> " << text(drawn) << " (inks through the profile: " << text(expected) << ")\n";
  }
}

TEST(ColourManagedLoading, HeifColourDescriptions) {
  const fs::path dir = scratch("colour_nclx");
  // sRGB red in Display P3 numbers. All three files below hold these same pixels and differ only
  // in how the nclx box describes them.
  const Bytes values = convert(Bytes(kRed.begin(), kRed.end()), {}, TYPE_RGB_8, display_p3(), TYPE_RGB_8);
  const Colour p3_red{values[0], values[1], values[2]};
  // The codes are primaries, then transfer: 12 is Display P3, 1 is BT.709 and 9 is BT.2020; 13 is
  // the sRGB curve and 16 is PQ.
  write_bytes(dir / "p3.heic", heic_with_nclx(p3_red, 12, 13));
  write_bytes(dir / "srgb.heic", heic_with_nclx(p3_red, 1, 13));
  write_bytes(dir / "pq.heic", heic_with_nclx(p3_red, 9, 16));

  const LoadedImage p3 = load(dir / "p3.heic");
  // Only a loader that reads the box gets back to red here, because the file has no ICC profile to
  // fall back on.
  EXPECT_LE(distance(centre(p3.thumbnail), kRed), 10.0) << text(centre(p3.thumbnail));
  EXPECT_EQ(p3.colour_note, std::nullopt);
  std::cout << "Display P3 nclx heif: untagged " << text(centre(load(dir / "srgb.heic").thumbnail)) << " -> "
            << text(centre(p3.thumbnail)) << "\n";

  // BT.709 primaries are sRGB's: drawn as decoded, as before.
  const LoadedImage srgb = load(dir / "srgb.heic");
  EXPECT_LE(distance(centre(srgb.thumbnail), p3_red), 10.0) << text(centre(srgb.thumbnail));
  EXPECT_EQ(srgb.colour_note, std::nullopt);

  // A transfer this program cannot draw: as decoded, and said once.
  const LoadedImage pq = load(dir / "pq.heic");
  // Both files are drawn as decoded, so they must agree exactly, with no distance allowed.
  EXPECT_TRUE(same_pixels(pq.thumbnail, srgb.thumbnail));
  ASSERT_TRUE(pq.colour_note);
  // The note has to give the codes, so that a user can tell which description was not drawn.
  EXPECT_NE(pq.colour_note->find("primaries 9, transfer 16"), std::string::npos) << *pq.colour_note;
}

TEST(ColourManagedLoading, UntaggedAndSrgbTaggedPhotosKeepTheirPixels) {
  const fs::path dir = scratch("colour_untagged");
  // A gradient that varies in each channel and stays within a byte: the largest values are 63 × 4
  // = 252, 47 × 5 = 235 and 63 + 47 = 110.
  const RgbImage pattern = make_rgb(kWidth, kHeight, [](int x, int y) {
    return Colour{std::uint8_t(x * 4), std::uint8_t(y * 5), std::uint8_t(x + y)};
  });
  const vips::VImage image = to_vips(pattern.pixels, kWidth, kHeight, 3)
                                 .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  for (const Kind kind : {Kind::jpeg, Kind::png, Kind::webp}) {
    // The same coded pixels three times: no profile, libvips' sRGB profile and lcms2's.
    write_bytes(dir / "none", encode(image, kind, {}));
    write_bytes(dir / "libvips", encode(image, kind, libvips_profile("srgb")));
    write_bytes(dir / "lcms", encode(image, kind, srgb_icc_profile()));
    const LoadedImage none = load(dir / "none");
    for (const char* name : {"libvips", "lcms"}) {
      const LoadedImage tagged = load(dir / name);
      EXPECT_TRUE(same_pixels(tagged.thumbnail, none.thumbnail)) << name_of(kind) << " " << name;
      EXPECT_EQ(tagged.colour_note, std::nullopt);
    }
  }
}

// The digest of this page as the program drew it before it managed colours (recorded with that
// build, on Debian 12's libvips, libjpeg-turbo, libpng, libwebp and libheif): JPEG, PNG, grey and
// 16-bit PNG, WebP, HEIC and a large progressive JPEG, none with a profile.
TEST(ColourManagedLoading, PageOfUntaggedPhotosIsByteIdenticalToBefore) {
  const PathList paths = write_untagged_photos(scratch("colour_untagged_page"));
  // A digest has no tolerance: one changed value anywhere on the page fails it. Another build of a
  // decoding library can change it too, so rule that out before blaming the colour code.
  EXPECT_EQ(untagged_page_digest(paths), 0xdecf84788cbd8a3cull);
}

// A JPEG with `profile` in an APP2 segment right after SOI, whatever the profile holds: libvips
// checks profiles before it writes them.
Bytes jpeg_with_icc_segment(Bytes jpeg, const Bytes& profile) {
  // A segment's 16-bit length allows 65535 bytes, which include the 2 length bytes and the 14
  // bytes of ICC header: 65535 − 2 − 14 = 65519.
  constexpr std::size_t kPerSegment = 65519;
  // Rounds up: 200 bytes need one segment and 65520 need two. An empty profile gives none, which
  // leaves the JPEG as it was. The count is stored in a single byte, so at most 255 segments fit.
  const std::size_t count = (profile.size() + kPerSegment - 1) / kPerSegment;
  Bytes segments;
  for (std::size_t i = 0; i < count; ++i) {
    // The APP2 marker, two length bytes filled in below, the zero-ended identifier, and then this
    // segment's number, counted from 1, and the total.
    Bytes segment{0xFF, 0xE2, 0, 0, 'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0,
                  static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(count)};
    const std::size_t from = i * kPerSegment;
    segment.insert(segment.end(), profile.begin() + static_cast<std::ptrdiff_t>(from),
                   profile.begin() + static_cast<std::ptrdiff_t>(std::min(profile.size(), from + kPerSegment)));
    // High byte first. The length counts itself but not the 2-byte marker: a 200-byte profile
    // makes a segment of 218 bytes, so 216 is written.
    segment[2] = static_cast<std::uint8_t>((segment.size() - 2) >> 8);
    segment[3] = static_cast<std::uint8_t>((segment.size() - 2) & 0xFF);
    segments.insert(segments.end(), segment.begin(), segment.end());
  }
  jpeg.insert(jpeg.begin() + 2, segments.begin(), segments.end());
  return jpeg;
}

TEST(ColourManagedLoading, UnusableProfilesAreNamedAndIgnored) {
  const fs::path dir = scratch("colour_unusable");
  const Bytes values{200, 30, 40};
  Bytes damaged = adobe_rgb_like();
  damaged.resize(200);  // the tag table points past the end
  Bytes scrambled = adobe_rgb_like();
  // Starts after the 128-byte header and the 4-byte tag count, so the profile still announces
  // itself properly and only its tag table and data are garbage.
  for (std::size_t i = 132; i < scrambled.size(); ++i) scrambled[i] ^= 0x5A;
  write_bytes(dir / "untagged.jpg", encode(solid(values), Kind::jpeg, {}));
  const Bytes plain = encode(solid(values), Kind::jpeg, {});
  write_bytes(dir / "damaged.jpg", jpeg_with_icc_segment(plain, damaged));
  write_bytes(dir / "scrambled.jpg", jpeg_with_icc_segment(plain, scrambled));
  // This profile is intact but describes four inks, so it can't apply to a three-channel photo.
  write_bytes(dir / "cmyk_profile.jpg", jpeg_with_icc_segment(plain, libvips_profile("cmyk")));
  // libpng drops a damaged iCCP chunk itself; the photo still says it had one.
  Bytes png = encode(solid(values), Kind::png, {});
  // An iCCP chunk starts with a profile name, its ending zero and a compression method, where 0
  // means zlib; the compressed profile follows.
  Bytes iccp{'i', 'c', 'c', 0, 0};
  // compressBound() gives the worst case. compress() then lowers packed_size to the bytes really
  // written, and only those go into the chunk.
  uLongf packed_size = compressBound(static_cast<uLong>(damaged.size()));
  Bytes packed(packed_size);
  compress(packed.data(), &packed_size, damaged.data(), static_cast<uLong>(damaged.size()));
  iccp.insert(iccp.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed_size));
  const Bytes chunk = png_chunk("iCCP", iccp);
  // 8 bytes of signature plus an IHDR of 25 (length 4, type 4, data 13, checksum 4) make 33. PNG
  // requires iCCP to come before the image data.
  png.insert(png.begin() + 33, chunk.begin(), chunk.end());  // after the signature and IHDR
  write_bytes(dir / "damaged.png", png);
  write_bytes(dir / "untagged.png", encode(solid(values), Kind::png, {}));
  const LoadedImage damaged_png = load(dir / "damaged.png");
  EXPECT_TRUE(same_pixels(damaged_png.thumbnail, load(dir / "untagged.png").thumbnail));
  EXPECT_EQ(damaged_png.colour_note, "Its colour profile is damaged; drawn as sRGB.");

  const LoadedImage untagged = load(dir / "untagged.jpg");
  for (const char* name : {"damaged.jpg", "scrambled.jpg", "cmyk_profile.jpg"}) {
    const LoadedImage loaded = load(dir / name);
    EXPECT_TRUE(same_pixels(loaded.thumbnail, untagged.thumbnail)) << name;
    ASSERT_TRUE(loaded.colour_note) << name;
    // Checks only the wording the three notes share, as the reason before it may differ with the
    // kind of damage.
    EXPECT_NE(loaded.colour_note->find("drawn as sRGB"), std::string::npos) << *loaded.colour_note;
  }

  // The note rides on the image's own diagnostic line, from a fresh decode and from the cache.
  const PathList paths{path_to_utf8(dir / "untagged.jpg"), path_to_utf8(dir / "damaged.jpg")};
  // Lives outside the loop, so the second round can take its images from the cache that the first
  // one filled.
  LRUCache cache;
  GridOptions options;
  options.include_filename = false;
  options.include_datetime = false;
  for (int round = 0; round < 2; ++round) {
    std::ostringstream log;
    // The options keep a pointer to this round's stream, so it must be set anew each round, before
    // the page is drawn.
    options.log = &log;
    generate_grid_image(paths, cache, options);
    const std::string lines = log.str();
    const std::size_t first = lines.find("Read image 1/2");
    const std::size_t second = lines.find("Read image 2/2");
    // Stops before the cutting below, since substr() throws when it starts at npos.
    ASSERT_NE(second, std::string::npos) << lines;
    // Cuts out just this image's line, up to its line break, so a note on the wrong photo can't
    // pass unnoticed.
    const std::string first_line = lines.substr(first, lines.find('\n', first) - first);
    const std::string second_line = lines.substr(second, lines.find('\n', second) - second);
    EXPECT_EQ(first_line.find("colour"), std::string::npos) << first_line;
    EXPECT_NE(second_line.find("Its colour profile is damaged; drawn as sRGB."), std::string::npos) << second_line;
  }
}

}  // namespace
}  // namespace tabulon
