#include "jet/query.h"

#include "jet/database.h"

namespace jet {

ResultSet::ResultSet(std::shared_ptr<const TableDef> def, std::vector<ResultRow> rows) : def_(std::move(def)), rows_(std::move(rows)) {}

bool ResultSet::next()
{
    if (pos_ < long(rows_.size()))
        ++pos_;
    return atRow();
}

const ResultRow& ResultSet::row() const
{
    if (!atRow())
        throw JetError(ErrorKind::NoSuchColumn, "the result is not on a row");
    return rows_[std::size_t(pos_)];
}

const Value& ResultSet::value(std::size_t column) const
{
    const ResultRow& r = row();
    if (column >= r.values.size())
        throw JetError(ErrorKind::NoSuchColumn, "column index " + std::to_string(column) + " out of range");
    return r.values[column];
}

const Value& ResultSet::value(std::string_view name) const
{
    int i = def_ ? def_->columnIndex(name) : -1;
    if (i < 0)
        throw JetError(ErrorKind::NoSuchColumn, "the result has no column named '" + std::string(name) + "'");
    return value(std::size_t(i));
}

ResultSet runQuery(Database&, const std::string&, const std::vector<Value>&)
{
    throw JetError(ErrorKind::Unsupported, "queries are not available yet");
}

} // namespace jet
