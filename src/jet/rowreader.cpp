/*
 * Decodes a table's rows from its data pages. sliceRow splits one stored row into per-column byte
 * ranges using the null mask at the row's end and the variable-offset table before it.
 * decodeColumn turns a slice into a Value and follows long-value references through readLongValue.
 * RowScanner walks the pages listed in the table's usage map. It first collects every moved-row
 * pointer, so a moved row is reported at its pointer's address, and split divides the remaining
 * pages into consecutive runs that each carry that map.
 */
#include "jet/rowreader.h"

#include "jet/text.h"

#include <algorithm>
#include <set>

namespace jet {

namespace {



} // namespace

void sliceRow(const TableDef& def, Bytes row, std::vector<ColumnSlice>& out)
{
    // Resets to one default slice per column; only present columns are overwritten below.
    out.assign(def.columns.size(), ColumnSlice{});
    const std::size_t n = row.size();
    // The column count sits at offset 0, and fixed data starts at offset 2. At the end of the row
    // comes the null mask, one bit per counted column, and before it the variable-column count,
    // its offsets and the end-of-data offset.
    std::uint16_t rowCols = rd16(row, 0, "row column count");
    // For example, 10 columns need (10+7)/8 = 2 mask bytes.
    std::size_t maskLen = (std::size_t(rowCols) + 7) / 8;
    if (maskLen + 2 > n)
        corrupt("row null mask does not fit the row");
    Bytes mask = row.subspan(n - maskLen, maskLen);
    bool hasVar = false;
    for (const auto& c : def.columns)
        if (!c.isFixed())
            hasVar = true;
    std::size_t varLen = 0;
    std::size_t varBase = 0; // position of the first (lowest-numbered) variable offset
    std::size_t eod = 0;
    if (hasVar) {
        if (n < maskLen + 4)
            corrupt("row variable-column table does not fit the row");
        // The variable count sits just before the mask, and offsets run backwards from varBase, so
        // the k-th offset is at varBase - 2*k.
        varLen = rd16(row, n - maskLen - 2, "variable column count");
        if (n < maskLen + 4 + 2 * varLen)
            corrupt("row variable-column table does not fit the row");
        varBase = n - maskLen - 4;
        // The end of variable data lies just below the last offset and closes the last variable
        // column.
        eod = rd16(row, n - maskLen - 4 - 2 * varLen, "end of variable data");
        if (eod > n)
            corrupt("row variable data ends outside the row");
    }
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        const ColumnDef& c = def.columns[i];
        ColumnSlice& s = out[i];
        // Columns numbered at or past the row's count are absent. Otherwise column 9 reads mask
        // byte 1, bit 1.
        bool present = c.number < rowCols && (mask[c.number / 8] & (1 << (c.number % 8)));
        // A Boolean keeps its value in the mask bit itself, so it is never NULL and has no data.
        if (c.type == std::uint8_t(ColumnType::Boolean)) {
            s.null = false;
            s.boolValue = present;
            continue;
        }
        if (!present)
            continue;
        if (c.isFixed()) {
            std::size_t off = 2 + std::size_t(c.fixedOffset);
            s.data = sub(row, off, fixedColumnSize(c), "fixed column");
            s.null = false;
        } else {
            // A variable index past the row's variable count leaves the column unset.
            if (c.varIndex >= varLen)
                continue;
            std::size_t start = rd16(row, varBase - 2 * c.varIndex);
            // With varLen 3, column 1 spans offset 1 to offset 2, and column 2 ends at eod.
            std::size_t end = c.varIndex + 1u < varLen ? rd16(row, varBase - 2 * (c.varIndex + 1u)) : eod;
            if (start > end || end > n)
                corrupt("variable column '" + c.name + "' lies outside its row");
            s.data = row.subspan(start, end - start);
            s.null = false;
        }
    }
}

