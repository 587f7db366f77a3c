#pragma once
// Memory that the program freed, given back to the system.

namespace wlq {

// glibc keeps freed memory of the main heap for later allocations: after a window has let go
// of hundreds of megabytes (the rows of a big import), the process would keep them resident.
// This hands every free page back (malloc_trim); elsewhere it does nothing.
void ReleaseFreedMemory();

} // namespace wlq
