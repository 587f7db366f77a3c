// Sorting the entries of one index build in bounded memory.
//
// Entries are collected in a run of at most the sort budget (kIndexSortBudget: the key
// bytes in one block plus 12 bytes of reference per entry). A full run is sorted and
// written to a spill file beside the database ("<file>.sort-XXXXXX", created with mode
// 0600 and unlinked at once, so nothing is left behind however the process ends; in the
// temporary folder when the database's folder cannot be written, as for a check). At the
// end the runs are merged (k-way: a heap of the runs' first entries, each spilled run read
// through a small buffer) into one stream in key order. An index whose entries fit the
// budget is sorted in memory and never touches the disk.
//
// Order: key bytes, a key before a longer key it begins, then row address (the order of
// sortIndexEntries). Entries of one index are distinct (one per row), so the order and
// with it the built index do not depend on how the entries were split into runs.
//
// Spill file layout (host byte order, never kept): per run, its entries in order,
// each 4 bytes key length, the key, 4 bytes packed row address.
#pragma once

#include "jet/datapage.h"
#include "jet/tabledef.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace jet {

constexpr std::size_t kIndexSortBudget = std::size_t(8) << 20; // 8 MiB of entries per run

// The order of index entries: <0, 0 or >0 as entry a (key bytes, row address) lies
// before, equals or lies after entry b.
int compareIndexEntries(const std::uint8_t* aKey, std::size_t aLength, std::uint32_t aRow, const std::uint8_t* bKey,
                        std::size_t bLength, std::uint32_t bRow);

// A key whose every column is NULL (one flag byte per column of the index); Jet lets a
// unique index hold any number of those.
bool allNullKey(const std::uint8_t* key, std::size_t length, std::size_t columns);

// For tests: a smaller budget so that small tables spill into many runs (0 = the default).
void setIndexSortBudgetForTests(std::size_t bytes);
// Runs written to spill files by this process so far (tests compare before and after).
std::size_t indexSortRunsSpilled();

class IndexSorter {
public:
    // `besidePath`: the database file, whose folder takes the spill file; `ri`: the index
    // (a unique one refuses a key twice, keys whose every column is NULL excepted).
    IndexSorter(const RealIndex& ri, const std::string& besidePath);
    ~IndexSorter();
    IndexSorter(const IndexSorter&) = delete;
    IndexSorter& operator=(const IndexSorter&) = delete;

    void add(const std::vector<std::uint8_t>& key, RowAddress row);
    std::size_t size() const;

    // After the last add: the entries in order, one per call, in their stored form (key
    // and 4-byte big-endian row address). False after the last. Throws Unsupported for a
    // duplicate in a unique index, Io when the spill file cannot be written or read.
    bool next(std::vector<std::uint8_t>& entry);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace jet
