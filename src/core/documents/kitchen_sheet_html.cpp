/*
 * Renders one page of the kitchen sheet as an HTML document, from a day's result, its kitchen
 * matrix and a KitchenPage. The page chooses which matrix columns print and their percent widths,
 * a row range, whether lines are drawn as cell gaps, and whether the census cards, missing-census
 * warning and signature appear. build_kitchen_html builds the matrix itself and renders it through
 * whole_kitchen_sheet as a single page. Cell texts come from kitchen_cell_text, which writes grams
 * and corrections with a blank as thousands separator and a decimal comma. The signature reads the
 * dietitian from the facility settings on every render.
 */
#include "core/documents/kitchen_sheet_html.h"

#include "core/documents/html_text.h"
#include "core/documents/polish_dates.h"
#include "core/operations/kitchen_matrix.h"
#include "core/shell/app_config.h"
#include "core/shell/polish_plural.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace vantorelle::documents {

namespace {

// A census entry with exactly this name gets no ward chip of its own. The card shows
// `caregivers_total` under this name instead.
const QString CAREGIVERS_ENTRY_NAME = QStringLiteral("Wykupione pracownicy");

// The font sizes of th (6.7pt), td (7.6pt), product cells (8pt) and meal rows (8.8pt) have to stay
// equal to KitchenPrintSizes, which callers use to measure columns before the layout.
const QString KITCHEN_STYLE = QStringLiteral(
    "body { margin: 5pt 6pt; font-family: 'Segoe UI', Arial, sans-serif; color: #0f172a; }\n"
    ".date { text-align: center; font-size: 14pt; font-weight: bold; margin-bottom: 4pt; }\n"
    "table.census { width: 100%; border-collapse: collapse; margin-bottom: 5pt; }\n"
    "td.census-card { background-color: #f8fbfa; border: 1px solid #8ba49c; padding: 4px 6px; vertical-align: top; }\n"
    ".census-title { font-size: 8.5pt; font-weight: bold; text-transform: uppercase; color: #173d35; }\n"
    ".census-value { font-size: 12pt; font-weight: bold; color: #0f6b5c; }\n"
    ".census-details { font-size: 7.3pt; }\n"
    ".census-entry { border: 1px solid #9fb3ad; white-space: nowrap; }\n"
    "table.production { width: 100%; border-collapse: collapse; table-layout: fixed; }\n"
    "thead { display: table-header-group; }\n"
    "th { font-size: 6.7pt; font-weight: bold; text-align: center; vertical-align: middle; border: 1px solid #64748b; padding: 2px; }\n"
    "td { font-size: 7.6pt; text-align: center; vertical-align: middle; border: 1px solid #94a3b8; padding: 2px 3px; }\n"
    "tr.product-row { background-color: #ffffff; page-break-inside: avoid; }\n"
    "tr.meal-row { page-break-after: avoid; }\n"
    "td.meal-row { background-color: #d1e8e0; color: #0f513f; font-size: 8.8pt; font-weight: bold; text-align: left; "
    "border-top: 2px solid #64748b; border-bottom: 2px solid #64748b; }\n"
    "td.kind-product { text-align: left; font-size: 8pt; }\n"
    "td.kind-sum, td.kind-total, td.kind-correction { font-weight: bold; white-space: nowrap; }\n"
    "td.no-data { text-align: center; color: #64748b; font-size: 8pt; }\n"
    ".warning { color: #92400e; background-color: #fffbeb; border: 1px solid #fde68a; font-size: 6.5pt; "
    "padding: 3px 5px; margin-top: 5pt; }\n"
    ".signature { text-align: right; font-size: 7pt; margin-top: 10pt; }\n"
    // A table of many pages draws its 1 px lines as the gaps between cells:
    // the same look as collapsed borders at a fraction of the layout work.
    "table.grid { border-collapse: separate; }\n"
    "table.grid th, table.grid tr.product-row td { border-width: 0; }\n"
    ".signature-caption { font-size: 6pt; color: #64748b; }\n");

const QString HIGHLIGHT_BACKGROUND = QStringLiteral("#e8f7f2");
const QString CORRECTION_TEXT_COLOR = QStringLiteral("#0f766e");
const QString DASH = QStringLiteral("—");

// A blank goes before each digit whose count of remaining digits is a multiple of three. Example:
// "2700" has size 4; at i = 1, 4-1 = 3, giving "2 700". Expects digits only, without a sign.
QString group_digits(const QString& digits)
{
    QString grouped;
    const qsizetype size = digits.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (i > 0 && (size - i) % 3 == 0) {
            grouped += QLatin1Char(' ');
        }
        grouped += digits[i];
    }
    return grouped;
}

