#pragma once

// Dates as printed on the documents: "04.05.2026 poniedziałek".

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantorelle::documents {

// Weekday names by ISO weekday, Monday 1 to Sunday 7; index 0 is empty text.
inline const QStringList POLISH_DAYS{
    QString(),
    QStringLiteral("poniedziałek"),
    QStringLiteral("wtorek"),
    QStringLiteral("środa"),
    QStringLiteral("czwartek"),
    QStringLiteral("piątek"),
    QStringLiteral("sobota"),
    QStringLiteral("niedziela"),
};

// The date of a "YYYY-MM-DD" text; nullopt when the text is not such a date.
std::optional<QDate> parse_iso_date(const QString& date_str);

// The Polish weekday of a valid date ("poniedziałek"); empty for an invalid one.
QString polish_weekday(const QDate& date);

// "2026-05-04" gives "04.05.2026 poniedziałek". A text that does not parse is
// returned unchanged; a null text gives empty text.
QString format_date_header(const QString& date_str);

} // namespace vantorelle::documents
