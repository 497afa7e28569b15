/*
 * Turns a computed day into the kitchen sheet model. Each diet becomes a Component. Keyword
 * matching on its normalized ward and diet names puts it in one of the fixed core groups, or else
 * in an extra group keyed by its label or diet id. build_kitchen_matrix first registers groups
 * from the selected diets and from every line's components, then lays out columns bucket by
 * bucket, then tallies each kitchen line per group into a row. Rows find their columns through
 * group_key, which must give the key that registration gave the same component, so both passes
 * share core_key, extra_label and extra_key.
 */
#include "core/operations/kitchen_matrix.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace vantorelle::kitchen_matrix {

namespace {

// Key of the single group that collects the caregivers of every component, whatever the
// component's own group; the group is added only when some line has caregivers.
const QString CAREGIVERS_GROUP_KEY = QStringLiteral("global_caregivers");
const QString EXTRA_GROUP_COLOR = QStringLiteral("#ede9fe");
const QString CORE_COUNT_COLOR = QStringLiteral("#ffffff");

// A group's bucket decides which sum column its grams go to, and which sum columns exist at all.
const QString BUCKET_KPZ = QStringLiteral("kpz");
const QString BUCKET_ZOLIM = QStringLiteral("zolim");
const QString BUCKET_INDIVIDUAL = QStringLiteral("individual");
const QString BUCKET_OTHER = QStringLiteral("other");

// A diet as far as the sheet needs it: a diet component of a kitchen line, a
// selected diet, or the stand-in for a line without components.
struct Component {
    std::optional<qint64> diet_id;
    // 999999 is the same fallback the group sort uses for a missing order, so a component without
    // an order sorts after those with one.
    int sort_order = 999999;
    QString ward_name;
    QString diet_name;
    bool is_individual = false;
    int patients = 0;
    int caregivers = 0;
    // norm_grams is the per-person figure listed both in the patient tally and in the caregiver
    // tally; patient_grams and caregiver_grams are totals.
    double norm_grams = 0.0;
    double patient_grams = 0.0;
    double caregiver_grams = 0.0;
};

Component from_diet_component(const DietComponent& c)
{
    return Component{c.diet_id, c.diet_sort_order, c.ward_name, c.diet_name, c.is_individual, c.patients,
                     c.caregivers, c.norm_grams, c.patient_grams, c.caregiver_grams};
}

// A selected diet carries only its identity, with zero people and grams, so it creates a group and
// its columns but adds nothing to any row.
Component from_selected(const SelectedDiet& d)
{
    Component c;
    c.diet_id = d.diet_id;
    c.sort_order = d.diet_sort_order;
    c.ward_name = d.ward_name;
    c.diet_name = d.diet_name;
    c.is_individual = d.is_individual;
    return c;
}

// The diet components of a line; a line without any stands for one diet of
// the ward "Pozostałe" with the line's people and grams.
std::vector<Component> components_of(const KitchenLine& line)
{
    std::vector<Component> out;
    out.reserve(line.diet_breakdown.size());
    for (const DietComponent& c : line.diet_breakdown) {
        out.push_back(from_diet_component(c));
    }
    if (out.empty()) {
        Component c;
        c.ward_name = QStringLiteral("Pozostałe");
        c.patients = line.headcount;
        c.patient_grams = line.computed_grams;
        // Per-person norm derived back from the totals, e.g. 4500 g over 30 people gives 150; zero
        // people gives 0 instead of dividing by zero.
        c.norm_grams = line.headcount != 0 ? line.computed_grams / line.headcount : 0.0;
        out.push_back(c);
    }
    return out;
}

// Whole-word match on normalized text: padding both sides with blanks makes "10 18" match in "kpz
// p01 10 18 lat" but not in "kpz 110 18".
bool contains_words(const QString& text, const QString& words)
{
    const QString padded = QLatin1Char(' ') + text + QLatin1Char(' ');
    return padded.contains(QLatin1Char(' ') + words + QLatin1Char(' '));
}

// The core group of a component, if it belongs to one.
std::optional<QString> core_key(const Component& c)
{
    // Individual diets never join a core group, even when their names carry the core keywords.
    if (c.is_individual) {
        return std::nullopt;
    }
    const QString text = _normalized(c.ward_name + QLatin1Char(' ') + c.diet_name);
    // Plain substring tests, so "kpz" also matches inside a longer word; only the age bands below
    // need whole words.
    auto has = [&text](const char* part) { return text.contains(QLatin1String(part)); };
    // The first hit wins, in this order: ŻOLiM D03, then KPZ caregivers before KPZ P02, then the
    // P01 age bands. A name with "kpz" or "p01" but no age band matches no core group and becomes
    // an extra group.
    if (has("zolim") && has("d03")) {
        return QStringLiteral("zolim_d03");
    }
    if (has("kpz") && has("opiekun")) {
        return QStringLiteral("kpz_opiekun");
    }
    if (has("kpz") && has("p02")) {
        return QStringLiteral("kpz_p02");
    }
    if (has("kpz") || has("p01")) {
        if (contains_words(text, QStringLiteral("10 18"))) {
            return QStringLiteral("kpz_10_18");
        }
        if (contains_words(text, QStringLiteral("4 9"))) {
            return QStringLiteral("kpz_4_9");
        }
        if (contains_words(text, QStringLiteral("2 3"))) {
            return QStringLiteral("kpz_2_3");
        }
    }
    return std::nullopt;
}

QString extra_label(const Component& c)
{
    const QString ward = c.ward_name.trimmed();
    const QString diet = c.diet_name.trimmed();
    // Ward and diet are joined only when the diet is not already part of the ward's name. For
    // example, ward "KPZ P02" with diet "P02" gives just "KPZ P02", while ward "Chirurgia" with
    // diet "Lekkostrawna" gives "Chirurgia · Lekkostrawna".
    if (!ward.isEmpty() && !diet.isEmpty() && !_normalized(ward).contains(_normalized(diet))) {
        return ward + QStringLiteral(" · ") + diet;
    }
    if (!ward.isEmpty()) {
        return ward;
    }
    if (!diet.isEmpty()) {
        return diet;
    }
    return QStringLiteral("Pozostałe");
}

// Individual diets with an id are kept apart per id, so two individual diets with the same label
// still get two column pairs; non-individual diets merge whenever their normalized labels agree.
QString extra_key(const Component& c, const QString& label)
{
    const QString normalized = _normalized(label);
    if (c.is_individual) {
        if (c.diet_id.has_value()) {
            return QStringLiteral("individual:%1").arg(*c.diet_id);
        }
        return QStringLiteral("individual:") + (normalized.isEmpty() ? QStringLiteral("bez-id") : normalized);
    }
    return QStringLiteral("extra:") + (normalized.isEmpty() ? QStringLiteral("pozostale") : normalized);
}

// Gives the key under which the registration loop in build_kitchen_matrix files the same
// component: the core key if any, else the extra key of its label.
QString group_key(const Component& c)
{
    const std::optional<QString> core = core_key(c);
    return core.has_value() ? *core : extra_key(c, extra_label(c));
}

MatrixGroup extra_group(const Component& c)
{
    MatrixGroup g;
    g.label = extra_label(c);
    g.key = extra_key(c, g.label);
    g.color = EXTRA_GROUP_COLOR;
    g.sort_order = c.sort_order;
    // Individual groups are marked for highlighting, which build_kitchen_matrix turns into wider
    // columns, and get their own count tint.
    if (c.is_individual) {
        g.count_header = QStringLiteral("INDYWIDUALNA\nOsoby\n") + g.label;
        g.norm_header = QStringLiteral("Norma indywidualna\n") + g.label;
        g.bucket = BUCKET_INDIVIDUAL;
        g.count_color = QStringLiteral("#f5f3ff");
        g.highlight = true;
    } else {
        g.count_header = QStringLiteral("Osoby\n") + g.label;
        g.norm_header = QStringLiteral("Norma\n") + g.label;
        g.bucket = BUCKET_OTHER;
        g.count_color = QStringLiteral("#ffffff");
        g.highlight = false;
    }
    return g;
}

MatrixGroup caregivers_group()
{
    MatrixGroup g;
    g.key = CAREGIVERS_GROUP_KEY;
    g.label = QStringLiteral("Wykupione pracownicy");
    g.count_header = QStringLiteral("Wykupione\npracownicy");
    g.norm_header = QStringLiteral("Norma\npracownicy");
    g.bucket = BUCKET_OTHER;
    g.color = QStringLiteral("#dff4ec");
    g.count_color = QStringLiteral("#ffffff");
    g.highlight = false;
    // An order of -1 sorts this group before every extra group with a non-negative order.
    g.sort_order = -1;
    return g;
}

MatrixColumn column(const QString& key, const QString& header, const QString& kind, int width,
                    const QString& color = QStringLiteral("#f1f7f5"))
{
    MatrixColumn c;
    c.key = key;
    c.header = header;
    c.kind = kind;
    c.width = width;
    c.color = color;
    return c;
}

// Tooltips default to the header on one line.
void finish_tooltips(std::vector<MatrixColumn>& columns)
{
    // Runs after every column exists. The tooltips set for individual groups are kept, and every
    // other column gets its header with line breaks turned into blanks.
    for (MatrixColumn& c : columns) {
        if (c.tooltip.isEmpty()) {
            c.tooltip = QString(c.header).replace(QLatin1Char('\n'), QLatin1Char(' '));
        }
    }
}

// Per line and group: the people, every grams-per-person value seen (several show as "150 / 120"),
// and the total grams that feed the bucket sums.
struct GroupTally {
    int count = 0;
    QList<double> norms;
    double grams = 0.0;
};

} // namespace

