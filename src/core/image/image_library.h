// Process-wide set-up of the image library.
#pragma once

namespace tabulon {

// How a program wants glibc's allocator tuned, set once with the image library. The window keeps
// page-sized blocks in the heap, so each new page reuses the last one's memory instead of mapping
// and faulting in tens of megabytes; tabulon-render hands large blocks back at once, so a long
// job's memory stays flat however many threads have decoded a big photo.
enum class AllocatorProfile { window, batch };

// Starts libvips once and allows only the decoders the program trusts. Safe to call repeatedly;
// the first call's profile holds.
void init_image_library(AllocatorProfile profile = AllocatorProfile::window);

// Gives the memory the allocator holds free back to the system (glibc keeps up to 64 MB free at
// the top of each thread's heap in the window's profile, and free pages inside it). For the end
// of work whose memory is not wanted again soon, such as an export: tens of milliseconds at most,
// so never on the GUI thread.
void return_free_memory();

}  // namespace tabulon