// "-2700.50" style text to "-2 700,5": grouped integer part, fraction without
// trailing zeros.
QString group_plain_number(QString plain)
{
    // The sign is taken off first, so that the grouping counts digits only.
    QString sign;
    if (plain.startsWith(QLatin1Char('-'))) {
        sign = QStringLiteral("-");
        plain.remove(0, 1);
    }
    QString integer = plain;
    QString fraction;
    const qsizetype point = plain.indexOf(QLatin1Char('.'));
    if (point >= 0) {
        integer = plain.left(point);
        fraction = plain.mid(point + 1);
        // Trailing zeros go: "2700.50" keeps fraction "5". "3.00" keeps no fraction and prints
        // "3".
        while (fraction.endsWith(QLatin1Char('0'))) {
            fraction.chop(1);
        }
    }
    QString text = group_digits(integer);
    if (!fraction.isEmpty()) {
        text += QLatin1Char(',') + fraction;
    }
    // A small negative value formatted to two decimals gives "-0.00", which comes out as "0" here,
    // so the sign is dropped.
    if (text == QLatin1String("0")) {
        return text; // no "-0" for a value that rounds to zero
    }
    return sign + text;
}

QString weekday_title(const QString& date_str)
{
    const std::optional<QDate> date = parse_iso_date(date_str);
    // Empty when the date does not parse; callers then use a fallback title.
    return date.has_value() ? polish_weekday(*date).toUpper() : QString();
}

double number_value(const QVariant& value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    // Non-numeric, NaN or infinite values count as 0, so their cells print as a dash.
    return ok && std::isfinite(number) ? number : 0.0;
}

// Builds one half-width card: the title, the patient total with the Polish plural, and a chip per
// ward.
QString census_card(const QString& title, const CensusOverview& overview, const KitchenMatrix& matrix)
{
    // A chip takes the colour of the matrix group of its ward, if there is one.
    auto group_color = [&matrix](const QString& name) -> std::optional<QString> {
        // Names match after kitchen_matrix::_normalized on both sides. The first matching group's
        // colour wins, otherwise a fixed default is used.
        const QString wanted = kitchen_matrix::_normalized(name);
        for (const MatrixGroup& group : matrix.groups) {
            if (kitchen_matrix::_normalized(group.label) == wanted) {
                return group.color;
            }
        }
        return std::nullopt;
    };
    QStringList chips;
    for (const CensusWardEntry& entry : overview.entries) {
        if (entry.name == CAREGIVERS_ENTRY_NAME) {
            continue;
        }
        // A ward with a blank name is shown as "Bez oddziału" and looked up under that name for
        // its colour.
        const QString name = entry.name.trimmed().isEmpty() ? QStringLiteral("Bez oddziału") : entry.name;
        chips << QStringLiteral("<span class=\"census-entry\" style=\"background-color: %1;\">%2: <b>%3</b> os.</span>")
                     .arg(group_color(name).value_or(QStringLiteral("#eef2f7")), escape_html(name),
                          QString::number(entry.count));
    }
    // The caregivers chip is added for any non-zero total, negative ones included.
    if (overview.caregivers_total != 0) {
        chips << QStringLiteral("<span class=\"census-entry\" style=\"background-color: %1;\">%2: %3 os.</span>")
                     .arg(group_color(CAREGIVERS_ENTRY_NAME).value_or(QStringLiteral("#dff4ec")), CAREGIVERS_ENTRY_NAME,
                          QString::number(overview.caregivers_total));
    }
    const QString details = chips.isEmpty() ? QStringLiteral("Brak wpisanej obsady oddziałów") : chips.join(QLatin1Char(' '));
    return QStringLiteral("<td class=\"census-card\" width=\"50%\" bgcolor=\"#f8fbfa\">"
                          "<div class=\"census-title\">%1</div>"
                          "<div class=\"census-value\">%2</div>"
                          "<div class=\"census-details\">%3</div></td>")
        .arg(escape_html(title),
             polish_plural::count_text(overview.patient_total, QStringLiteral("pacjent"), QStringLiteral("pacjentów"),
                                       QStringLiteral("pacjentów")),
             details);
}

} // namespace