const std::vector<MatrixGroup>& CORE_GROUPS()
{
    // Aggregate initialisation in MatrixGroup field order: key, label, count_header, norm_header,
    // bucket, color, then the three optionals left empty. The order of this list is the order of
    // the core columns.
    static const std::vector<MatrixGroup> groups{
        {QStringLiteral("kpz_10_18"), QStringLiteral("KPZ P01 10–18 lat"),
         QStringLiteral("Ilość pacjentów\nP01 10–18 lat\nKPZ"), QStringLiteral("Norma P01\n10–18 lat"), BUCKET_KPZ,
         QStringLiteral("#e2f0dc"), std::nullopt, std::nullopt, std::nullopt},
        {QStringLiteral("kpz_4_9"), QStringLiteral("KPZ P01 4–9 lat"), QStringLiteral("Ilość pacjentów\nP01 4–9 lat\nKPZ"),
         QStringLiteral("Norma P01\n4–9 lat"), BUCKET_KPZ, QStringLiteral("#f8d7f5"), std::nullopt, std::nullopt,
         std::nullopt},
        {QStringLiteral("kpz_2_3"), QStringLiteral("KPZ P01 2–3 lata"),
         QStringLiteral("Ilość pacjentów\nP01 2–3 lata\nKPZ"), QStringLiteral("Norma P01\n2–3 lata"), BUCKET_KPZ,
         QStringLiteral("#fff0c7"), std::nullopt, std::nullopt, std::nullopt},
        {QStringLiteral("kpz_p02"), QStringLiteral("KPZ P02"), QStringLiteral("Ilość pacjentów\nP02 KPZ"),
         QStringLiteral("Norma\nP02"), BUCKET_KPZ, QStringLiteral("#dce9f7"), std::nullopt, std::nullopt, std::nullopt},
        {QStringLiteral("kpz_opiekun"), QStringLiteral("KPZ Opiekun"), QStringLiteral("Ilość opiekunów\nKPZ"),
         QStringLiteral("Norma\nOpiekun KPZ"), BUCKET_KPZ, QStringLiteral("#e5e7eb"), std::nullopt, std::nullopt,
         std::nullopt},
        {QStringLiteral("zolim_d03"), QStringLiteral("ŻOLiM D03"), QStringLiteral("Ilość pacjentów\nD03 ŻOLiM"),
         QStringLiteral("Norma\nŻOLiM D03"), BUCKET_ZOLIM, QStringLiteral("#fecaca"), std::nullopt, std::nullopt,
         std::nullopt},
    };
    return groups;
}

