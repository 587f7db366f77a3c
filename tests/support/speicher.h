#pragma once
// The process's memory as the allocator and the kernel see it: the bytes the program holds
// (in use on the heap, steady from one measurement to the next) and the resident set (what
// the machine gives the process, which also counts what the allocator keeps after a free).
#include <QFile>

#include <cstddef>
#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace wlqtest {

// Whether these figures mean what the memory tests take them to mean: under AddressSanitizer
// the sanitizer's allocator serves every allocation (glibc's counters stay at 0, malloc_trim
// gives nothing back, freed blocks wait in its quarantine), so the tests of memory given back
// measure in the normal build only.
inline bool speicherMessbar()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

// Bytes the program has allocated and not yet freed (the heap's arenas and its mapped
// blocks); 0 where the C library does not tell.
inline std::size_t belegterSpeicher()
{
#ifdef __GLIBC__
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#else
    return 0;
#endif
}

// The resident set size in bytes (0 when /proc cannot be read).
inline std::size_t residenterSpeicher()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> teile = f.readAll().split(' ');
    return teile.size() > 1 ? std::size_t(teile[1].toULongLong()) * std::size_t(sysconf(_SC_PAGESIZE)) : 0;
}

} // namespace wlqtest
