// Huge pages for the process's largest blocks.
#pragma once

namespace tabulon {

// A progressive JPEG keeps every block's coefficients while it is read (144 MB for 24 megapixels
// at 4:4:4), in memory mapped afresh for each photo. Faulting that in 4 KB at a time costs more
// than decoding the photo (0.4-0.5 s on a virtual machine; 20 ms in 2 MB pages). From the first
// call on, blocks of 32 MB and more that malloc or calloc hand out are advised to use transparent
// huge pages, which Linux grants on request by default. No effect where the allocator is not
// glibc's, or where a sanitizer provides malloc. Returns whether the advice is in effect.
bool advise_huge_pages_for_large_blocks();

}  // namespace tabulon