QString _normalized(const QString& text)
{
    // NFKD splits letters such as "é" into a base letter and a combining mark, which the loop
    // drops.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    bool pending_blank = false;
    for (const QChar ch : decomposed) {
        const QChar::Category category = ch.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
            category == QChar::Mark_Enclosing) {
            continue;
        }
        const QChar lower = ch.toLower();
        const char16_t u = lower.unicode();
        // Only ASCII letters and digits survive; any other character, including letters NFKD
        // leaves outside a–z, only marks a pending blank.
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) {
            // A blank is written only between two kept characters, which trims both ends and
            // collapses runs: "  KPZ--P01 " gives "kpz p01".
            if (pending_blank && !out.isEmpty()) {
                out += QLatin1Char(' ');
            }
            pending_blank = false;
            out += lower;
        } else {
            pending_blank = true;
        }
    }
    return out;
}

QString _format_number(std::optional<double> value)
{
    // Missing, NaN and infinite values all print as 0.
    const double v = value.has_value() && std::isfinite(*value) ? *value : 0.0;
    QString number;
    // Integral values print without decimals. Others are rounded to two places and lose trailing
    // zeros, e.g. 12.5 → "12.50" → "12.5" → "12,5".
    if (v == std::trunc(v)) {
        number = QString::number(v, 'f', 0);
    } else {
        number = QString::number(v, 'f', 2);
        while (number.endsWith(QLatin1Char('0'))) {
            number.chop(1);
        }
        if (number.endsWith(QLatin1Char('.'))) {
            number.chop(1);
        }
        number.replace(QLatin1Char('.'), QLatin1Char(','));
    }
    // Negative zero prints as 0, and so do small negatives that round to zero: -0.001 gives
    // "-0.00", which is trimmed to "-0".
    if (number == QLatin1String("-0")) {
        number = QStringLiteral("0");
    }
    return number;
}

