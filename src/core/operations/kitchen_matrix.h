#pragma once

// The wide kitchen production sheet as one model: one row per kitchen line of
// the day; per group of diets a column with the number of people and one with
// the grams per person; then the bucket sums and the corrected quantity. The
// kitchen page and the kitchen PDF both render it, so screen and paper show
// the same columns and numbers. Colours are "#rrggbb" text.

#include "core/operations/daily_operations_result.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace vantorelle {

// One pair of columns (people, grams per person) for a group of diets.
struct MatrixGroup {
    QString key;
    QString label;
    QString count_header;
    QString norm_header;
    QString bucket; // "kpz", "zolim", "individual" or "other"
    QString color;  // background of the norm column
    // Only extra groups (everything after the six core groups) carry these.
    std::optional<QString> count_color;
    std::optional<bool> highlight;
    std::optional<int> sort_order;

    bool operator==(const MatrixGroup& other) const = default;
};

struct MatrixColumn {
    QString key; // value key of the rows ("lp", "count:kpz_p02", "sum:all", …)
    QString header;
    QString kind; // index, product, count, norm, sum, total, correction
    QString color = QStringLiteral("#f1f7f5");
    int width = 96;
    std::optional<QString> group;
    bool highlight = false;
    QString tooltip;

    bool operator==(const MatrixColumn& other) const = default;
};

struct MatrixRow {
    KitchenLine source;
    // Column key to value: int for "lp" and counts, text for "product",
    // norms and "correction", double grams for the sums (every sum key is
    // present, also when its column is not shown).
    QVariantMap values;
};

struct KitchenMatrix {
    std::vector<MatrixColumn> columns;
    std::vector<MatrixGroup> groups; // core groups, then extra groups
    std::vector<MatrixRow> rows;
    std::optional<KitchenCensus> census;
};

namespace kitchen_matrix {

// The six fixed core groups of the wards KPZ and ŻOLiM, in column order.
const std::vector<MatrixGroup>& CORE_GROUPS();

// The matrix of a computed day; no database access.
KitchenMatrix build_kitchen_matrix(const DayResult& result);

// The matching form of a text: NFKD, combining marks dropped, lower case,
// every run of characters other than a–z and 0–9 turned into one blank,
// trimmed ("ŻOLiM" → "zolim", "KPZ P01 10–18 lat" → "kpz p01 10 18 lat").
QString _normalized(const QString& text);
// A number for the sheet: integral values as integers, else at most two
// decimals with a decimal comma; nullopt as 0.
QString _format_number(std::optional<double> value);
// Distinct grams per person in order of first appearance, joined with " / ";
// "—" for none.
QString _norm_text(const QList<double>& values);

} // namespace kitchen_matrix

} // namespace vantorelle
