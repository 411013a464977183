#pragma once

#include <QLocale>
#include <QString>

namespace tessomar::app {

// The wizard speaks Italian whatever the system's language: counts are grouped by
// thousands the Italian way (1.980.140).
inline QLocale ItalianLocale() { return QLocale(QLocale::Italian, QLocale::Italy); }

inline QString CountText(long long count) { return ItalianLocale().toString(count); }

}  // namespace tessomar::app
