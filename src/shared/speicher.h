#pragma once
// The process's memory towards the system.

namespace wlq {

// Gives back to the system what the C library keeps of freed memory (glibc keeps the heap's
// free top and free pages for later allocations). Called when a large window has closed (a
// print preview holds every page of its document), so the program's resident size goes back
// down with it. It walks the heap: once after such a window, never in a loop.
void GibFreienSpeicherZurueck();

} // namespace wlq
