// Colour conversion of decoded photos through libvips' lcms2 transform, with profiles judged (and
// nclx descriptions turned into profiles) by lcms2 first.
#include "core/image/colour_management.h"

#include "core/image/srgb_profile.h"

#include <lcms2.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace tabulon {

namespace {

using Bytes = std::vector<std::uint8_t>;

// lcms2 reports through its context; a profile that fails is judged by the results alone.
cmsContext quiet_context() {
  static const cmsContext context = [] {
    cmsContext made = cmsCreateContext(nullptr, nullptr);
    cmsSetLogErrorHandlerTHR(made, [](cmsContext, cmsUInt32Number, const char*) {});
    return made;
  }();
  return context;
}

struct ProfileRelease {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileRelease>;
struct TransformRelease {
  void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Transform = std::unique_ptr<void, TransformRelease>;

Bytes save_profile(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  if (!cmsSaveProfileToMem(profile, nullptr, &size) || size == 0) return {};
  Bytes bytes(size);
  if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) return {};
  bytes.resize(size);
  return bytes;
}

enum class Channels { grey, rgb, cmyk };

struct Verdict {
  enum Kind { srgb_already, convert, unusable } kind;
  std::string note;
};

// What an embedded profile is worth for an image of `channels`. A profile that maps every
// colour of a coarse grid to itself (to within one step) is sRGB under another name: those
// photos are drawn as they are, as they always were.
Verdict judge_profile(const std::uint8_t* data, std::size_t size, Channels channels) {
  const cmsContext context = quiet_context();
  const Profile profile(cmsOpenProfileFromMemTHR(context, data, static_cast<cmsUInt32Number>(size)));
  if (!profile) return {Verdict::unusable, "Its colour profile is damaged; drawn as sRGB."};
  const cmsProfileClassSignature device_class = cmsGetDeviceClass(profile.get());
  const cmsColorSpaceSignature space = cmsGetColorSpace(profile.get());
  const bool usable_class = device_class == cmsSigInputClass || device_class == cmsSigDisplayClass ||
                            device_class == cmsSigOutputClass || device_class == cmsSigColorSpaceClass;
  const cmsColorSpaceSignature wanted = channels == Channels::grey  ? cmsSigGrayData
                                        : channels == Channels::rgb ? cmsSigRgbData
                                                                    : cmsSigCmykData;
  if (!usable_class || space != wanted) return {Verdict::unusable, "Its colour profile does not fit the photo; drawn as sRGB."};
  const cmsUInt32Number format = channels == Channels::grey  ? TYPE_GRAY_8
                                 : channels == Channels::rgb ? TYPE_RGB_8
                                                             : TYPE_CMYK_8;
  const Profile srgb(cmsCreate_sRGBProfileTHR(context));
  const Transform transform(cmsCreateTransformTHR(context, profile.get(), format, srgb.get(), TYPE_RGB_8,
                                                  INTENT_RELATIVE_COLORIMETRIC,
                                                  cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE));
  if (!transform) return {Verdict::unusable, "Its colour profile is damaged; drawn as sRGB."};
  if (channels == Channels::cmyk) return {Verdict::convert, {}};
  Bytes in;
  for (int r = 0; r <= 255; r += 51)
    for (int g = 0; g <= 255; g += 51)
      for (int b = 0; b <= 255; b += 51) {
        if (channels == Channels::grey) {
          if (g == 0 && b == 0) in.push_back(static_cast<std::uint8_t>(r));
        } else {
          in.insert(in.end(), {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)});
        }
      }
  const std::size_t pixels = channels == Channels::grey ? in.size() : in.size() / 3;
  Bytes out(pixels * 3);
  cmsDoTransform(transform.get(), in.data(), out.data(), static_cast<cmsUInt32Number>(pixels));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int expected = channels == Channels::grey ? in[i / 3] : in[i];
    if (std::abs(int{out[i]} - expected) > 1) return {Verdict::convert, {}};
  }
  return {Verdict::srgb_already, {}};
}

// Photos of one camera or one export share their profile, and judging one builds a transform:
// verdicts are kept by the profile's content.
Verdict cached_judgement(const std::uint8_t* data, std::size_t size, Channels channels) {
  static std::mutex mutex;
  static std::map<std::pair<std::size_t, int>, Verdict> verdicts;
  constexpr std::size_t kKept = 64;
  const std::size_t hash = std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(data), size)) ^ size;
  const std::pair<std::size_t, int> key{hash, static_cast<int>(channels)};
  {
    std::lock_guard lock(mutex);
    if (const auto found = verdicts.find(key); found != verdicts.end()) return found->second;
  }
  Verdict verdict = judge_profile(data, size, channels);
  std::lock_guard lock(mutex);
  if (verdicts.size() >= kKept) verdicts.clear();
  verdicts.emplace(key, verdict);
  return verdict;
}

// A matrix profile for the nclx primaries that have no sRGB counterpart, with sRGB's curve (what
// phones mean by Display P3); empty for what is drawn as it is or cannot be converted.
struct Primaries {
  double red_x, red_y, green_x, green_y, blue_x, blue_y;
};

bool sdr_transfer(int transfer) {
  // BT.709 and its equals, sRGB, unspecified: all drawn with sRGB's curve.
  return transfer == 1 || transfer == 2 || transfer == 6 || transfer == 13 || transfer == 14 || transfer == 15;
}

