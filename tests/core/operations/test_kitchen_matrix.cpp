// The kitchen production sheet built from hand-made day results.

#include "core/operations/kitchen_matrix.h"

#include <QtTest>

using namespace vantorelle;
using namespace vantorelle::kitchen_matrix;

namespace {

// Builds a selected diet, filling the aggregate in its declared field order: id, sort order, ward,
// diet name, individual flag. The sort order defaults to 0, so tests that don't care about
// ordering get tied entries.
SelectedDiet selected(qint64 id, const QString& ward, const QString& diet, bool individual = false, int sort = 0)
{
    return SelectedDiet{id, sort, ward, diet, individual};
}

// Builds a plan component whose derived fields stay consistent. Headcount is patients plus
// caregivers, and each gram figure is the norm times the matching count. For example, 9 patients,
// 4 caregivers and norm 100 give 900 patient grams, 400 caregiver grams and 1300 computed grams.
DietComponent component(qint64 id, const QString& ward, const QString& diet, int patients, int caregivers,
                        double norm, bool individual = false, int sort = 0)
{
    DietComponent c;
    c.diet_id = id;
    c.diet_sort_order = sort;
    c.ward_name = ward;
    c.diet_name = diet;
    c.is_individual = individual;
    c.patients = patients;
    c.caregivers = caregivers;
    c.headcount = patients + caregivers;
    c.norm_grams = norm;
    c.patient_grams = norm * patients;
    c.caregiver_grams = norm * caregivers;
    c.computed_grams = norm * c.headcount;
    return c;
}

// Wraps components into one kitchen line and sums their headcount and computed grams, counting one
// diet per component. An empty list leaves these totals at their defaults, and the meal defaults
// to the lunch code that most tests use.
KitchenLine line(const QString& name, const std::vector<DietComponent>& components, const QString& correction = {},
                 const QString& meal = QStringLiteral("OBIAD"))
{
    KitchenLine l;
    l.name = name;
    l.meal_type = meal;
    l.correction = correction;
    l.diet_breakdown = components;
    for (const DietComponent& c : components) {
        l.headcount += c.headcount;
        l.computed_grams += c.computed_grams;
        l.diet_count += 1;
    }
    return l;
}

// Lists column keys in the order the matrix holds them, so comparisons check both which columns
// exist and their left-to-right order.
QStringList column_keys(const KitchenMatrix& m)
{
    QStringList keys;
    for (const MatrixColumn& c : m.columns) {
        keys << c.key;
    }
    return keys;
}

// Lists group keys in matrix order, so comparisons also check the builder's group sorting.
QStringList group_keys(const KitchenMatrix& m)
{
    QStringList keys;
    for (const MatrixGroup& g : m.groups) {
        keys << g.key;
    }
    return keys;
}

// Searches the columns by key. The returned pointer points into m.columns, so it is valid only
// while m is alive and unchanged. nullptr means no column with that key was built.
const MatrixColumn* column_of(const KitchenMatrix& m, const QString& key)
{
    for (const MatrixColumn& c : m.columns) {
        if (c.key == key) {
            return &c;
        }
    }
    return nullptr;
}

// Ward and teen diet names shared by several tests. TEEN holds an en dash, which normalization
// turns into a blank.
const QString KPZ = QStringLiteral("KPZ");
const QString TEEN = QStringLiteral("P01 10–18 lat");

} // namespace

