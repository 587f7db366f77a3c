#pragma once
// Memory that the program freed, given back to the system.

namespace wlq {

// glibc keeps freed memory of the main heap (its free top and free pages) for later
// allocations: after a window has let go of hundreds of megabytes (the rows of a big import,
// every page of a print preview), the process would keep them resident. This hands every free
// page back (malloc_trim); elsewhere it does nothing. It walks the heap: call it once after
// such a window, never in a loop.
void ReleaseFreedMemory();

} // namespace wlq
