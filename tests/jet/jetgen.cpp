/*
 * Grows one table of a sample file by appending copies of its rows. The source is first opened
 * read-only to take each row's raw bytes as a template, along with the pages the table owns. It is
 * then loaded whole as bytes, and new data pages are appended, each row's counter column set to
 * its running number. A single usage-map page listing old and new pages is inserted ahead of them.
 * The table's owned-pages row is rewritten to point at that map, the row count is raised, and the
 * result is written to the destination.
 */
#include "jetgen.h"

#include "jet/database.h"
#include "jet/datapage.h"
#include "jet/rowreader.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace jettest {

void makeLargeTable(const std::filesystem::path& src, const std::filesystem::path& dst, const std::string& table,
                    const std::string& counterColumn, std::uint32_t rows)
{
    std::vector<std::vector<std::uint8_t>> templates;
    std::shared_ptr<const jet::TableDef> def;
    std::vector<std::uint32_t> ownedPages;
    {
        jet::OpenOptions ro;
        ro.access = jet::PageFile::Access::ReadOnly;
        jet::Database db(src.string(), "", ro);
        // Rows are copied as raw page bytes, so they must be stored plainly.
        if (db.header().databaseKey != 0)
            throw std::runtime_error("makeLargeTable needs a file without page encoding");
        def = db.tableDef(table);
        jet::RowScanner scan(db.file(), *def);
        while (scan.next())
            templates.emplace_back(scan.row().begin(), scan.row().end());
        ownedPages = jet::readUsageMap(db.file(), def->ownedPages);
    }
    const jet::ColumnDef* counter = def->findColumn(counterColumn);
    // The counter is overwritten in place at a fixed offset, so it has to be a fixed-width
    // four-byte Long.
    if (templates.empty() || !counter || counter->type != std::uint8_t(jet::ColumnType::Long) || !counter->isFixed())
        throw std::runtime_error("makeLargeTable needs rows and a fixed Long counter column");

    std::ifstream in(src, std::ios::binary);
    std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The map page takes this number, so data pages start at firstNew + 1.
    const std::uint32_t firstNew = std::uint32_t(file.size() / jet::kPageSize);
    const std::uint32_t mapPage = firstNew;

    // New data pages.
    std::vector<std::uint32_t> newPages;
    std::uint32_t made = 0;
    while (made < rows) {
        std::vector<std::uint8_t> page(jet::kPageSize, 0);
        page[0] = jet::kPageData;
        page[1] = 0x01;
        jet::wr32(&page[4], def->page);
        std::size_t top = jet::kPageSize;
        std::uint16_t n = 0;
        // A page holds at most 255 rows and stops early once the next row and its slot no longer
        // fit between the row table and the rows growing down from the page end.
        while (made < rows && n < 255) {
            const auto& t = templates[made % templates.size()];
            std::size_t tableEnd = jet::kDataRowTableOffset + 2u * (n + 1);
            if (top < t.size() || top - t.size() < tableEnd)
                break;
            top -= t.size();
            std::copy(t.begin(), t.end(), page.begin() + long(top));
            // Row numbers run from 0 to rows - 1 and cycle through the templates. The counter lies
            // two bytes past the row start plus the column's fixed offset.
            jet::wr32(&page[top + 2 + counter->fixedOffset], made);
            jet::wr16(&page[jet::kDataRowTableOffset + 2u * n], std::uint16_t(top));
            ++n;
            ++made;
        }
        jet::wr16(&page[jet::kDataRowCountOffset], n);
        // Free space is the gap between the end of the row-offset table and the lowest row.
        jet::wr16(&page[2], std::uint16_t(top - (jet::kDataRowTableOffset + 2u * n)));
        newPages.push_back(firstNew + 1 + std::uint32_t(newPages.size()));
        file.insert(file.end(), page.begin(), page.end());
    }
    // The usage-map page goes right before the new data pages (page firstNew).
    std::vector<std::uint8_t> map(jet::kPageSize, 0);
    map[0] = jet::kPageUsageMap;
    map[1] = 0x01;
    auto mark = [&](std::uint32_t p) {
        // The bitmap starts at byte 4, so one page can mark (kPageSize - 4) * 8 pages. For
        // example, page 37 sets bit 5 of byte 8.
        if (p >= (jet::kPageSize - 4) * 8)
            throw std::runtime_error("makeLargeTable: too many pages for one map page");
        map[4 + p / 8] |= std::uint8_t(1u << (p % 8));
    };
    for (std::uint32_t p : ownedPages)
        mark(p);
    for (std::uint32_t p : newPages)
        mark(p);
    // Inserting here pushes the data pages one page on, which matches the numbers already recorded
    // in newPages.
    file.insert(file.begin() + long(std::size_t(firstNew) * jet::kPageSize), map.begin(), map.end());

    // The table's owned-pages map becomes a type 1 map pointing at the new map page.
    {
        std::uint8_t* page = &file[std::size_t(def->ownedPages.page) * jet::kPageSize];
        jet::Bytes pb(page, jet::kPageSize);
        jet::RowSlot s = jet::dataPageSlot(pb, def->ownedPages.row);
        if (s.end - s.start < 5)
            throw std::runtime_error("makeLargeTable: usage map row too small");
        // The old inline bitmap is cleared. Type 0x01 followed by a page number makes the row
        // refer to the map page instead.
        std::fill(page + s.start, page + s.end, 0);
        page[s.start] = 0x01;
        jet::wr32(page + s.start + 1, mapPage);
    }
    // Row count in the definition.
    jet::wr32(&file[std::size_t(def->page) * jet::kPageSize + 16], std::uint32_t(templates.size()) + rows);

    std::ofstream out(dst, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    if (!out)
        throw std::runtime_error("cannot write " + dst.string());
}

} // namespace jettest