class TestKitchenMatrix : public QObject {
    Q_OBJECT

private slots:
    // As these rows show, normalization lowercases and strips diacritics after compatibility
    // decomposition. It keeps only plain letters and digits, turns everything else into blanks,
    // collapses blank runs and trims the ends. Letters such as Ł, which have no decomposition,
    // vanish instead of becoming a base letter, which is why "Łatwostrawna" becomes "atwostrawna".
    void normalized_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("age range with en dash") << "KPZ P01 10–18 lat" << "kpz p01 10 18 lat";
        QTest::newRow("diacritics dropped") << "ŻOLiM" << "zolim";
        QTest::newRow("letters without decomposition become blanks") << "Łatwostrawna dieta" << "atwostrawna dieta";
        QTest::newRow("runs collapse, ends trimmed") << "  Chirurgia -- / Ogólna!  " << "chirurgia ogolna";
        QTest::newRow("compatibility forms") << "Ｐ０２ ﬁt" << "p02 fit";
        QTest::newRow("empty") << "" << "";
        // An input made only of dropped characters yields an empty string rather than a single
        // blank.
        QTest::newRow("nothing usable") << "ł—ł" << "";
    }
    void normalized()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(_normalized(text), expected);
    }

    // Numbers are rounded to two decimals, trailing zeros are dropped, a comma is the decimal mark
    // and no grouping is added. So 2.999 rounds to 3.00 and prints "3", and a missing value prints
    // "0".
    void format_number_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("integral") << QVariant(120.0) << "120";
        QTest::newRow("no thousands separator") << QVariant(12000.0) << "12000";
        QTest::newRow("decimal comma") << QVariant(2.5) << "2,5";
        QTest::newRow("two decimals") << QVariant(1234.567) << "1234,57";
        QTest::newRow("rounds to integer") << QVariant(2.999) << "3";
        QTest::newRow("negative") << QVariant(-1.25) << "-1,25";
        QTest::newRow("null") << QVariant() << "0";
    }
    void format_number()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        // An invalid QVariant stands for an absent value and is passed as std::nullopt. Any valid
        // value is converted to double.
        QCOMPARE(_format_number(value.isValid() ? std::optional<double>(value.toDouble()) : std::nullopt), expected);
    }

    // Norms are formatted with the number rules, deduplicated by numeric value while keeping
    // first-appearance order, and joined with " / ". Since 2.5 and 2.50 are the same double, only
    // one is shown. An empty list gives the dash placeholder.
    void norm_text_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QString>("expected");
        QTest::newRow("repeats shown once, in order") << QList<double>{120, 120, 80} << "120 / 80";
        QTest::newRow("first appearance decides") << QList<double>{80, 120, 80} << "80 / 120";
        QTest::newRow("compared as numbers") << QList<double>{2.5, 2.50, 10.125} << "2,5 / 10,13";
        QTest::newRow("a zero norm") << QList<double>{0} << "0";
        QTest::newRow("none") << QList<double>{} << "—";
    }
    void norm_text()
    {
        QFETCH(QList<double>, values);
        QFETCH(QString, expected);
        QCOMPARE(_norm_text(values), expected);
    }

    // Each row feeds one selected diet and checks the group key and label it lands in. P01 diets
    // whose age range 10–18, 4–9 or 2–3 appears as whole words map to the KPZ core groups whatever
    // the ward. "110–180" does not match, so that diet falls back to an extra group keyed by the
    // normalized ward and diet.
    void group_of_a_diet_data()
    {
        QTest::addColumn<QString>("ward");
        QTest::addColumn<QString>("diet");
        QTest::addColumn<bool>("individual");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        QTest::newRow("KPZ teenagers") << KPZ << TEEN << false << "kpz_10_18" << "KPZ P01 10–18 lat";
        QTest::newRow("KPZ children") << KPZ << "P01 4–9 lat" << false << "kpz_4_9" << "KPZ P01 4–9 lat";
        QTest::newRow("KPZ toddlers") << KPZ << "P01 2–3 lata" << false << "kpz_2_3" << "KPZ P01 2–3 lata";
        QTest::newRow("KPZ P02") << KPZ << "P02 standard" << false << "kpz_p02" << "KPZ P02";
        QTest::newRow("KPZ caregiver diet") << KPZ << "Opiekun" << false << "kpz_opiekun" << "KPZ Opiekun";
        QTest::newRow("ŻOLiM") << "ŻOLiM" << "D03 Podstawowa" << false << "zolim_d03" << "ŻOLiM D03";
        QTest::newRow("P01 of another ward") << "Pediatria" << TEEN << false << "kpz_10_18" << "KPZ P01 10–18 lat";
        QTest::newRow("age range only as whole words")
            << KPZ << "P01 110–180" << false << "extra:kpz p01 110 180" << "KPZ · P01 110–180";
        QTest::newRow("KPZ without an age range") << KPZ << "P01" << false << "extra:kpz p01" << "KPZ · P01";
        // An individual diet is keyed by its diet id, 42 from the test body, and skips core
        // matching even when its name looks like a core diet.
        QTest::newRow("individual never core") << KPZ << TEEN << true << "individual:42" << "KPZ · P01 10–18 lat";
        QTest::newRow("other ward") << "Chirurgia" << "Łatwostrawna" << false << "extra:chirurgia atwostrawna"
                                    << "Chirurgia · Łatwostrawna";
        // When the normalized diet already appears inside the normalized ward, only the ward is
        // used for both key and label.
        QTest::newRow("diet named in the ward") << "Chirurgia Ogólna" << " ogólna " << false
                                                << "extra:chirurgia ogolna" << "Chirurgia Ogólna";
        // A blank ward drops out, leaving the diet alone. With both names empty, the label becomes
        // "Pozostałe" and the key is its normalization, in which ł turns into a blank.
        QTest::newRow("diet only") << "  " << "Bezmleczna" << false << "extra:bezmleczna" << "Bezmleczna";
        QTest::newRow("no names") << "" << "" << false << "extra:pozosta e" << "Pozostałe";
    }
    void group_of_a_diet()
    {
        QFETCH(QString, ward);
        QFETCH(QString, diet);
        QFETCH(bool, individual);
        QFETCH(QString, key);
        QFETCH(QString, label);
        // Only selected diets are set, with no kitchen lines, so groups and columns come purely
        // from the selection and no rows are produced.
        DayResult r;
        r.selected_diets << selected(42, ward, diet, individual, 3);
        const KitchenMatrix m = build_kitchen_matrix(r);
        QCOMPARE(group_keys(m), QStringList{key});
        QCOMPARE(m.groups[0].label, label);
        // A selected diet without any plan row still gets its columns.
        QVERIFY(column_of(m, QStringLiteral("count:") + key));
        QVERIFY(column_of(m, QStringLiteral("norm:") + key));
        QVERIFY(m.rows.empty());
    }

    // Sum columns appear only for buckets that have groups. With just KPZ diets, a single sum:kpz
    // follows the KPZ pairs, and no grand total column exists yet.
    void sum_columns_follow_buckets()
    {
        DayResult r;
        r.selected_diets << selected(1, KPZ, TEEN) << selected(2, KPZ, QStringLiteral("P02"));
        r.kitchen.push_back(line(QStringLiteral("Mleko"), {component(1, KPZ, TEEN, 10, 0, 250),
                                                            component(2, KPZ, QStringLiteral("P02"), 9, 0, 200)}));
        const KitchenMatrix only_kpz = build_kitchen_matrix(r);
        QCOMPARE(column_keys(only_kpz), (QStringList{"lp", "product", "count:kpz_10_18", "norm:kpz_10_18",
                                                     "count:kpz_p02", "norm:kpz_p02", "sum:kpz", "correction"}));

        // Staff who bought meals add the caregivers group, its sum and the total.
        r.kitchen[0].diet_breakdown[1] = component(2, KPZ, QStringLiteral("P02"), 9, 4, 200);
        // Caregivers on any component are enough to add the caregivers pair, sum:other and
        // sum:all, placed after the ward sum and before correction.
        const KitchenMatrix with_staff = build_kitchen_matrix(r);
        QCOMPARE(column_keys(with_staff),
                 (QStringList{"lp", "product", "count:kpz_10_18", "norm:kpz_10_18", "count:kpz_p02", "norm:kpz_p02",
                              "sum:kpz", "count:global_caregivers", "norm:global_caregivers", "sum:other", "sum:all",
                              "correction"}));
        // The caregivers group comes last among groups, with sort order -1 and its own label and
        // colour.
        const MatrixGroup& staff = with_staff.groups.back();
        QCOMPARE(staff.label, QStringLiteral("Wykupione pracownicy"));
        QCOMPARE(staff.color, QStringLiteral("#dff4ec"));
        QCOMPARE(staff.sort_order, std::optional<int>(-1));

        // ŻOLiM next to KPZ: its pair, its sum and the core total.
        r.selected_diets << selected(3, QStringLiteral("ŻOLiM"), QStringLiteral("D03"));
        // The ŻOLiM selection inserts its pair right after sum:kpz at index 6, followed by
        // sum:zolim and then sum:core, which combines both core wards.
        const KitchenMatrix both = build_kitchen_matrix(r);
        const QStringList keys = column_keys(both);
        QCOMPARE(keys.mid(6, 5), (QStringList{"sum:kpz", "count:zolim_d03", "norm:zolim_d03", "sum:zolim", "sum:core"}));
        QVERIFY(keys.contains(QStringLiteral("sum:all")));
    }

    // Column styling is fixed per column kind: the index column is 46 wide, core counts 104, core
    // norms 90 and ward sums 124. Headers stack their parts on separate lines, while tooltips join
    // the same parts with spaces. Ward sums belong to no group.
    void core_column_look()
    {
        DayResult r;
        r.selected_diets << selected(1, KPZ, TEEN);
        const KitchenMatrix m = build_kitchen_matrix(r);
        const MatrixColumn* lp = column_of(m, QStringLiteral("lp"));
        QVERIFY(lp);
        QCOMPARE(lp->header, QStringLiteral("LP."));
        QCOMPARE(lp->kind, QStringLiteral("index"));
        QCOMPARE(lp->width, 46);
        QCOMPARE(lp->color, QStringLiteral("#f1f7f5"));
        const MatrixColumn* count = column_of(m, QStringLiteral("count:kpz_10_18"));
        QVERIFY(count);
        QCOMPARE(count->header, QStringLiteral("Ilość pacjentów\nP01 10–18 lat\nKPZ"));
        QCOMPARE(count->tooltip, QStringLiteral("Ilość pacjentów P01 10–18 lat KPZ"));
        QCOMPARE(count->color, QStringLiteral("#ffffff"));
        QCOMPARE(count->width, 104);
        QCOMPARE(count->group, std::optional<QString>(QStringLiteral("kpz_10_18")));
        const MatrixColumn* norm = column_of(m, QStringLiteral("norm:kpz_10_18"));
        QVERIFY(norm);
        QCOMPARE(norm->color, QStringLiteral("#e2f0dc"));
        QCOMPARE(norm->width, 90);
        QCOMPARE(norm->kind, QStringLiteral("norm"));
        const MatrixColumn* sum = column_of(m, QStringLiteral("sum:kpz"));
        QVERIFY(sum);
        QCOMPARE(sum->header, QStringLiteral("KPZ\npacjent + opiekun"));
        QCOMPARE(sum->width, 124);
        QCOMPARE(sum->group, std::nullopt);
        // The correction column always closes the column list.
        QCOMPARE(m.columns.back().header, QStringLiteral("PO KOREKCIE"));
    }

    // Caregivers are moved out of their ward columns into the global caregivers group. P02 has 9
    // patients, 4 caregivers and norm 100, and the teen diet has 10 patients, 1 caregiver and norm
    // 150. So sum:kpz is 900 + 1500 = 2400, while the caregivers get 4 + 1 = 5 people and 400 +
    // 150 = 550 grams under sum:other, with norms "100 / 150" in component order. The total is
    // 2950.
    void caregivers_leave_the_ward_columns()
    {
        DayResult r;
        r.kitchen.push_back(line(QStringLiteral("Zupa"), {component(2, KPZ, QStringLiteral("P02"), 9, 4, 100),
                                                           component(1, KPZ, TEEN, 10, 1, 150)}));
        const KitchenMatrix m = build_kitchen_matrix(r);
        QCOMPARE(m.rows.size(), size_t(1));
        const QVariantMap& v = m.rows[0].values;
        QCOMPARE(v.value("count:kpz_p02").toInt(), 9);
        QCOMPARE(v.value("norm:kpz_p02").toString(), QStringLiteral("100"));
        QCOMPARE(v.value("count:kpz_10_18").toInt(), 10);
        QCOMPARE(v.value("count:global_caregivers").toInt(), 5);
        QCOMPARE(v.value("norm:global_caregivers").toString(), QStringLiteral("100 / 150"));
        QCOMPARE(v.value("sum:kpz").toDouble(), 900.0 + 1500.0);
        QCOMPARE(v.value("sum:other").toDouble(), 400.0 + 150.0);
        QCOMPARE(v.value("sum:all").toDouble(), 2950.0);
        // sum:core equals sum:kpz because no ŻOLiM component exists. Buckets without components
        // still report 0 rather than being absent.
        QCOMPARE(v.value("sum:core").toDouble(), 2400.0);
        QCOMPARE(v.value("sum:zolim").toDouble(), 0.0);
        QCOMPARE(v.value("sum:individual").toDouble(), 0.0);
    }

    // Extra groups merge components whose normalized ward and diet match. Both surgical rows share
    // one key, giving 3 + 2 = 5 people and 3*80 + 2*60 = 360 grams. Individual diets never merge:
    // each is keyed by its diet id even with identical names. They add 90 + 95 = 185 to
    // sum:individual, for a total of 545.
    void extra_groups_share_or_separate()
    {
        DayResult r;
        r.kitchen.push_back(line(
            QStringLiteral("Ryż"),
            {component(5, QStringLiteral("Chirurgia"), QStringLiteral("Łatwostrawna"), 3, 0, 80),
             component(6, QStringLiteral(" chirurgia"), QStringLiteral("ŁATWOSTRAWNA "), 2, 0, 60),
             component(7, QStringLiteral("Indywidualne"), QStringLiteral("Jan K."), 1, 0, 90, true),
             component(8, QStringLiteral("Indywidualne"), QStringLiteral("Jan K."), 1, 0, 95, true)}));
        const KitchenMatrix m = build_kitchen_matrix(r);
        QCOMPARE(group_keys(m), (QStringList{"extra:chirurgia atwostrawna", "individual:7", "individual:8"}));
        const QVariantMap& v = m.rows[0].values;
        QCOMPARE(v.value("count:extra:chirurgia atwostrawna").toInt(), 5);
        QCOMPARE(v.value("norm:extra:chirurgia atwostrawna").toString(), QStringLiteral("80 / 60"));
        QCOMPARE(v.value("norm:individual:8").toString(), QStringLiteral("95"));
        QCOMPARE(v.value("sum:other").toDouble(), 360.0);
        QCOMPARE(v.value("sum:individual").toDouble(), 185.0);
        QCOMPARE(v.value("sum:all").toDouble(), 545.0);

        // Individual columns are highlighted and wider than shared extra columns, 140 and 130
        // against 112. They have their own colours and a header line marking them as individual.
        const MatrixColumn* count = column_of(m, QStringLiteral("count:individual:7"));
        QVERIFY(count);
        QVERIFY(count->highlight);
        QCOMPARE(count->width, 140);
        QCOMPARE(count->color, QStringLiteral("#f5f3ff"));
        QCOMPARE(count->header, QStringLiteral("INDYWIDUALNA\nOsoby\nIndywidualne · Jan K."));
        QCOMPARE(count->tooltip, QStringLiteral("Dieta indywidualna · Indywidualne · Jan K. · liczba osób"));
        const MatrixColumn* norm = column_of(m, QStringLiteral("norm:individual:7"));
        QVERIFY(norm);
        QCOMPARE(norm->width, 130);
        QCOMPARE(norm->color, QStringLiteral("#ede9fe"));
        QCOMPARE(norm->tooltip, QStringLiteral("Dieta indywidualna · Indywidualne · Jan K. · norma"));
        const MatrixColumn* shared = column_of(m, QStringLiteral("count:extra:chirurgia atwostrawna"));
        QVERIFY(shared);
        QVERIFY(!shared->highlight);
        QCOMPARE(shared->width, 112);
        QCOMPARE(shared->header, QStringLiteral("Osoby\nChirurgia · Łatwostrawna"));
        // With individual groups present, the columns end with sum:individual, then sum:other, the
        // grand total and correction. sum:individual is highlighted like the individual columns.
        const QStringList keys = column_keys(m);
        QCOMPARE(keys.mid(keys.size() - 4),
                 (QStringList{"sum:individual", "sum:other", "sum:all", "correction"}));
        QVERIFY(column_of(m, QStringLiteral("sum:individual"))->highlight);
    }

    // Groups with the same key merge and keep the smallest sort order of their members. "Interna"
    // (7) and "interna" (3) become one group at 3, which comes first. The three groups tied at 5
    // follow in key order, not in diet id order.
    void extra_groups_sorted_by_smallest_sort_order()
    {
        DayResult r;
        r.selected_diets << selected(1, QStringLiteral("Neurologia"), QString(), false, 5)
                         << selected(2, QStringLiteral("Interna"), QString(), false, 7)
                         << selected(3, QStringLiteral("interna"), QString(), false, 3)
                         << selected(4, QStringLiteral("Bloki"), QString(), false, 5)
                         << selected(5, QStringLiteral("alergologia"), QString(), false, 5);
        const KitchenMatrix m = build_kitchen_matrix(r);
        QCOMPARE(group_keys(m), (QStringList{"extra:interna", "extra:alergologia", "extra:bloki", "extra:neurologia"}));
        // The winning proposal gives the label too.
        QCOMPARE(m.groups[0].label, QStringLiteral("interna"));
        QCOMPARE(m.groups[0].sort_order, std::optional<int>(3));
    }

    // Diet names containing the teen age range as whole words, even with suffixes, fall into one
    // core group. Counts are 4 + 2 + 1 = 7, and norms 120, 120, 80 reduce to "120 / 80". The sum
    // is 4*120 + 2*120 + 1*80 = 800.
    void norms_per_group()
    {
        DayResult r;
        r.kitchen.push_back(line(QStringLiteral("Kasza"),
                                 {component(1, KPZ, TEEN, 4, 0, 120), component(2, KPZ, TEEN + " A", 2, 0, 120),
                                  component(3, KPZ, TEEN + " B", 1, 0, 80), component(4, KPZ, QStringLiteral("P02"), 0, 0, 0),
                                  component(5, KPZ, QStringLiteral("P01 4–9 lat"), 0, 0, 50)}));
        const KitchenMatrix m = build_kitchen_matrix(r);
        const QVariantMap& v = m.rows[0].values;
        QCOMPARE(v.value("norm:kpz_10_18").toString(), QStringLiteral("120 / 80"));
        QCOMPARE(v.value("count:kpz_10_18").toInt(), 7);
        // The P02 component has neither patients nor a norm, so its norm cell shows the dash.
        QCOMPARE(v.value("norm:kpz_p02").toString(), QStringLiteral("—"));
        QCOMPARE(v.value("count:kpz_p02").toInt(), 0);
        QCOMPARE(v.value("norm:kpz_4_9").toString(), QStringLiteral("50")); // a norm without patients still shows
        QCOMPARE(v.value("sum:kpz").toDouble(), 480.0 + 240.0 + 80.0);
    }

    // With no selections and no kitchen lines, only the fixed columns remain, and no sum columns
    // are added.
    void empty_day_has_three_columns()
    {
        const KitchenMatrix m = build_kitchen_matrix(DayResult{});
        QCOMPARE(column_keys(m), (QStringList{"lp", "product", "correction"}));
        QCOMPARE(m.columns[1].header, QStringLiteral("NAZWA MATERIAŁU"));
        QCOMPARE(m.columns[1].width, 260);
        QVERIFY(m.groups.empty());
        QVERIFY(m.rows.empty());
    }

    // Row numbers run across all lines in input order, regardless of meal type.
    void rows_numbered_over_the_day()
    {
        DayResult r;
        r.kitchen.push_back(line(QStringLiteral("Mleko"), {component(1, KPZ, TEEN, 2, 0, 100)}, QStringLiteral("3 l"),
                                 QStringLiteral("SNIADANIE")));
        // An empty product name is shown as a placeholder text, and an empty correction stays
        // empty.
        r.kitchen.push_back(line(QString(), {component(1, KPZ, TEEN, 2, 0, 50)}, QString(), QStringLiteral("OBIAD")));
        // A line without diet components stands for the ward "Pozostałe".
        KitchenLine bare;
        // A bare line has no breakdown, so its whole headcount and grams go to an extra group
        // under the fallback name. Its norm is computed_grams divided by headcount, 10 / 4 = 2.5,
        // shown as "2,5".
        bare.name = QStringLiteral("Sól");
        bare.headcount = 4;
        bare.computed_grams = 10.0;
        r.kitchen.push_back(bare);

        const KitchenMatrix m = build_kitchen_matrix(r);
        QCOMPARE(m.rows.size(), size_t(3));
        QCOMPARE(m.rows[0].values.value("lp"), QVariant(1));
        QCOMPARE(m.rows[1].values.value("lp"), QVariant(2));
        QCOMPARE(m.rows[2].values.value("lp"), QVariant(3));
        QCOMPARE(m.rows[0].values.value("correction").toString(), QStringLiteral("3 l"));
        QCOMPARE(m.rows[1].values.value("product").toString(), QStringLiteral("(nieznany produkt)"));
        QCOMPARE(m.rows[1].values.value("correction").toString(), QString());
        QCOMPARE(m.rows[0].source.name, QStringLiteral("Mleko"));
        // Every row carries all six sum keys, including buckets this day doesn't use.
        for (const MatrixRow& row : m.rows) {
            for (const char* key : {"sum:kpz", "sum:zolim", "sum:core", "sum:individual", "sum:other", "sum:all"}) {
                QVERIFY2(row.values.contains(QString::fromLatin1(key)), key);
            }
        }
        QCOMPARE(group_keys(m), (QStringList{"kpz_10_18", "extra:pozosta e"}));
        const QVariantMap& bare_values = m.rows[2].values;
        QCOMPARE(bare_values.value("count:extra:pozosta e").toInt(), 4);
        QCOMPARE(bare_values.value("norm:extra:pozosta e").toString(), QStringLiteral("2,5"));
        QCOMPARE(bare_values.value("sum:other").toDouble(), 10.0);
        // A row with no component in a group gets count 0 and the dash norm for that group.
        QCOMPARE(bare_values.value("count:kpz_10_18").toInt(), 0);
        QCOMPARE(bare_values.value("norm:kpz_10_18").toString(), QStringLiteral("—"));
    }
};

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestKitchenMatrix)
#include "test_kitchen_matrix.moc"
