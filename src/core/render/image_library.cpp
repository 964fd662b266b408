/*
 * Starts libvips once per process, however many threads ask.
 */
#include "core/render/image_library.h"

#include <vips/vips8>

#include <mutex>
#include <stdexcept>

namespace tabulon {

// A throw leaves the flag unset, so the next call tries again.
void init_image_library() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (VIPS_INIT("tabulon")) throw std::runtime_error("cannot start libvips");
  });
}

}  // namespace tabulon
