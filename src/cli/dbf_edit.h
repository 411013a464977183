#pragma once

// The changes tessomar-dbf makes to a table: records appended from JSON objects, fields
// set, deletion marks set and cleared, and new tables from a list of fields.

#include <cstdint>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbf/dbf_table.h"

namespace tessomar::cli {

// Input that cannot be used: a malformed object, an unknown field, a record the table
// does not have, a field list that does not parse.
class EBadInput : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Appends one record with the values of a JSON object ({"FIELD": value, ...}); fields left
// out stay blank. Prints the new record's number on a line of its own.
void AppendRecord(dbf::TDbfTable& table, const std::string& json, std::ostream& out);
// Appends one record for every non-blank line of `in`; a bad line stops the run with its
// line number (the records before it are kept).
void AppendRecords(dbf::TDbfTable& table, std::istream& in, std::ostream& out);

// Sets the fields (FIELD=VALUE each) of record recNo, deleted or not.
void SetFields(dbf::TDbfTable& table, std::int32_t recNo,
               const std::vector<std::string>& assignments);

// Marks the records deleted, or clears the mark.
void SetDeleted(dbf::TDbfTable& table, const std::vector<std::int32_t>& recNos, bool deleted);

// Creates the table `path` (which must not exist yet) at a table level (3, 4, 7, 25 or 30)
// with the fields of a list such as "NAME C(20), QTY N(8,0), BORN D, NOTE M".
void CreateTableFromList(const std::string& path, const std::string& fields, int level);

// Gives the table (named, closed) the fields of such a list; fields keep the values of the
// old fields of the same name, new ones start blank.
void RestructureTableFromList(dbf::TDbfTable& table, const std::string& fields,
                              dbf::TNumberOverflow overflow);

}  // namespace tessomar::cli
