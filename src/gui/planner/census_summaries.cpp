/*
 * Reduces ward-and-diet labels to the census sums. Each label is first brought to one matching
 * form (marks stripped, case-folded, spacing collapsed) and then tested by prefix and substring
 * against the KPZ age groups, the ŻOLiM prefix and the caregiver word. The purchased-lunch ward
 * check uses the same form for an exact match.
 */
#include "gui/planner/census_summaries.h"

#include <QStringList>

namespace vantorelle {

namespace {

// Age groups of the KPZ wards, written with a hyphen-minus.
const QStringList& kpz_age_markers()
{
    static const QStringList markers{QStringLiteral("2-3"), QStringLiteral("4-9"), QStringLiteral("10-18")};
    return markers;
}

} // namespace

QString _normalized_group_name(const QString& text)
{
    // A null or empty text returns at once; the literal gives a non-null empty string, so callers
    // never see a null result.
    if (text.isEmpty())
        return QString(QStringLiteral(""));
    // Compatibility decomposition splits a letter such as "Ż" into a base letter and a combining
    // mark, so the loop below can drop the mark and keep "Z".
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString stripped;
    stripped.reserve(decomposed.size());
    for (const QChar ch : decomposed) {
        const QChar::Category category = ch.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
            || category == QChar::Mark_Enclosing)
            continue;
        stripped.append(ch);
    }
    // Folding comes after stripping, so "ŻOLiM" ends as "zolim"; simplified also trims the ends
    // and turns any whitespace run into one space.
    return stripped.toCaseFolded().simplified();
}

bool is_purchased_d03_ward(const QString& ward_name)
{
    return _normalized_group_name(ward_name) == QStringLiteral("wykupione obiady d03");
}

CensusSummaries calculate_census_summaries(const QMap<QString, int>& totals_by_label, int individual_total)
{
    CensusSummaries sums;
    for (auto it = totals_by_label.constBegin(); it != totals_by_label.constEnd(); ++it) {
        const QString name = _normalized_group_name(it.key());
        const int count = it.value();
        if (name.startsWith(QStringLiteral("kpz"))) {
            // The break makes a KPZ label count once: "KPZ 4-9 lata" adds its count through "4-9"
            // only, and a KPZ label with no age marker adds nothing.
            for (const QString& marker : kpz_age_markers()) {
                if (name.contains(marker)) {
                    sums.kpz += count;
                    break;
                }
            }
        }
        if (name.startsWith(QStringLiteral("zolim")))
            sums.zolim += count;
        // This test is not chained to the ones above, so "ŻOLiM Opiekun" adds its count to both
        // zolim and caregivers.
        if (name.contains(QStringLiteral("opiekun")))
            sums.caregivers += count;
    }
    sums.total = sums.kpz + sums.zolim + sums.caregivers + individual_total;
    return sums;
}

} // namespace vantorelle
