/*
 * Turns the master's current record into a one-key range on the detail table. Events from the
 * master arrive in DataEvent, which calls Apply; Apply evaluates the key expression through
 * MasterValue and sets the range, or cancels it when there is no record to take a key from. The
 * parser is built on first need and kept between events.
 */
#include "dbf/dbf_master_link.h"

#include "core/code_page.h"
#include "dbf/dbf_table.h"

namespace tessomar::dbf {

TDbfMasterLink::TDbfMasterLink(TDbfTable& detail, TDbfTable& master, std::string fields)
    : detail_(detail), master_(master), fields_(std::move(fields))
{
    master_.AddObserver(this);
}

TDbfMasterLink::~TDbfMasterLink() { master_.RemoveObserver(this); }

void TDbfMasterLink::DataEvent(dataset::TDataEvent event, const dataset::TField*)
{
    // The parser holds a reference to the master's open file, so it must go before Apply runs on a
    // master that has closed or reopened.
    if (event == dataset::deActiveChanged) parser_.reset();
    if (event == dataset::deActiveChanged || event == dataset::deScroll ||
        event == dataset::deDataSetChange) {
        Apply();
    }
}

void TDbfMasterLink::Apply()
{
    // A range needs an index order to lie in; without one the detail stays as it is.
    if (!detail_.Active() || detail_.IndexFile() == nullptr) return;
    const std::uint8_t* record = master_.Active() ? master_.CurrentRecord() : nullptr;
    if (record == nullptr || master_.DbfFile() == nullptr || fields_.empty() ||
        (master_.Eof() && master_.Bof())) {
        detail_.CancelRange();
        return;
    }
    const dataset::TFieldValue value = MasterValue();
    // Equal bounds leave the detail records whose key matches this one value.
    detail_.SetRange(value, value);
}

// Text travels from the master's code page to the detail's through UTF-8.
dataset::TFieldValue TDbfMasterLink::MasterValue()
{
    if (!parser_) {
        parser_ = std::make_unique<TDbfParser>(*master_.DbfFile());
        parser_->ParseExpression(fields_);
    }
    const TExprValue& value = parser_->EvaluateRecord(master_.CurrentRecord());
    switch (parser_->ResultType()) {
        case etString: {
            const std::string text(value.Text());
            const core::TCodePage from = master_.TextCodePage();
            const core::TCodePage to = detail_.TextCodePage();
            return from == to ? text : core::FromUtf8(to, core::ToUtf8(from, text));
        }
        case etInteger:
        case etLargeInt:
        case etBoolean:
            return value.Integer;
        default:
            return value.Number;
    }
}

}  // namespace tessomar::dbf
