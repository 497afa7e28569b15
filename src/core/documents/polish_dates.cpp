/*
 * Turns ISO "YYYY-MM-DD" texts into the printed header "dd.MM.yyyy weekday": parse_iso_date checks
 * the text, polish_weekday looks the name up in POLISH_DAYS, and format_date_header joins both,
 * falling back to the input text.
 */
#include "core/documents/polish_dates.h"

namespace vantorelle::documents {

std::optional<QDate> parse_iso_date(const QString& date_str)
{
    // Exactly ten characters are required, so shorter or longer variants fail before parsing;
    // fromString then turns down impossible days such as "2026-02-30".
    if (date_str.size() != 10) {
        return std::nullopt;
    }
    const QDate date = QDate::fromString(date_str, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) {
        return std::nullopt;
    }
    return date;
}

QString polish_weekday(const QDate& date)
{
    if (!date.isValid()) {
        return QString();
    }
    const int weekday = date.dayOfWeek();
    if (weekday < 1 || weekday >= POLISH_DAYS.size()) {
        return QString();
    }
    return POLISH_DAYS.at(weekday);
}

QString format_date_header(const QString& date_str)
{
    if (date_str.isNull()) {
        return QString(QLatin1String(""));
    }
    const std::optional<QDate> date = parse_iso_date(date_str);
    if (!date.has_value()) {
        return date_str;
    }
    return date->toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') + polish_weekday(*date);
}

} // namespace vantorelle::documents
