#pragma once

#include <memory>

#include "core/code_page.h"
#include "dataset/field_value.h"
#include "importer/import_column.h"
#include "sql/dialect.h"
#include "sql/sql_value.h"

namespace tessomar::importer {

// Turns source field values into what the server receives: text converted from the
// source's code page to UTF-8, numbers in their locale-independent text form, dates in ISO
// form, memo text as text and binary fields as bytes. A field without a value is SQL NULL,
// except that a text field gives the empty text and an integer field 0.
class TValueConverter {
public:
    // Code page 0 or 65001 means the text already is UTF-8. With `blankAsNull` a text
    // field without a value (blank) is NULL rather than the empty text.
    TValueConverter(sql::TDialect dialect, core::TCodePage sourceCodePage,
                    bool blankAsNull = false);
    ~TValueConverter();

    sql::TSqlValue Convert(const dataset::TFieldValue& value, const TImportColumn& column);
    // The same into an existing value, reusing the room of its text: the copy converts
    // every field of every record.
    void Convert(const dataset::TFieldValue& value, const TImportColumn& column,
                 sql::TSqlValue& into);

private:
    sql::TDialect dialect_;
    bool blankAsNull_;
    std::unique_ptr<core::TCodePageConverter> text_;
};

}  // namespace tessomar::importer