std::string readLongValue(PageFile& file, Bytes ref)
{
    std::uint32_t head = rd32(ref, 0, "long value length");
    // The masked bits give the length; the remaining flag bits choose inline, single-row or
    // chained storage.
    std::uint32_t len = head & kLongLengthMask;
    if (head & kLongInline) {
        // Inline data follows the 12-byte reference directly.
        return std::string(reinterpret_cast<const char*>(sub(ref, 12, len, "inline long value").data()), len);
    }
    RowAddress addr = RowAddress::fromPacked(rd32(ref, 4, "long value address"));
    PagePtr holder;
    if (head & kLongSingle) {
        Bytes r = rowAt(file, addr, holder);
        // A single row may be longer than len, and then only len bytes are kept, but it is never
        // shorter.
        std::size_t take = std::min<std::size_t>(len, r.size());
        if (take < len)
            corrupt("long value is shorter than its stated length");
        return std::string(reinterpret_cast<const char*>(r.data()), take);
    }
    std::string out;
    // Each visited address is remembered, so a chain that links back ends in Corrupt instead of
    // looping forever.
    std::set<std::uint32_t> seen;
    while (out.size() < len) {
        if (addr.page == 0)
            corrupt("long value chain ends before its stated length");
        if (!seen.insert(addr.packed()).second)
            corrupt("long value chain loops");
        Bytes r = rowAt(file, addr, holder);
        // Each chain row starts with the 4-byte address of the next one, and the rest is data. The
        // last piece is cut to the bytes still missing.
        std::uint32_t next = rd32(r, 0, "long value chain link");
        std::size_t take = std::min<std::size_t>(r.size() - 4, len - out.size());
        out.append(reinterpret_cast<const char*>(r.data() + 4), take);
        addr = RowAddress::fromPacked(next);
    }
    return out;
}

Value decodeColumn(PageFile& file, const ColumnDef& c, const ColumnSlice& s)
{
    if (c.type == std::uint8_t(ColumnType::Boolean))
        return Value::boolean(s.boolValue);
    if (s.null)
        return {};
    Bytes d = s.data;
    switch (ColumnType(c.type)) {
    case ColumnType::Byte: return Value::integer(d[0]);
    case ColumnType::Integer: return Value::integer(std::int16_t(rd16(d, 0)));
    case ColumnType::Long: return Value::integer(std::int32_t(rd32(d, 0)));
    case ColumnType::Currency: {
        std::int64_t v = std::int64_t(rd64(d, 0));
        Decimal dec;
        dec.scale = 4;
        dec.negative = v < 0;
        // Currency is an integer scaled by 10^4, so 123456 stands for 12.3456. Negating in 128
        // bits keeps the magnitude of the most negative 64-bit value exact.
        dec.magnitude = v < 0 ? (unsigned __int128)(-(__int128)v) : (unsigned __int128)v;
        return Value::decimal(dec);
    }
    case ColumnType::Single: return Value::real(double(rdFloat(d, 0)));
    case ColumnType::Double: return Value::real(rdDouble(d, 0));
    case ColumnType::DateTime: return Value::dateTime(rdDouble(d, 0));
    case ColumnType::Guid: {
        std::array<std::uint8_t, 16> g{};
        Bytes b = sub(d, 0, 16, "GUID");
        std::copy(b.begin(), b.end(), g.begin());
        return Value::guid(g);
    }
    case ColumnType::Decimal: {
        Decimal dec;
        // The top bit of the first byte is the sign. Four 32-bit words follow, most significant
        // first, and form the 128-bit magnitude; the scale is capped at 28.
        dec.negative = (rd8(d, 0) & 0x80) != 0;
        dec.scale = c.scale > 28 ? 28 : c.scale;
        for (int k = 0; k < 4; ++k)
            dec.magnitude = (dec.magnitude << 32) | rd32(d, 1 + 4 * k);
        return Value::decimal(dec);
    }
    case ColumnType::Text: return Value::text(decodeText(d));
    case ColumnType::Binary:
    case ColumnType::SystemBinary: return Value::bytes(std::string(reinterpret_cast<const char*>(d.data()), d.size()));
    case ColumnType::Memo: {
        std::string raw = readLongValue(file, d);
        return Value::text(decodeText(Bytes(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size())));
    }
    case ColumnType::Ole: return Value::bytes(readLongValue(file, d));
    default: throw JetError(ErrorKind::Unsupported, "column '" + c.name + "' has unknown type " + std::to_string(c.type));
    }
}

