#pragma once

// The three sums of the census step. They follow the hospital's ward naming:
// the KPZ age groups, every ŻOLiM ward, the caregivers cards of the wards and
// the individual diets.

#include <QMap>
#include <QString>

namespace vantorelle {

struct CensusSummaries {
    int kpz = 0;        // KPZ groups 2-3, 4-9 and 10-18
    int zolim = 0;      // every ŻOLiM ward
    int caregivers = 0; // caregivers cards of the wards ("Opiekun")
    int total = 0;      // kpz + zolim + caregivers + individual total
    bool operator==(const CensusSummaries& other) const = default;
};

// The matching form of a group name: compatibility decomposition, combining
// marks dropped ("Ż" -> "z"), case-folded, whitespace runs collapsed to one
// space, ends trimmed. A null text gives an empty text.
QString _normalized_group_name(const QString& text);

// The ward that only buys lunches ("Wykupione obiady D03", in any case,
// spacing or with or without Polish marks).
bool is_purchased_d03_ward(const QString& ward_name);

// Sums of the patients by label ("{ward} {diet}"). A label may count in
// several sums; labels of other wards count in none.
CensusSummaries calculate_census_summaries(const QMap<QString, int>& totals_by_label, int individual_total);

} // namespace vantorelle
