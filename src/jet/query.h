// The SELECT subset the grade file needs:
//
//   SELECT * FROM table [WHERE condition] [ORDER BY column [ASC|DESC] {, column [ASC|DESC]}]
//   condition := term {OR term};  term := factor {AND factor};  factor := NOT factor |
//                (condition) | operand op operand | operand [NOT] LIKE operand |
//                operand IS [NOT] NULL
//   op := = <> < > <= >=;  operand := column | [column] | 'text' ('' inside) | number |
//         TRUE | FALSE | NULL | ?
//
// Values from outside always go in as `?` parameters. Comparisons follow SQL: anything
// compared with NULL is unknown (not true), NOT unknown stays unknown. Text compares
// without regard to case (the General sort order for letters and digits); numbers, dates
// and Booleans by value. LIKE uses * (any run) and ? (one character), also % and _.
// ORDER BY sorts by each column's own type, NULL first; ties keep storage order.
#pragma once

#include "jet/resultset.h"
#include "jet/tabledef.h"
#include "jet/value.h"

#include <memory>
#include <string>
#include <vector>

namespace jet {

class Database;
class PageFile;

// Every row of the table `def` (resolved by Database::tableDef beforehand) as
// "SELECT * FROM table" gives them: same rows, order and addresses. Read by up to `threads`
// threads, each over a consecutive run of the table's pages; the caller's thread reads the
// first. Of several failures the one of the earliest run is thrown (the one a single
// thread would have met). Reads only pages (PageFile::page), so other threads may read the
// same file meanwhile; nothing may write to it until this returns.
ResultSet readAllRows(PageFile& file, std::shared_ptr<const TableDef> def, unsigned threads = 1);

// Parses and runs `sql` on `db`. Throws QuerySyntax (with position), QueryParameter,
// NoSuchTable, NoSuchColumn.
ResultSet runQuery(Database& db, const std::string& sql, const std::vector<Value>& params);

// Checks the statement without running it (column names are not checked).
void checkQuerySyntax(const std::string& sql);

// The comparison used by WHERE and ORDER BY: <0, 0, >0. Both values must be non-NULL.
int compareValues(const Value& a, const Value& b);
// LIKE matching with * ? % _ wildcards, case-insensitive.
bool likeMatch(std::string_view text, std::string_view pattern);

} // namespace jet