RowScanner::RowScanner(PageFile& file, const TableDef& def) : file_(file), def_(def)
{
    pages_ = readUsageMap(file, def.ownedPages);
    pageEnd_ = pages_.size();
}

std::vector<RowScanner> RowScanner::split(std::size_t parts)
{
    if (!collected_) {
        collectMovedRows();
        collected_ = true;
    }
    // There is at least one part, and no more parts than pages left. With 10 pages and 3 parts,
    // the runs are 0-3, 3-6 and 6-10.
    parts = std::max<std::size_t>(1, std::min(parts, pageEnd_ - pageIndex_));
    // Each part copies the moved-row map collected above, so any run resolves pointers that were
    // found on any page.
    std::vector<RowScanner> out(parts, *this);
    const std::size_t from = pageIndex_, count = pageEnd_ - pageIndex_;
    for (std::size_t i = 0; i < parts; ++i) {
        out[i].pageIndex_ = from + count * i / parts;
        out[i].pageEnd_ = from + count * (i + 1) / parts;
    }
    return out;
}

bool RowScanner::ownPage(std::uint32_t pn, PagePtr& out)
{
    out = file_.page(pn);
    Bytes b(*out);
    // A page counts only when it is a data page whose owner field at offset 4 names this table's
    // definition page.
    return b[0] == kPageData && rd32(b, 4) == def_.page;
}

void RowScanner::collectMovedRows()
{
    // A moved row's old slot holds a pointer (flag 0x4000); the row itself sits in a
    // slot flagged 0x8000 elsewhere. Only rows some live pointer refers to are live.
    for (std::uint32_t pn : pages_) {
        PagePtr p;
        if (!ownPage(pn, p))
            continue;
        Bytes b(*p);
        std::uint16_t n = dataPageRowCount(b);
        // A RowAddress holds the slot in one byte, so slots past 255 are ignored here.
        for (std::uint16_t i = 0; i < n && i < 256; ++i) {
            RowSlot s = dataPageSlot(b, i);
            if (s.flags != kRowOverflow)
                continue;
            RowAddress target = RowAddress::fromPacked(rd32(b.subspan(s.start, s.end - s.start), 0, "overflow row pointer"));
            // The map is keyed by where the row's data sits, and the value is the pointer's slot,
            // which is the address readers see.
            moved_.emplace(target.packed(), RowAddress{pn, std::uint8_t(i)});
        }
    }
}

bool RowScanner::next()
{
    if (!collected_) {
        collectMovedRows();
        collected_ = true;
    }
    for (;;) {
        if (page_) {
            Bytes p(*page_);
            while (++slot_ < rowCount_) {
                if (slot_ > 255)
                    corrupt("data page " + std::to_string(pages_[pageIndex_ - 1]) + " has more rows than addressable");
                RowSlot s = dataPageSlot(p, std::uint16_t(slot_));
                RowAddress here{pages_[pageIndex_ - 1], std::uint8_t(slot_)};
                // Flags 0 mark a plain row, whose address is its own slot.
                if (s.flags == 0) {
                    addr_ = dataAddr_ = here;
                } else if (s.flags == kRowDeleted) {
                    auto it = moved_.find(here.packed());
                    if (it == moved_.end())
                        continue; // a moved row nobody points to any more
                    addr_ = it->second;
                    dataAddr_ = here;
                } else {
                    continue; // deleted, or the pointer of a moved row (read where the row is)
                }
                if (s.start < kDataRowTableOffset || s.start > s.end || s.end > p.size())
                    corrupt("row " + std::to_string(slot_) + " has an impossible position on its page");
                row_ = p.subspan(s.start, s.end - s.start);
                return true;
            }
            // The page is exhausted; dropping it makes the loop load the next page.
            page_.reset();
        }
        // pageEnd_ bounds this scanner's own run, so the parts made by split never read the same
        // page.
        if (pageIndex_ >= pageEnd_)
            return false;
        std::uint32_t pn = pages_[pageIndex_++];
        PagePtr p;
        if (!ownPage(pn, p))
            continue; // not one of this table's data pages
        rowCount_ = dataPageRowCount(Bytes(*p));
        page_ = p;
        slot_ = -1;
    }
}

} // namespace jet