QString _fmt_grams(std::optional<double> value)
{
    // A missing or non-finite value prints as "0 g". The value is rounded to two decimals before
    // grouping. Example: 2700.5 → "2700.50" → "2 700,5 g".
    const double grams = value.has_value() && std::isfinite(*value) ? *value : 0.0;
    return group_plain_number(QString::number(grams, 'f', 2)) + QStringLiteral(" g");
}

QString _fmt_quantity(const QString& text)
{
    // Capture 1 is the integer digits, capture 2 the digits after a '.' or ',', and capture 3 the
    // rest as unit. DotMatchesEverythingOption lets the unit run across line breaks.
    static const QRegularExpression leading_number(QStringLiteral("^([0-9]+)(?:[.,]([0-9]+))?\\s*(.*)$"),
                                                   QRegularExpression::DotMatchesEverythingOption);
    if (text.isEmpty()) {
        return QString();
    }
    QStringList parts;
    // Parts are split on the exact text " + ". A part that does not begin with a digit is kept,
    // only trimmed.
    for (const QString& raw_part : text.split(QStringLiteral(" + "))) {
        const QString part = raw_part.trimmed();
        const QRegularExpressionMatch match = leading_number.match(part);
        if (!match.hasMatch()) {
            parts << part;
            continue;
        }
        const QString integer_digits = match.captured(1);
        const QString fraction_digits = match.captured(2);
        const QString unit = match.captured(3).trimmed();
        QString number;
        // An empty fraction also counts as integral, since 0 zeros equals size 0. Example: "2.00
        // kg" prints "2 kg".
        const bool integral = fraction_digits.count(QLatin1Char('0')) == fraction_digits.size();
        if (integral) {
            QString digits = integer_digits;
            // Leading zeros are dropped but one digit always stays: "007" gives "7", "000" gives
            // "0".
            while (digits.size() > 1 && digits.startsWith(QLatin1Char('0'))) {
                digits.remove(0, 1);
            }
            number = group_digits(digits);
        } else {
            const double value = (integer_digits + QLatin1Char('.') + fraction_digits).toDouble();
            // %g keeps at most six significant digits and does no thousands grouping: "2.50" gives
            // "2,5", and 1234.567 gives "1234,57".
            number = QString::asprintf("%g", value).replace(QLatin1Char('.'), QLatin1Char(','));
        }
        parts << (unit.isEmpty() ? number : number + QLatin1Char(' ') + unit);
    }
    return parts.join(QStringLiteral(" + "));
}

QString kitchen_cell_text(const MatrixColumn& column, const QVariant& value)
{
    // A value missing from the row arrives as an invalid QVariant, so it converts to 0 or empty
    // text and prints as a dash for counts, sums, totals, norms and corrections. Other kinds print
    // their raw text.
    const QString& kind = column.kind;
    if (kind == QLatin1String("count")) {
        const qint64 count = value.toLongLong();
        return count == 0 ? DASH : QString::number(count);
    }
    if (kind == QLatin1String("norm")) {
        const QString text = value.toString();
        return text.isEmpty() ? DASH : text;
    }
    if (kind == QLatin1String("sum") || kind == QLatin1String("total")) {
        const double grams = number_value(value);
        return grams == 0.0 ? DASH : _fmt_grams(grams);
    }
    if (kind == QLatin1String("correction")) {
        const QString text = _fmt_quantity(value.toString());
        return text.isEmpty() ? DASH : text;
    }
    return value.toString();
}

namespace {

QString meal_title(const MatrixRow& row)
{
    // A blank meal name becomes "Posiłek" both for the meal header and for the comparison that
    // finds meal changes, so consecutive unnamed meals read as one meal.
    return row.source.meal_name.trimmed().isEmpty() ? QStringLiteral("Posiłek") : row.source.meal_name;
}

} // namespace

KitchenPage whole_kitchen_sheet(const KitchenMatrix& matrix)
{
    KitchenPage page;
    double total_width = 0.0;
    for (const MatrixColumn& column : matrix.columns) {
        // Negative widths count as 0. Example: widths 10, 30, 60 give 10%, 30%, 60%. When every
        // width is 0, each column gets an equal share. `spaced_grid` stays false.
        total_width += std::max(column.width, 0);
    }
    const int column_count = static_cast<int>(matrix.columns.size());
    for (int i = 0; i < column_count; ++i) {
        const MatrixColumn& column = matrix.columns[static_cast<size_t>(i)];
        page.columns.push_back(i);
        page.widths.push_back(total_width > 0.0 ? std::max(column.width, 0) * 100.0 / total_width
                                                : 100.0 / static_cast<double>(column_count));
    }
    page.first_row = 0;
    page.end_row = static_cast<int>(matrix.rows.size());
    page.census = true;
    page.warning = true;
    page.signature = true;
    return page;
}