QString _norm_text(const QList<double>& values)
{
    QList<double> distinct;
    for (double v : values) {
        // Exact double comparison, so 150 and 150.0001 both show; the parts keep the order of
        // first appearance.
        if (!distinct.contains(v)) {
            distinct << v;
        }
    }
    if (distinct.isEmpty()) {
        return QStringLiteral("—");
    }
    QStringList parts;
    for (double v : distinct) {
        parts << _format_number(v);
    }
    return parts.join(QStringLiteral(" / "));
}

KitchenMatrix build_kitchen_matrix(const DayResult& result)
{
    KitchenMatrix matrix;
    matrix.census = result.kitchen_census;

    // Groups: every selected diet, then every diet component of every line.
    std::vector<Component> to_register;
    // Selected diets are registered first, so a diet chosen for the day gets its columns even when
    // no line uses it.
    for (const SelectedDiet& diet : result.selected_diets) {
        to_register.push_back(from_selected(diet));
    }
    std::vector<std::vector<Component>> line_components;
    line_components.reserve(result.kitchen.size());
    bool any_caregivers = false;
    for (const KitchenLine& line : result.kitchen) {
        line_components.push_back(components_of(line));
        for (const Component& c : line_components.back()) {
            to_register.push_back(c);
            any_caregivers = any_caregivers || c.caregivers > 0;
        }
    }

    QSet<QString> active_core;
    std::vector<MatrixGroup> extras;
    QHash<QString, size_t> extra_index;
    // A core component only switches its fixed group on. Extra components are deduplicated by key:
    // of several proposals for one key, the lowest sort order wins, and a tie keeps the first one
    // registered.
    for (const Component& c : to_register) {
        const std::optional<QString> core = core_key(c);
        if (core.has_value()) {
            active_core.insert(*core);
            continue;
        }
        MatrixGroup proposal = extra_group(c);
        const auto found = extra_index.constFind(proposal.key);
        if (found == extra_index.cend()) {
            extra_index.insert(proposal.key, extras.size());
            extras.push_back(std::move(proposal));
        } else if (proposal.sort_order.value_or(999999) < extras[*found].sort_order.value_or(999999)) {
            extras[*found] = std::move(proposal);
        }
    }
    // Appended after deduplication; its order of -1 then sorts it ahead of extras with a
    // non-negative order.
    if (any_caregivers) {
        extras.push_back(caregivers_group());
    }
    // stable_sort keeps registration order among groups with equal order and equal lower-case
    // label.
    std::stable_sort(extras.begin(), extras.end(), [](const MatrixGroup& a, const MatrixGroup& b) {
        const int sa = a.sort_order.value_or(999999);
        const int sb = b.sort_order.value_or(999999);
        if (sa != sb) {
            return sa < sb;
        }
        return a.label.toLower() < b.label.toLower();
    });

    std::vector<MatrixGroup> core_groups;
    // Core groups keep CORE_GROUPS order and appear only when some component mapped to them.
    for (const MatrixGroup& g : CORE_GROUPS()) {
        if (active_core.contains(g.key)) {
            core_groups.push_back(g);
        }
    }
    matrix.groups = core_groups;
    matrix.groups.insert(matrix.groups.end(), extras.begin(), extras.end());

    // Columns.
    bool has_kpz = false;
    bool has_zolim = false;
    bool has_individual = false;
    bool has_other = false;
    // A bucket's sum column exists only when some group of that bucket does; the caregivers group
    // counts as "other".
    for (const MatrixGroup& g : matrix.groups) {
        has_kpz = has_kpz || g.bucket == BUCKET_KPZ;
        has_zolim = has_zolim || g.bucket == BUCKET_ZOLIM;
        has_individual = has_individual || g.bucket == BUCKET_INDIVIDUAL;
        has_other = has_other || g.bucket == BUCKET_OTHER;
    }
    std::vector<MatrixColumn>& columns = matrix.columns;
    // Column order: index and product, then KPZ pairs and their sum, then ŻOLiM pairs and their
    // sum, then the KPZ and ŻOLiM total when both exist. Extra pairs follow, then the individual
    // and other sums, the grand total when two or more buckets are present, and the correction.
    columns.push_back(column(QStringLiteral("lp"), QStringLiteral("LP."), QStringLiteral("index"), 46));
    columns.push_back(column(QStringLiteral("product"), QStringLiteral("NAZWA MATERIAŁU"), QStringLiteral("product"), 260));
    // Core count columns are white and their norm columns take the group colour.
    auto add_core_pair = [&columns](const MatrixGroup& g) {
        MatrixColumn count = column(QStringLiteral("count:") + g.key, g.count_header, QStringLiteral("count"), 104,
                                    CORE_COUNT_COLOR);
        count.group = g.key;
        MatrixColumn norm = column(QStringLiteral("norm:") + g.key, g.norm_header, QStringLiteral("norm"), 90, g.color);
        norm.group = g.key;
        columns.push_back(count);
        columns.push_back(norm);
    };
    for (const MatrixGroup& g : core_groups) {
        if (g.bucket == BUCKET_KPZ) {
            add_core_pair(g);
        }
    }
    if (has_kpz) {
        columns.push_back(column(QStringLiteral("sum:kpz"), QStringLiteral("KPZ\npacjent + opiekun"),
                                 QStringLiteral("sum"), 124));
    }
    for (const MatrixGroup& g : core_groups) {
        if (g.bucket == BUCKET_ZOLIM) {
            add_core_pair(g);
        }
    }
    if (has_zolim) {
        columns.push_back(column(QStringLiteral("sum:zolim"), QStringLiteral("ŻOLiM\nsuma"), QStringLiteral("sum"), 104));
    }
    if (has_kpz && has_zolim) {
        columns.push_back(
            column(QStringLiteral("sum:core"), QStringLiteral("SUMA\nKPZ i ŻOLiM"), QStringLiteral("total"), 118));
    }
    for (const MatrixGroup& g : extras) {
        // Highlighted groups, which are the individual ones, get wider columns.
        const bool highlight = g.highlight.value_or(false);
        MatrixColumn count = column(QStringLiteral("count:") + g.key, g.count_header, QStringLiteral("count"),
                                    highlight ? 140 : 112, g.count_color.value_or(QStringLiteral("#ffffff")));
        MatrixColumn norm = column(QStringLiteral("norm:") + g.key, g.norm_header, QStringLiteral("norm"),
                                   highlight ? 130 : 100, g.color);
        count.group = g.key;
        norm.group = g.key;
        count.highlight = highlight;
        norm.highlight = highlight;
        // These tooltips survive finish_tooltips, which only fills empty ones.
        if (g.bucket == BUCKET_INDIVIDUAL) {
            count.tooltip = QStringLiteral("Dieta indywidualna · %1 · liczba osób").arg(g.label);
            norm.tooltip = QStringLiteral("Dieta indywidualna · %1 · norma").arg(g.label);
        }
        columns.push_back(count);
        columns.push_back(norm);
    }
    if (has_individual) {
        MatrixColumn sum = column(QStringLiteral("sum:individual"), QStringLiteral("INDYWIDUALNE\nsuma"),
                                  QStringLiteral("sum"), 116, QStringLiteral("#f5f3ff"));
        sum.highlight = true;
        columns.push_back(sum);
    }
    if (has_other) {
        columns.push_back(
            column(QStringLiteral("sum:other"), QStringLiteral("POZOSTAŁE\nsuma"), QStringLiteral("sum"), 112));
    }
    // Groups exist only in present buckets, so with one bucket the grand total would equal that
    // bucket's sum; it is shown only for two or more.
    const int buckets = int(has_kpz) + int(has_zolim) + int(has_individual) + int(has_other);
    if (buckets > 1) {
        columns.push_back(
            column(QStringLiteral("sum:all"), QStringLiteral("ŁĄCZNIE\ndo wydania"), QStringLiteral("total"), 122));
    }
    columns.push_back(column(QStringLiteral("correction"), QStringLiteral("PO KOREKCIE"), QStringLiteral("correction"), 120));
    finish_tooltips(columns);

    // Rows, numbered over the whole day.
    QHash<QString, QString> bucket_of;
    // Lookup from group key to bucket for the per-row sums.
    for (const MatrixGroup& g : matrix.groups) {
        bucket_of.insert(g.key, g.bucket);
    }
    for (size_t i = 0; i < result.kitchen.size(); ++i) {
        const KitchenLine& line = result.kitchen[i];
        QHash<QString, GroupTally> tallies;
        for (const Component& c : line_components[i]) {
            // group_key gives the same key the component was registered under, so the tally lands
            // in that group's columns.
            GroupTally& own = tallies[group_key(c)];
            own.count += c.patients;
            own.grams += c.patient_grams;
            // A component with no patients and a zero norm adds no norm value, so its share shows
            // "—" rather than "0".
            if (c.patients > 0 || c.norm_grams != 0.0) {
                own.norms << c.norm_grams;
            }
            // The caregivers of any component, core or extra, go to the one caregivers group with
            // the component's per-person norm; their grams therefore count toward the other
            // bucket.
            if (c.caregivers > 0) {
                GroupTally& staff = tallies[CAREGIVERS_GROUP_KEY];
                staff.count += c.caregivers;
                staff.grams += c.caregiver_grams;
                staff.norms << c.norm_grams;
            }
        }
        double sum_kpz = 0.0;
        double sum_zolim = 0.0;
        double sum_individual = 0.0;
        double sum_other = 0.0;
        MatrixRow row;
        row.source = line;
        QVariantMap& values = row.values;
        // Numbered from 1 over all kitchen lines of the day, in result.kitchen order.
        values.insert(QStringLiteral("lp"), static_cast<int>(i + 1));
        values.insert(QStringLiteral("product"), line.name.isEmpty() ? QStringLiteral("(nieznany produkt)") : line.name);
        values.insert(QStringLiteral("correction"), line.correction);
        for (const MatrixGroup& g : matrix.groups) {
            // A group absent from this line reads as a zero count and a "—" norm, so every row has
            // a value for every count and norm column.
            const GroupTally tally = tallies.value(g.key);
            values.insert(QStringLiteral("count:") + g.key, tally.count);
            values.insert(QStringLiteral("norm:") + g.key, _norm_text(tally.norms));
            const QString bucket = bucket_of.value(g.key);
            if (bucket == BUCKET_KPZ) {
                sum_kpz += tally.grams;
            } else if (bucket == BUCKET_ZOLIM) {
                sum_zolim += tally.grams;
            } else if (bucket == BUCKET_INDIVIDUAL) {
                sum_individual += tally.grams;
            } else {
                sum_other += tally.grams;
            }
        }
        // Every sum key is written even when its column is absent, as MatrixRow promises.
        values.insert(QStringLiteral("sum:kpz"), sum_kpz);
        values.insert(QStringLiteral("sum:zolim"), sum_zolim);
        values.insert(QStringLiteral("sum:individual"), sum_individual);
        values.insert(QStringLiteral("sum:other"), sum_other);
        values.insert(QStringLiteral("sum:core"), sum_kpz + sum_zolim);
        values.insert(QStringLiteral("sum:all"), sum_kpz + sum_zolim + sum_individual + sum_other);
        matrix.rows.push_back(std::move(row));
    }
    return matrix;
}

} // namespace vantorelle::kitchen_matrix
