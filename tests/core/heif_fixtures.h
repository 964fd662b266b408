// HEIF test files written with libheif, for boxes that libvips' own writer does not make.
#pragma once

#include "core/image_fixtures.h"

#include <libheif/heif.h>

#include <cstdint>

namespace tabulon::fixtures {

// The file a libheif context holds, as bytes.
inline Bytes heif_context_bytes(heif_context* context) {
  Bytes bytes;
  heif_writer writer{1, [](heif_context*, const void* data, std::size_t size, void* user) {
                       auto* out = static_cast<Bytes*>(user);
                       out->insert(out->end(), static_cast<const std::uint8_t*>(data),
                                   static_cast<const std::uint8_t*>(data) + size);
                       return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                     }};
  heif_context_write(context, &writer, &bytes);
  return bytes;
}

}  // namespace tabulon::fixtures