QString build_kitchen_html(const DayResult& result, const QString& date)
{
    const KitchenMatrix matrix = kitchen_matrix::build_kitchen_matrix(result);
    return build_kitchen_page_html(result, matrix, date, whole_kitchen_sheet(matrix));
}

QString build_kitchen_page_html(const DayResult& result, const KitchenMatrix& matrix, const QString& date,
                                const KitchenPage& page)
{
    std::vector<const MatrixColumn*> columns;
    QStringList widths;
    // Columns outside the matrix are skipped, and `widths` grows only with `columns`, so the two
    // stay aligned for `widths.at(i)` below. A missing width falls back to an equal share of all
    // the page's column entries, including skipped ones.
    for (size_t i = 0; i < page.columns.size(); ++i) {
        const int index = page.columns[i];
        if (index < 0 || index >= static_cast<int>(matrix.columns.size())) {
            continue;
        }
        columns.push_back(&matrix.columns[static_cast<size_t>(index)]);
        const double share = i < page.widths.size() ? page.widths[i] : 100.0 / static_cast<double>(page.columns.size());
        widths << QString::number(share, 'f', 3) + QLatin1Char('%');
    }
    const qsizetype column_count = static_cast<qsizetype>(columns.size());
    const QString span = QString::number(column_count);
    // The row range is clamped to [0, rows] and the end to at least the start. A bad range then
    // prints no rows instead of reading out of range.
    const int first_row = std::clamp(page.first_row, 0, static_cast<int>(matrix.rows.size()));
    const int end_row = std::clamp(page.end_row, first_row, static_cast<int>(matrix.rows.size()));

    QString html;
    html += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Rozpiska dla kuchni</title>\n<style>\n");
    html += KITCHEN_STYLE;
    html += QStringLiteral("</style></head>\n<body>\n");
    html += QStringLiteral("<div class=\"date\" align=\"center\">%1</div>\n").arg(escape_html(format_date_header(date)));

    if (page.census) {
        // Census cards: the operating day, and the day whose census feeds the breakfasts.
        QString today_title = weekday_title(date);
        if (today_title.isEmpty()) {
            today_title = QStringLiteral("DZIEŃ WYDANIA");
        }
        // The breakfast card uses `previous_date`, else the day before `date`. When neither yields
        // a date, its title is "POPRZEDNI DZIEŃ".
        QString breakfast_day = result.previous_date;
        if (breakfast_day.isEmpty()) {
            if (const std::optional<QDate> day = parse_iso_date(date)) {
                breakfast_day = day->addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
            }
        }
        const QString breakfast_weekday = weekday_title(breakfast_day);
        const QString breakfast_title = breakfast_weekday.isEmpty() ? QStringLiteral("POPRZEDNI DZIEŃ")
                                                                    : QStringLiteral("ŚNIADANIE - ") + breakfast_weekday;
        // The matrix's own census is used when set, otherwise the one in the day result.
        const KitchenCensus census = matrix.census.value_or(result.kitchen_census);
        html += QStringLiteral("<table class=\"census\" width=\"100%\" cellspacing=\"0\" cellpadding=\"4\"><tr>");
        html += census_card(today_title, census.today, matrix);
        html += census_card(breakfast_title, census.breakfast, matrix);
        html += QStringLiteral("</tr></table>\n");
    }

    // The production table.
    html += page.spaced_grid ? QStringLiteral("<table class=\"production grid\" width=\"100%\" cellspacing=\"1\" cellpadding=\"2\" "
                                              "bgcolor=\"#94a3b8\">\n<colgroup>")
                             : QStringLiteral("<table class=\"production\" width=\"100%\" cellspacing=\"0\" cellpadding=\"2\">\n<colgroup>");
    for (const QString& width : widths) {
        html += QStringLiteral("<col width=\"%1\"/>").arg(width);
    }
    html += QStringLiteral("</colgroup>\n<thead><tr>");
    for (qsizetype i = 0; i < column_count; ++i) {
        const MatrixColumn& column = *columns[static_cast<size_t>(i)];
        html += QStringLiteral("<th class=\"kind-%1\" width=\"%2\" bgcolor=\"%3\" style=\"background-color: %3;\">%4</th>")
                    .arg(escape_html(column.kind), widths.at(i), escape_html(column.color),
                         escape_multiline(column.header));
    }
    html += QStringLiteral("</tr></thead>\n<tbody>\n");

    // The no-data row depends on the whole matrix being empty, not on the page's row range.
    if (matrix.rows.empty()) {
        html += QStringLiteral("<tr><td class=\"no-data\" colspan=\"%1\">Brak zaplanowanych produktów na ten dzień.</td></tr>\n")
                    .arg(span);
    }
    std::optional<QString> previous_meal;
    // Seeding from the row just before the page lets the first row tell a continued meal from a
    // new one.
    if (first_row > 0) {
        previous_meal = meal_title(matrix.rows[static_cast<size_t>(first_row) - 1]);
    }
    for (int index = first_row; index < end_row; ++index) {
        const MatrixRow& row = matrix.rows[static_cast<size_t>(index)];
        const QString meal = meal_title(row);
        // On the page's first row, `previous_meal` is not dereferenced when unset thanks to the
        // short-circuit; later it is always set. Example: rows 0–2 are "Obiad" and the page starts
        // at row 1, giving the header "OBIAD (cd.)".
        if (index == first_row || *previous_meal != meal) {
            // A page that starts inside a meal repeats its name.
            const bool continued = index == first_row && previous_meal.has_value() && *previous_meal == meal;
            html += QStringLiteral("<tr class=\"meal-row\"><td class=\"meal-row\" colspan=\"%1\" align=\"left\" "
                                   "bgcolor=\"#d1e8e0\">%2</td></tr>\n")
                        .arg(span, escape_html(meal.toUpper()) + (continued ? QStringLiteral(" (cd.)") : QString()));
            previous_meal = meal;
        }
        const bool has_correction = !row.source.correction.trimmed().isEmpty();
        html += QStringLiteral("<tr class=\"product-row\">");
        for (const MatrixColumn* column_pointer : columns) {
            const MatrixColumn& column = *column_pointer;
            const QString text = escape_html(kitchen_cell_text(column, row.values.value(column.key)));
            QString background;
            QString style;
            // Norm and highlight columns take their column colour first. Totals are tinted. A
            // correction cell is tinted with coloured text only when the row's correction text is
            // not blank.
            if (column.kind == QLatin1String("norm") || column.highlight) {
                background = column.color;
            } else if (column.kind == QLatin1String("total")) {
                background = HIGHLIGHT_BACKGROUND;
            } else if (column.kind == QLatin1String("correction") && has_correction) {
                background = HIGHLIGHT_BACKGROUND;
                style = QStringLiteral(" color: %1;").arg(CORRECTION_TEXT_COLOR);
            }
            if (background.isEmpty() && page.spaced_grid) {
                background = QStringLiteral("#ffffff"); // white cells between the grid's lines
            }
            if (!background.isEmpty()) {
                // The background goes first, so a correction's text colour follows it in the same
                // style attribute.
                style = QStringLiteral("background-color: %1;").arg(escape_html(background)) + style;
            }
            const QString attributes = style.isEmpty() ? QString()
                                                       : QStringLiteral(" style=\"%1\"").arg(style.trimmed());
            const QString content = column.kind == QLatin1String("product") ? QStringLiteral("<b>%1</b>").arg(text) : text;
            html += QStringLiteral("<td class=\"kind-%1\"%2>%3</td>").arg(escape_html(column.kind), attributes, content);
        }
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</tbody>\n</table>\n");

    // Only when asked and dates are missing. Each missing date is formatted like the page's
    // header.
    if (page.warning && !result.missing_census_dates.isEmpty()) {
        QStringList dates;
        for (const QString& missing : result.missing_census_dates) {
            dates << escape_html(format_date_header(missing));
        }
        html += QStringLiteral("<div class=\"warning\"><b>Uwaga:</b> brakuje liczby osób dla części diet: %1. "
                               "Odpowiadające ilości policzono jako 0.</div>\n")
                    .arg(dates.join(QStringLiteral(", ")));
    }

    if (page.signature) {
        // The dietitian is read from the facility settings on every call. A blank value prints no
        // signature.
        const QString dietitian = app_config::get_facility().value(QStringLiteral("dietitian")).toString().trimmed();
        if (!dietitian.isEmpty()) {
            html += signature_block(dietitian, QStringLiteral("signature"), QStringLiteral("signature-caption"));
        }
    }
    html += QStringLiteral("</body></html>\n");
    return html;
}

} // namespace vantorelle::documents
