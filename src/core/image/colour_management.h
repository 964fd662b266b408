// Turning a decoded photo into sRGB by what it says about its colours.
#pragma once

#include "core/image/container_metadata.h"

#include <vips/vips8>

#include <optional>
#include <string>

namespace tabulon {

// The photo as decoded (any bands and depth, alpha dropped), converted to 8-bit sRGB by its
// embedded ICC profile, else by its HEIF colour description. Relative colorimetric with black
// point compensation: colours inside sRGB stay exactly what the photo says, those outside are
// brought to its edge at the same hue, and the source's black becomes sRGB's black, so CMYK
// shadows neither wash out nor block up. Perceptual would also squeeze colours that fit, and
// matrix profiles (Adobe RGB, ProPhoto, P3) have no perceptual tables anyway.
// A photo without either, or one whose profile is sRGB already, is returned as it came (CMYK
// without a profile is read with libvips' CMYK profile, as its colours must be). A profile
// or description that cannot be used leaves the photo as it came and says why in `note`, one
// short sentence for the image's diagnostic line. `profile_declared` says the file had a profile
// that the decoder left out as damaged: that too is said.
vips::VImage convert_to_srgb(vips::VImage image, const std::optional<ColourDescription>& description,
                             bool profile_declared, std::optional<std::string>& note);

}  // namespace tabulon