const Bytes& description_profile(int primaries) {
  static std::once_flag once;
  static Bytes p3;
  static Bytes bt2020;
  std::call_once(once, [] {
    const auto make = [](const Primaries& p) {
      const cmsContext context = quiet_context();
      const cmsCIExyY white{0.3127, 0.3290, 1.0};
      const cmsCIExyYTRIPLE triple{{p.red_x, p.red_y, 1.0}, {p.green_x, p.green_y, 1.0}, {p.blue_x, p.blue_y, 1.0}};
      const double srgb_curve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
      cmsToneCurve* curve = cmsBuildParametricToneCurve(context, 4, srgb_curve);
      cmsToneCurve* curves[3] = {curve, curve, curve};
      const Profile profile(cmsCreateRGBProfileTHR(context, &white, &triple, curves));
      cmsFreeToneCurve(curve);
      return profile ? save_profile(profile.get()) : Bytes();
    };
    p3 = make({0.680, 0.320, 0.265, 0.690, 0.150, 0.060});
    bt2020 = make({0.708, 0.292, 0.170, 0.797, 0.131, 0.046});
  });
  static const Bytes none;
  if (primaries == 12) return p3;
  if (primaries == 9) return bt2020;
  return none;
}

// CMYK numbers mean nothing without a press to print them; those of a photo that names none are
// taken as libvips' own CMYK profile says, through the same transform as a tagged photo.
const Bytes& default_cmyk_profile() {
  static const Bytes bytes = [] {
    VipsBlob* blob = nullptr;
    if (vips_profile_load("cmyk", &blob, nullptr) != 0 || blob == nullptr) {
      vips_error_clear();
      return Bytes();
    }
    std::size_t size = 0;
    const auto* data = static_cast<const std::uint8_t*>(vips_blob_get(blob, &size));
    Bytes copy(data, data + size);
    vips_area_unref(VIPS_AREA(blob));
    return copy;
  }();
  return bytes;
}

vips::VImage transform_to_srgb(vips::VImage image, const std::uint8_t* profile, std::size_t size) {
  // A copy, so that the decoder's image keeps its own metadata.
  image = image.copy();
  vips_image_set_blob_copy(image.get_image(), VIPS_META_ICC_NAME, profile, size);
  return image.icc_transform("srgb", vips::VImage::option()
                                         ->set("embedded", true)
                                         ->set("intent", VIPS_INTENT_RELATIVE)
                                         ->set("black_point_compensation", true)
                                         ->set("depth", 8));
}

}  // namespace

vips::VImage convert_to_srgb(vips::VImage image, const std::optional<ColourDescription>& description,
                             bool profile_declared, std::optional<std::string>& note) {
  if (image.has_alpha()) image = image.extract_band(0, vips::VImage::option()->set("n", image.bands() - 1));
  const Channels channels = image.bands() == 1                                                         ? Channels::grey
                            : image.bands() == 4 && image.interpretation() == VIPS_INTERPRETATION_CMYK ? Channels::cmyk
                                                                                                       : Channels::rgb;
  const std::uint8_t* profile = nullptr;
  std::size_t size = 0;
  std::string failure = "Its colour profile could not be applied; drawn as sRGB.";
  if (image.get_typeof(VIPS_META_ICC_NAME) != 0) {
    const void* data = image.get_blob(VIPS_META_ICC_NAME, &size);
    const Verdict verdict = cached_judgement(static_cast<const std::uint8_t*>(data), size, channels);
    if (verdict.kind == Verdict::srgb_already) return image;
    if (verdict.kind == Verdict::unusable) {
      note = verdict.note;
      return image;
    }
    profile = static_cast<const std::uint8_t*>(data);
  } else if (profile_declared) {
    note = "Its colour profile is damaged; drawn as sRGB.";
    return image;
  } else if (description && channels == Channels::rgb) {
    const bool srgb_primaries = description->primaries == 1 || description->primaries == 2;
    const Bytes& made = description_profile(description->primaries);
    if (!sdr_transfer(description->transfer) || (!srgb_primaries && made.empty())) {
      note = "Its colour description (primaries " + std::to_string(description->primaries) + ", transfer " +
             std::to_string(description->transfer) + ") cannot be converted; drawn as sRGB.";
      return image;
    }
    if (srgb_primaries) return image;
    profile = made.data();
    size = made.size();
    failure = "Its colour description could not be applied; drawn as sRGB.";
  } else if (channels == Channels::cmyk && !default_cmyk_profile().empty()) {
    profile = default_cmyk_profile().data();
    size = default_cmyk_profile().size();
  } else {
    return image;
  }
  try {
    return transform_to_srgb(image, profile, size);
  } catch (const vips::VError&) {
    vips_error_clear();
    note = failure;
    return image;
  }
}

const std::vector<std::uint8_t>& srgb_icc_profile() {
  static const Bytes bytes = [] {
    const Profile profile(cmsCreate_sRGBProfileTHR(quiet_context()));
    Bytes saved = profile ? save_profile(profile.get()) : Bytes();
    // The header's creation date (bytes 24 to 35: year, month, day, hour, minute, second) is the
    // time of saving; a fixed one keeps every page the same. No profile ID is written, so nothing
    // else depends on it.
    static constexpr std::uint8_t kDate[12] = {0x07, 0xE8, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};  // 2024-01-01
    if (saved.size() >= 128) std::copy(std::begin(kDate), std::end(kDate), saved.begin() + 24);
    return saved;
  }();
  return bytes;
}

}  // namespace tabulon
