// Process-wide set-up of the image library.
#pragma once

namespace tabulon {

// Starts libvips once and allows only the decoders the program trusts. Safe to call repeatedly.
void init_image_library();

}  // namespace tabulon
