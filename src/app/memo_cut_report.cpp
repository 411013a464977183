/*
 * Gathers the memos reported as cut and sums them up in one message that names the first ten and
 * counts the rest.
 */
#include "app/memo_cut_report.h"

#include <QStringList>

namespace tessomar::app {

namespace {

// Beyond this many the memos cut are counted, not named.
constexpr int kNamedCuts = 10;

}  // namespace

void TMemoCutReport::Add(const dbf::TDbfWarning& warning)
{
    // The set drops a repeated pair of record and field, and sorts by record number, then by field
    // name.
    if (warning.Kind == dbf::dwMemoCut) cuts_.emplace(warning.RecNo, warning.FieldName);
}

QString TMemoCutReport::Text() const
{
    QStringList named;
    for (const auto& [recNo, field] : cuts_) {
        if (named.size() == kNamedCuts) break;
        named << QString("record %1, campo %2").arg(recNo).arg(QString::fromStdString(field));
    }
    const int count = static_cast<int>(cuts_.size());
    QString text = count == 1 ? QString(
                                    "Un memo finisce oltre la fine del file dei memo ed è "
                                    "stato importato fino a dove arriva:\n")
                              : QString(
                                    "%1 memo finiscono oltre la fine del file dei memo e "
                                    "sono stati importati fino a dove arrivano:\n")
                                    .arg(count);
    text += named.join(u'\n');
    // With 13 cuts, ten are named and the text ends in "e altri 3."; with exactly ten nothing is
    // added.
    if (count > kNamedCuts) text += QString("\ne altri %1.").arg(count - kNamedCuts);
    return text;
}

}  // namespace tessomar::app
