#pragma once

#include <string>
#include <vector>

#include "sql/sql_value.h"

namespace tessomar::sql {

// What a column of a server's table holds, as far as a dBase field can take it.
enum TColumnKind {
    ckText,
    ckInteger,
    ckDecimal,
    ckFloat,
    ckBoolean,
    ckDate,
    ckTimestamp,
    ckBinary
};

// One column of a table read back: its name, its kind, and for text and numbers the room
// its values need: characters of the longest text, digits with sign and decimal point of
// the widest number and its decimals (declared by the table, or measured on its rows when
// the table declares none). 0 when there are no values to measure.
struct TTableColumn {
    std::string Name;
    TColumnKind Kind = ckText;
    int Width = 0;
    int Decimals = 0;
};

// The rows of one table, one at a time, in one fixed text form per kind: integers and
// decimals as digits ("-12.50", every digit the server holds), floating-point numbers as
// the server's shortest exact text, Booleans "1" or "0", dates "YYYY-MM-DD", timestamps
// "YYYY-MM-DD HH:MM:SS.mmm"; text as UTF-8, bytes as binary values, NULL as NULL. Only one
// row is held in memory at a time. The driver must outlive its reader, and its connection
// runs nothing else while the reader is open.
class TTableReader {
public:
    virtual ~TTableReader() = default;

    const std::vector<TTableColumn>& Columns() const { return columns_; }
    // The next row into `row` (a value per column); false after the last.
    virtual bool Next(std::vector<TSqlValue>& row) = 0;

protected:
    std::vector<TTableColumn> columns_;
};

// The widest dBase character field; longer text goes to a memo.
inline constexpr int kMaxCharacterWidth = 254;

}  // namespace tessomar::sql
