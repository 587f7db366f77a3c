// The files a compaction (compact.h) keeps beside its source and its target while it runs,
// and their removal after a compaction killed before its end. Plain file work on names:
// a Database opened for writing calls removeCompactionLeftovers without the compaction.
#pragma once

#include <string>

namespace jet {

// The temporary copy "<target>.compact" of a compaction to `target`.
std::string temporaryCopy(const std::string& target);
// The note "<source>-compacting" that names the running compaction's copy.
std::string sourceNote(const std::string& source);

// Removes a copy under construction ("<copy>.new", then `copy`, each with its journal)
// unless a writer still holds it locked.
void removeCopy(const std::string& copy);

// Notes the running compaction's copy beside the source, written at once (a process killed
// afterwards leaves it for the source's next opening). Best effort: a source in a folder
// that cannot be written has no note, and its copy is found from the target's side.
void writeSourceNote(const std::string& source, const std::string& copy);

// Removes what a compaction killed before its end left behind for `path`: as its target,
// "<path>.compact" with its journal (and the ".new" file the creation of the copy starts
// with); as its source, the copy "<path>-compacting" names, and that note. Called by a
// Database that holds `path` open for writing, so no compaction from it is running; a
// copy still locked by a running compaction to it is left alone. Never throws.
void removeCompactionLeftovers(const std::string& path) noexcept;

} // namespace jet
