// Process-wide set-up of libvips: started once, with only the trusted decoders allowed.
#include "core/image/image_library.h"

#include "core/image/decode_budget.h"
#include "core/image/decode_messages.h"
#include "core/image/large_blocks.h"

#include <vips/vips8>

#include <malloc.h>

#include <mutex>
#include <stdexcept>

namespace tabulon {

void init_image_library(AllocatorProfile profile) {
  static std::once_flag once;
  std::call_once(once, [profile] {
#ifdef __GLIBC__
    if (profile == AllocatorProfile::window) {
      // Thumbnails and sources are a megabyte or so each and come and go all the time. Past
      // glibc's mmap threshold each would be mapped afresh and fault in page by page; held in the
      // heap and trimmed only past 64 MB free, they reuse what the last ones freed. (Pages and
      // pixmap buffers are kept by the preview itself.)
      mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
      mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
      // Previews and pages are held beside the decodes: two photos that each need a whole-photo
      // buffer (a progressive JPEG's coefficients, 150 MB for 24 megapixels at 4:4:4) take turns,
      // and a larger one runs alone: paging through 2,000 photos peaks under 600 MB (window_bench).
      set_decode_memory_share(std::size_t{200} << 20);
    } else {
      // Decoding a progressive JPEG needs a buffer the size of the whole photo, on every decoding
      // thread. glibc would keep such freed blocks in its per-thread pools, so the process would
      // grow to the largest decodes of every thread together; mapped directly, they go back at once.
      mallopt(M_MMAP_THRESHOLD, 1 << 20);
    }
#endif
    advise_huge_pages_for_large_blocks();
    catch_library_log_messages();
    if (VIPS_INIT("tabulon")) throw std::runtime_error("cannot start libvips");
    // Paths come from project files, which anyone can write: out of the box libvips would open
    // SVG, PDF, text matrices and whatever ImageMagick reads, whatever the file is called. Block
    // every loader and allow back the formats the program is for.
    vips_block_untrusted_set(TRUE);
    vips_operation_block_set("VipsForeignLoad", TRUE);
    vips_operation_block_set("VipsForeignLoadJpeg", FALSE);
    vips_operation_block_set("VipsForeignLoadPng", FALSE);
    vips_operation_block_set("VipsForeignLoadHeif", FALSE);
    vips_operation_block_set("VipsForeignLoadWebp", FALSE);
    // The thumbnail cache is ours; libvips' operation cache would only pin decoded files.
    vips_cache_set_max(0);
    // Renders decode on worker threads of their own, one per core; if each decode also started
    // libvips' pool of one thread per core, a render would run cores squared threads.
    vips_concurrency_set(1);
  });
}

void return_free_memory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace tabulon
