/*
 * Builds DayResult values by hand for tests. diet_component and kitchen_line derive every gram and
 * headcount total from their inputs, so the figures of a line always agree with its diet
 * breakdown. The three day builders assemble selected diets, kitchen lines, census overviews and
 * warehouse entries from those two helpers. large_day derives everything from loop indices, so
 * equal arguments give equal days. wide_kitchen_day starts from large_day and only renames diets.
 */
#include "support/docs/day_fixtures.h"

#include <QStringList>

#include <array>

namespace vantorelle::testing {

// Every gram figure is the per-person norm times a head count: norm 40 with 10 patients and 2
// caregivers gives headcount 12, patient grams 400, caregiver grams 80 and computed grams 480. The
// sort order mirrors the id, so diets sort by id.
DietComponent diet_component(qint64 diet_id, const QString& ward, const QString& diet, bool individual, int patients,
                             int caregivers, double norm)
{
    DietComponent c;
    c.diet_id = diet_id;
    c.diet_sort_order = static_cast<int>(diet_id);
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

// The key identity is "row-" plus the product id (product 10 gives "row-10") and is copied into
// row_uid, so two lines for one product in the same meal type share a key. Headcount, computed
// grams and diet count are summed from the components handed in here; components added to
// diet_breakdown later do not change these totals.
KitchenLine kitchen_line(const QString& meal_type, const QString& meal_name, qint64 product_id, const QString& name,
                         const QString& correction, std::vector<DietComponent> components)
{
    KitchenLine l;
    l.key = RowKey{meal_type, QStringLiteral("row-%1").arg(product_id)};
    l.row_uid = l.key.identity;
    l.meal_type = meal_type;
    l.meal_name = meal_name;
    l.product_id = product_id;
    l.name = name;
    l.correction = correction;
    l.diet_breakdown = std::move(components);
    for (const DietComponent& c : l.diet_breakdown) {
        l.headcount += c.headcount;
        l.computed_grams += c.computed_grams;
        ++l.diet_count;
    }
    return l;
}

// Each warehouse entry counts as exactly one corrected row.
WarehouseEntry warehouse_entry(const QString& name, const QString& corrected_text)
{
    WarehouseEntry entry;
    entry.name = name;
    entry.corrected_text = corrected_text;
    entry.corrected_rows = 1;
    return entry;
}

// Computed grams per line are 40×12 + 40×5 = 680, 225×12 + 300×1 = 3000 and 250×6 = 1500, so
// computed_total_grams ends at 5180. No warehouse entries and no corrected_rows are added here,
// even though two lines carry a correction.
DayResult small_kitchen_day()
{
    DayResult result;
    result.date = QStringLiteral("2026-05-04");
    result.previous_date = QStringLiteral("2026-05-03");
    // Ids 1 to 3 match the diet_id values given to the components below; only the third diet is
    // flagged individual.
    result.selected_diets = {
        SelectedDiet{1, 1, QStringLiteral("KPZ"), QStringLiteral("P01 10–18 lat"), false},
        SelectedDiet{2, 2, QStringLiteral("Chirurgia"), QStringLiteral("Chirurgia"), false},
        SelectedDiet{3, 3, QStringLiteral("Interna"), QStringLiteral("Bezglutenowa <b>"), true},
    };
    const QString kpz = QStringLiteral("KPZ");
    const QString p01 = QStringLiteral("P01 10–18 lat");
    const QString surgery = QStringLiteral("Chirurgia");
    result.kitchen.push_back(kitchen_line(QStringLiteral("SNIADANIE"), QStringLiteral("Śniadanie"), 10,
                                          QStringLiteral("Płatki owsiane"), QString(),
                                          {diet_component(1, kpz, p01, false, 10, 2, 40),
                                           diet_component(2, surgery, surgery, false, 5, 0, 40)}));
    result.kitchen.push_back(kitchen_line(QStringLiteral("OBIAD"), QStringLiteral("Obiad"), 11,
                                          QStringLiteral("Ziemniaki <młode>"), QStringLiteral("12345.67 g"),
                                          {diet_component(1, kpz, p01, false, 12, 0, 225),
                                           diet_component(3, QStringLiteral("Interna"), QStringLiteral("Bezglutenowa <b>"),
                                                          true, 1, 0, 300)}));
    result.kitchen.push_back(kitchen_line(QStringLiteral("OBIAD"), QStringLiteral("Obiad"), 12, QStringLiteral("Mleko 3,2%"),
                                          QStringLiteral("2 l + 1500 g"),
                                          {diet_component(2, surgery, surgery, false, 6, 0, 250)}));
    for (const KitchenLine& l : result.kitchen) {
        result.computed_total_grams += l.computed_grams;
    }
    // The today census holds 12 + 6 + 1 = 19 patients over three entries, one of them with an
    // empty ward name, plus an entry of 2 counted as caregivers, which gives 21 people. The
    // breakfast census has 10 + 5 = 15 patients and no caregivers.
    result.kitchen_census.today.entries = {{kpz, 12, {p01}},
                                           {surgery, 6, {surgery}},
                                           {QString(), 1, {}},
                                           {QStringLiteral("Wykupione pracownicy"), 2, {}}};
    result.kitchen_census.today.patient_total = 19;
    result.kitchen_census.today.caregivers_total = 2;
    result.kitchen_census.today.total_people = 21;
    result.kitchen_census.breakfast.entries = {{kpz, 10, {}}, {surgery, 5, {}}};
    result.kitchen_census.breakfast.patient_total = 15;
    result.kitchen_census.breakfast.total_people = 15;
    result.missing_census_dates = {QStringLiteral("2026-05-03")};
    result.has_plan = true;
    return result;
}

// With diet_count of 6 or less only the six fixed diets are used.
DayResult large_day(int diet_count, int line_count)
{
    struct Diet {
        QString ward;
        QString name;
        bool individual;
    };
    std::vector<Diet> diets{
        {QStringLiteral("KPZ"), QStringLiteral("P01 10–18 lat"), false},
        {QStringLiteral("KPZ"), QStringLiteral("P01 4–9 lat"), false},
        {QStringLiteral("KPZ"), QStringLiteral("P01 2–3 lata"), false},
        {QStringLiteral("KPZ"), QStringLiteral("P02"), false},
        {QStringLiteral("KPZ"), QStringLiteral("Opiekun"), false},
        {QStringLiteral("ŻOLiM"), QStringLiteral("D03"), false},
    };
    const QStringList wards{QStringLiteral("Chirurgia"), QStringLiteral("Interna"), QStringLiteral("Neurologia"),
                            QStringLiteral("Kardiologia"), QStringLiteral("Pediatria"), QStringLiteral("Położnictwo")};
    const QStringList names{QStringLiteral("Podstawowa"), QStringLiteral("Łatwostrawna"), QStringLiteral("Cukrzycowa"),
                            QStringLiteral("Bezglutenowa"), QStringLiteral("Wątrobowa"), QStringLiteral("Papkowata")};
    // Extra diets start at index 6, and every index divisible by 7 (7, 14, 21, …) is individual.
    // For the others the ward cycles through the six wards and the name index advances once per
    // full ward cycle: index 8 takes ward 2 and name 1, suffixed " 8".
    for (int i = static_cast<int>(diets.size()); i < diet_count; ++i) {
        const bool individual = i % 7 == 0;
        const QString ward = wards.at(i % wards.size());
        const QString name = individual ? QStringLiteral("Pacjent %1 – bez laktozy").arg(i)
                                        : QStringLiteral("%1 %2").arg(names.at((i / wards.size()) % names.size())).arg(i);
        diets.push_back({ward, name, individual});
    }

    DayResult result;
    result.date = QStringLiteral("2026-05-04");
    result.previous_date = QStringLiteral("2026-05-03");
    // Ids and positions run 1..n in list order, matching the diet_id d + 1 given to the components
    // below.
    for (size_t i = 0; i < diets.size(); ++i) {
        result.selected_diets.append(SelectedDiet{static_cast<qint64>(i + 1), static_cast<int>(i + 1), diets[i].ward,
                                                  diets[i].name, diets[i].individual});
    }
    const std::array<std::pair<const char*, QString>, 6> meals{{
        {"SNIADANIE", QStringLiteral("Śniadanie")},
        {"DRUGIE_SNIADANIE", QStringLiteral("II Śniadanie")},
        {"OBIAD", QStringLiteral("Obiad")},
        {"PODWIECZOREK", QStringLiteral("Podwieczorek")},
        {"KOLACJA", QStringLiteral("Kolacja")},
        {"KOLACJA_II", QStringLiteral("Kolacja II")},
    }};
    const QStringList products{QStringLiteral("Chleb pszenno-żytni"), QStringLiteral("Masło ekstra"),
                               QStringLiteral("Ser żółty gouda"), QStringLiteral("Szynka wieprzowa gotowana"),
                               QStringLiteral("Jabłka"), QStringLiteral("Ziemniaki"), QStringLiteral("Mleko 2%"),
                               QStringLiteral("Płatki owsiane"), QStringLiteral("Marchew"), QStringLiteral("Filet z kurczaka"),
                               QStringLiteral("Jogurt naturalny"), QStringLiteral("Kasza jęczmienna")};
    for (int i = 0; i < line_count; ++i) {
        const auto& meal = meals[static_cast<size_t>(i * 6 / std::max(line_count, 1))];
        std::vector<DietComponent> components;
        for (size_t d = 0; d < diets.size(); ++d) {
            // About a third of the diet–line pairs are skipped, and the skipped diets shift by one
            // from each line to the next.
            if ((static_cast<int>(d) + i) % 3 == 2) {
                continue; // not every diet eats every product
            }
            const int patients = 2 + static_cast<int>((d * 7 + static_cast<size_t>(i)) % 23);
            const int caregivers = d == 0 ? 3 : 0;
            const double norm = 10.0 * static_cast<double>(1 + (i + static_cast<int>(d)) % 25) + (i % 4 == 0 ? 2.5 : 0.0);
            components.push_back(diet_component(static_cast<qint64>(d + 1), diets[d].ward, diets[d].name,
                                                diets[d].individual, patients, caregivers, norm));
        }
        const QString name = QStringLiteral("%1 %2").arg(products.at(i % products.size())).arg(i + 1);
        const QString correction = i % 5 == 0 ? QStringLiteral("%1,5 kg").arg(1 + i % 9) : QString();
        KitchenLine l = kitchen_line(QString::fromLatin1(meal.first), meal.second, 100 + i, name, correction,
                                     std::move(components));
        // Set here because kitchen_line does not fill row_position.
        l.row_position = i;
        result.computed_total_grams += l.computed_grams;
        // Only corrected lines reach the warehouse, each adding one to corrected_rows.
        if (!correction.isEmpty()) {
            result.warehouse.push_back(warehouse_entry(name, correction));
            ++result.corrected_rows;
        }
        result.kitchen.push_back(std::move(l));
    }
    // Both census overviews are built the same way. Each diet adds 5 + d % 11 patients to its
    // ward's entry, wards are listed in the order first met, and a fixed entry of 3 caregivers
    // closes the list, so total_people is patient_total + 3.
    for (CensusOverview* overview : {&result.kitchen_census.today, &result.kitchen_census.breakfast}) {
        QStringList seen;
        for (size_t d = 0; d < diets.size(); ++d) {
            const int patients = 5 + static_cast<int>(d % 11);
            overview->patient_total += patients;
            const qsizetype at = seen.indexOf(diets[d].ward);
            if (at < 0) {
                seen << diets[d].ward;
                overview->entries.append(CensusWardEntry{diets[d].ward, patients, {diets[d].name}});
            } else {
                overview->entries[at].count += patients;
                overview->entries[at].diets << diets[d].name;
            }
        }
        overview->caregivers_total = 3;
        overview->entries.append(CensusWardEntry{QStringLiteral("Wykupione pracownicy"), 3, {}});
        overview->total_people = overview->patient_total + 3;
    }
    // A day without lines counts as having no plan.
    result.has_plan = line_count > 0;
    return result;
}

// Only the selected diets and each line's diet breakdown are renamed; census overviews and
// warehouse entries keep the names large_day gave them.
DayResult wide_kitchen_day(int diet_count, int line_count)
{
    DayResult result = large_day(diet_count, line_count);
    auto rename = [](qint64 diet_id, QString& ward, QString& diet) {
        // Ids 1–6 are the fixed core diets. The id is zero-padded to two digits, so id 7 gives
        // "Wariant07" and id 123 gives "Wariant123".
        if (diet_id > 6) {
            ward = QStringLiteral("Oddział");
            diet = QStringLiteral("Wariant%1").arg(diet_id, 2, 10, QLatin1Char('0'));
        }
    };
    for (SelectedDiet& diet : result.selected_diets) {
        rename(diet.diet_id, diet.ward_name, diet.diet_name);
    }
    for (KitchenLine& line : result.kitchen) {
        for (DietComponent& component : line.diet_breakdown) {
            rename(component.diet_id, component.ward_name, component.diet_name);
        }
    }
    return result;
}

} // namespace vantorelle::testing
