/*
 * Computes one day of operations in a single pass over the database. Plan rows of the selected
 * diets are multiplied by census headcounts (breakfast rows use the previous day's census) and
 * merged into kitchen lines keyed by RowKey. Warehouse corrections are joined to those lines by
 * the same key. The lines are sorted, given their combined correction texts, and then read twice:
 * once to build warehouse entries merged per product, and once to build supplier order entries
 * merged per product id. The steps in compute_day depend on each other in order, because the
 * warehouse and order passes read the sorted lines and the index rebuilt from them.
 */
#include "core/operations/daily_operations_service.h"

#include "core/database/connection.h"
#include "core/database/meal_types.h"
#include "core/database/order_constants.h"
#include "core/operations/kitchen_matrix.h"
#include "core/services/allergens.h"
#include "core/services/corrections.h"
#include "core/services/menu_service.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <map>

namespace vantorelle {

namespace {

// Shown as the name whenever the LEFT JOIN found no product row.
const QString UNKNOWN_PRODUCT = QStringLiteral("(nieznany produkt)");
// The same value the result structs use as their default, so a missing grid position or diet sort
// order sorts the same way an untouched default does.
constexpr int NO_POSITION = 999999;
// Sort position given to any order category that is not in ORDER_CATEGORIES().
constexpr int OTHER_CATEGORY_POSITION = 6;

// What a plan row or a correction knows of its product (it may be missing).
struct ProductInfo {
    // Set from whether the joined p.id column is null; when false, the other fields stay empty.
    bool exists = false;
    QString name;
    std::optional<QString> code;
    std::optional<QString> order_category;

    QString display_name() const { return exists ? name : UNKNOWN_PRODUCT; }
    // The code of a missing product, and a null code, both become an empty string.
    QString code_text() const { return exists ? code.value_or(QString()) : QString(); }
};

// Falls back to UNCATEGORIZED_LABEL when the product is missing, its category is null, or the
// category is only whitespace. For example, " Dairy " gives "Dairy" and "  " gives the label.
QString category_text(bool exists, const std::optional<QString>& order_category)
{
    if (!exists || !order_category.has_value()) {
        return UNCATEGORIZED_LABEL;
    }
    const QString trimmed = order_category->trimmed();
    return trimmed.isEmpty() ? UNCATEGORIZED_LABEL : trimmed;
}

// sort_order stays optional so that a null in the database can be told apart from 0.
struct DietInfo {
    QString ward_name;
    QString diet_name;
    std::optional<int> sort_order;
    bool is_individual = false;
};

// One menu_plan_products row of a selected diet, together with its joined product.
struct PlanRow {
    qint64 diet_id = 0;
    QString meal;
    std::optional<qint64> product_id;
    double amount = 0.0;
    std::optional<QString> row_uid;
    std::optional<int> row_position;
    ProductInfo product;
    QString allergens; // the product's stored text
};

// key is built with _row_key exactly as it is for plan rows, so a correction finds its kitchen
// line through a hash lookup.
struct CorrectionRow {
    QString meal;
    std::optional<qint64> product_id;
    std::optional<QString> row_uid;
    QString text; // trimmed, never empty
    ProductInfo product;
    RowKey key;
};

// SQL NULL becomes nullopt; any other value is read with toLongLong.
std::optional<qint64> optional_id(const QVariant& value)
{
    if (value.isNull()) {
        return std::nullopt;
    }
    return value.toLongLong();
}

std::optional<QString> optional_text(const QVariant& value)
{
    if (value.isNull()) {
        return std::nullopt;
    }
    return value.toString();
}

// Reads four consecutive columns starting at `first`: product id, name, code and order category.
// Both queries select p.id, p.name, p.code and p.order_category in that order. A null id means the
// LEFT JOIN matched nothing.
ProductInfo product_from(const QSqlQuery& q, int first)
{
    ProductInfo info;
    info.exists = !q.isNull(first);
    if (info.exists) {
        info.name = q.value(first + 1).toString();
        info.code = optional_text(q.value(first + 2));
        info.order_category = optional_text(q.value(first + 3));
    }
    return info;
}

// Keeps first-seen order and skips duplicates with a linear search, which is acceptable for the
// short meal and uid lists it builds.
void append_new(QStringList& list, const QString& value)
{
    if (!list.contains(value)) {
        list << value;
    }
}

} // namespace

// The session goes to OrderService; session(), _prev_day and _census_for used below are reached
// through that base class.
DailyOperationsService::DailyOperationsService(db::Session* session) : OrderService(session) {}

DailyOperationsService::~DailyOperationsService() = default;

int DailyOperationsService::meal_order(const QString& meal)
{
    const std::optional<MealTypeEnum> parsed = meal_from_name(meal);
    // Names that meal_from_name does not recognise all get 999.
    return parsed.has_value() ? meal_index(*parsed) : 999;
}

QString DailyOperationsService::meal_display_name(const QString& meal)
{
    const std::optional<MealTypeEnum> parsed = meal_from_name(meal);
    return parsed.has_value() ? meal_display(*parsed) : meal;
}

// A non-empty row_uid always wins, and an empty uid is treated as absent. Otherwise the identity
// is built from the product id: meal "OBIAD" with product 42 and no uid gives {"OBIAD",
// "legacy-product-42"}. With neither a uid nor a product id, the identity is "legacy-product-"
// alone.
RowKey DailyOperationsService::_row_key(const QString& meal, std::optional<qint64> product_id,
                                        const std::optional<QString>& row_uid)
{
    if (row_uid.has_value() && !row_uid->isEmpty()) {
        return RowKey{meal, *row_uid};
    }
    const QString id_text = product_id.has_value() ? QString::number(*product_id) : QString();
    return RowKey{meal, QStringLiteral("legacy-product-") + id_text};
}

QString DailyOperationsService::_raw_grams_text(std::optional<double> grams)
{
    // The kitchen matrix prints numbers the same way; only the unit differs.
    return kitchen_matrix::_format_number(grams) + QStringLiteral(" g");
}

QString DailyOperationsService::_category(const std::optional<Product>& product)
{
    if (!product.has_value()) {
        return UNCATEGORIZED_LABEL;
    }
    // Same rule as category_text; a product that is present counts as existing.
    return category_text(true, product->order_category);
}

LineSortKey DailyOperationsService::_sort_key(const KitchenLine& line)
{
    // The lower-cased name is the final tie-breaker, so names that differ only in case sort
    // together.
    return LineSortKey{meal_order(line.meal_type), line.row_position, line.name.toLower()};
}

LineSortKey DailyOperationsService::_sort_key(const WarehouseEntry& entry)
{
    return LineSortKey{meal_order(entry.meal_type), entry.row_position, entry.name.toLower()};
}

// Walks the diets in the order given. Every diet's patients and caregivers go into the totals, but
// only diets with more than zero patients add to a ward entry. Example: diet A (ward X, 3
// patients, 1 caregiver), diet B (ward X, 2 patients) and diet C (ward Y, 0 patients, 2
// caregivers) give entry X with count 5 and diets [A, B], then the caregivers entry with 3,
// patient_total 5 and total_people 8.
CensusOverview DailyOperationsService::_kitchen_census_overview(const OrderCensusMap& census,
                                                               const QList<DietType>& diets)
{
    CensusOverview overview;
    QList<CensusWardEntry> wards;
    for (const DietType& diet : diets) {
        const auto found = census.constFind(diet.id);
        // A diet that has no census entry counts as zero people.
        const int patients = found != census.cend() ? found->patients.value_or(0) : 0;
        const int caregivers = found != census.cend() ? found->caregivers.value_or(0) : 0;
        overview.patient_total += patients;
        overview.caregivers_total += caregivers;
        if (patients <= 0) {
            continue;
        }
        QString ward = diet.ward_name.trimmed();
        // Diets with a blank ward name are grouped under one fixed label.
        if (ward.isEmpty()) {
            ward = QStringLiteral("Bez oddziału");
        }
        auto entry = std::find_if(wards.begin(), wards.end(),
                                  [&ward](const CensusWardEntry& e) { return e.name == ward; });
        if (entry == wards.end()) {
            wards.append(CensusWardEntry{ward, 0, {}});
            // Points at the entry that was just appended; the iterator is used only until the next
            // append.
            entry = wards.end() - 1;
        }
        entry->count += patients;
        const QString diet_name = diet.diet_name.trimmed();
        if (!diet_name.isEmpty()) {
            append_new(entry->diets, diet_name);
        }
    }
    if (overview.caregivers_total > 0) {
        // The caregivers entry is always last and appears only when the caregiver total is
        // positive.
        wards.append(CensusWardEntry{QStringLiteral("Wykupione pracownicy"), overview.caregivers_total, {}});
    }
    overview.entries = wards;
    overview.total_people = overview.patient_total + overview.caregivers_total;
    return overview;
}

DayResult DailyOperationsService::compute_day(const QString& date)
{
    db::Session& s = session();
    DayResult result;
    result.date = date;
    result.previous_date = _prev_day(date);

    // Both census maps are loaded up front because breakfast rows read the previous date's map and
    // all other rows read today's.
    const OrderCensusMap census_today = _census_for(date);
    const OrderCensusMap census_previous = _census_for(result.previous_date);

    MenuService menu(&s);
    const QSet<qint64> selected_ids = menu.get_selected_diet_ids(date);
    QList<DietType> plan_diets;
    // plan_diets keeps the order of get_all_diets and holds only the diets selected for this date;
    // both census overviews are built over it.
    for (const DietType& diet : menu.get_all_diets()) {
        if (selected_ids.contains(diet.id)) {
            plan_diets << diet;
        }
    }

    // Every diet record, deleted ones too: plan rows of a deleted diet still
    // count, and a null sort order must stay distinguishable from 0.
    QHash<qint64, DietInfo> diets;
    {
        QSqlQuery q = s.exec(QStringLiteral("SELECT id, ward_name, diet_name, sort_order, is_individual FROM diet_types"));
        while (q.next()) {
            DietInfo info;
            info.ward_name = q.value(1).toString();
            info.diet_name = q.value(2).toString();
            if (!q.value(3).isNull()) {
                info.sort_order = q.value(3).toInt();
            }
            info.is_individual = q.value(4).toInt() != 0;
            diets.insert(q.value(0).toLongLong(), info);
        }
    }

    for (const DietType& diet : plan_diets) {
        // value() returns an empty DietInfo for an id that is not in the table, so the sort order
        // falls back to NO_POSITION.
        const DietInfo info = diets.value(diet.id);
        // is_individual on DietType is compared with 0 to turn it into a bool.
        result.selected_diets << SelectedDiet{diet.id, info.sort_order.value_or(NO_POSITION), diet.ward_name,
                                              diet.diet_name, diet.is_individual != 0};
    }

    // Kitchen lines, one per row key, in order of first appearance.
    std::vector<KitchenLine> lines;
    // Maps each key to its index in `lines`. It is valid only until the sort below, after which it
    // is rebuilt.
    QHash<RowKey, size_t> line_index;
    // Dates whose census lacked a diet that has plan rows, collected without duplicates.
    QSet<QString> missing;
    // Counts only rows of selected diets, so has_plan is false when every row belongs to a diet
    // that was not chosen.
    int plan_row_count = 0;
    auto add_plan_row = [&](const PlanRow& row) {
        ++plan_row_count;
        const std::optional<MealTypeEnum> meal = meal_from_name(row.meal);
        const bool breakfast = meal.has_value() && is_breakfast_meal_type(*meal);
        // A breakfast row reports a missing census under the previous date, because that is the
        // census it reads.
        const QString& effective_date = breakfast ? result.previous_date : date;
        const OrderCensusMap& census = breakfast ? census_previous : census_today;
        const auto counts = census.constFind(row.diet_id);
        if (counts == census.cend()) {
            missing.insert(effective_date);
        }
        const int patients = counts != census.cend() ? counts->patients.value_or(0) : 0;
        const int caregivers = counts != census.cend() ? counts->caregivers.value_or(0) : 0;
        const int headcount = patients + caregivers;
        const double norm = row.amount;
        // Example: a norm of 150 g with 12 patients and 2 caregivers gives a headcount of 14 and
        // 2100 g.
        const double grams = norm * headcount;

        const RowKey key = _row_key(row.meal, row.product_id, row.row_uid);
        auto found = line_index.constFind(key);
        if (found == line_index.cend()) {
            // The first row of a key sets the line's descriptive fields; later rows with the same
            // key only add grams and diets.
            KitchenLine line;
            line.key = key;
            line.row_uid = row.row_uid;
            line.row_position = row.row_position.value_or(NO_POSITION);
            line.meal_type = row.meal;
            line.meal_name = meal_display_name(row.meal);
            line.product_id = row.product_id;
            line.name = row.product.display_name();
            line.code = row.product.code_text();
            line.category = category_text(row.product.exists, row.product.order_category);
            line.allergens = allergens::parse(row.allergens).names();
            lines.push_back(std::move(line));
            found = line_index.insert(key, lines.size() - 1);
        }
        // Taking this reference is safe because nothing else is pushed to `lines` during the rest
        // of the call.
        KitchenLine& line = lines[*found];

        auto component = std::find_if(line.diet_breakdown.begin(), line.diet_breakdown.end(),
                                      [&row](const DietComponent& c) { return c.diet_id == row.diet_id; });
        // One component per diet on each line. Headcount and diet_count are added only when the
        // component is created, so two rows of the same diet under one key add their norms but
        // count the people once. Example: norms of 100 g and 50 g for 10 people give norm_grams
        // 150 and computed_grams 1500 with a headcount of 10.
        if (component == line.diet_breakdown.end()) {
            DietComponent created;
            created.diet_id = row.diet_id;
            const auto diet = diets.constFind(row.diet_id);
            if (diet != diets.cend()) {
                created.diet_sort_order = diet->sort_order.value_or(NO_POSITION);
                created.ward_name = diet->ward_name;
                created.diet_name = diet->diet_name;
                created.is_individual = diet->is_individual;
            }
            created.patients = patients;
            created.caregivers = caregivers;
            created.headcount = headcount;
            line.diet_breakdown.push_back(created);
            line.headcount += headcount;
            line.diet_count += 1;
            component = line.diet_breakdown.end() - 1;
        }
        component->norm_grams += norm;
        component->patient_grams += norm * patients;
        component->caregiver_grams += norm * caregivers;
        component->computed_grams += grams;
        line.computed_grams += grams;
        // The line takes the smallest grid position among its rows; rows without a position do not
        // change it.
        if (row.row_position.has_value() && *row.row_position < line.row_position) {
            line.row_position = *row.row_position;
        }
    };

    // When no diets are selected the plan query is skipped, so has_plan stays false.
    if (!selected_ids.isEmpty()) {
        QSqlQuery q = s.exec(
            QStringLiteral("SELECT m.diet_id, m.meal_type, m.product_id, m.amount_grams, m.row_uid, m.row_position, "
                           "p.id, p.name, p.code, p.order_category, p.allergens "
                           "FROM menu_plan_products m LEFT JOIN products p ON p.id = m.product_id "
                           "WHERE m.date = ? AND m.diet_id IS NOT NULL "
                           "ORDER BY m.row_position IS NOT NULL, m.row_position, m.id"),
            {date});
        while (q.next()) {
            const qint64 diet_id = q.value(0).toLongLong();
            if (!selected_ids.contains(diet_id)) {
                continue;
            }
            PlanRow row;
            row.diet_id = diet_id;
            row.meal = q.value(1).toString();
            row.product_id = optional_id(q.value(2));
            const QVariant amount = q.value(3);
            // A null amount counts as a norm of 0 g; the line still appears.
            row.amount = amount.isNull() ? 0.0 : amount.toDouble();
            row.row_uid = optional_text(q.value(4));
            const QVariant position = q.value(5);
            if (!position.isNull()) {
                row.row_position = position.toInt();
            }
            row.product = product_from(q, 6);
            // A null allergens column becomes an empty string before parsing.
            row.allergens = q.value(10).toString();
            add_plan_row(row);
        }
    }
    result.has_plan = plan_row_count > 0;

    std::vector<CorrectionRow> corrections;
    QHash<RowKey, QStringList> correction_texts;
    {
        // Corrections are not filtered by diet, so a correction can exist for a row that produced
        // no kitchen line.
        QSqlQuery q = s.exec(QStringLiteral("SELECT c.meal_type, c.product_id, c.corrected_text, c.row_uid, "
                                            "p.id, p.name, p.code, p.order_category "
                                            "FROM warehouse_corrections c LEFT JOIN products p ON p.id = c.product_id "
                                            "WHERE c.date = ? ORDER BY c.id"),
                             {date});
        while (q.next()) {
            const QString text = q.value(2).toString().trimmed();
            // Blank corrections are dropped here, so every CorrectionRow has non-empty text.
            if (text.isEmpty()) {
                continue;
            }
            CorrectionRow row;
            row.meal = q.value(0).toString();
            row.product_id = optional_id(q.value(1));
            row.text = text;
            row.row_uid = optional_text(q.value(3));
            row.product = product_from(q, 4);
            row.key = _row_key(row.meal, row.product_id, row.row_uid);
            // Texts of one key stay in c.id order, which is the order combine_corrections receives
            // them in.
            correction_texts[row.key] << text;
            corrections.push_back(std::move(row));
        }
    }

    // A stable sort keeps the first-appearance order for lines with equal sort keys.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const KitchenLine& a, const KitchenLine& b) { return _sort_key(a) < _sort_key(b); });
    // The sort moved the lines, so every index is rebuilt before any lookup by key.
    line_index.clear();
    for (size_t i = 0; i < lines.size(); ++i) {
        KitchenLine& line = lines[i];
        line_index.insert(line.key, i);
        const auto texts = correction_texts.constFind(line.key);
        if (texts != correction_texts.cend()) {
            // Several corrections of one row are combined into a single text for that line.
            line.correction = corrections::combine_corrections(*texts);
        }
        // The day total includes every line, whether it was corrected or not.
        result.computed_total_grams += line.computed_grams;
    }

    // Warehouse: one row per correction, merged per product in line order.
    struct WarehouseRow {
        WarehouseEntry entry; // descriptive fields and the row's grams
        QString text;
        std::optional<size_t> line; // index of its kitchen line
    };
    std::vector<WarehouseRow> warehouse_rows;
    for (const CorrectionRow& correction : corrections) {
        WarehouseRow row;
        row.text = correction.text;
        WarehouseEntry& e = row.entry;
        e.key = correction.key;
        e.row_uid = correction.row_uid;
        e.meal_type = correction.meal;
        e.meal_name = meal_display_name(correction.meal);
        e.product_id = correction.product_id;
        const auto found = line_index.constFind(correction.key);
        // A correction that matches a kitchen line takes the line's name, category, position and
        // grams. Otherwise it uses its own joined product, NO_POSITION and 0 grams.
        if (found != line_index.cend()) {
            const KitchenLine& line = lines[*found];
            row.line = *found;
            e.row_position = line.row_position;
            e.name = line.name;
            e.code = line.code;
            e.category = line.category;
            e.computed_grams = line.computed_grams;
        } else {
            e.row_position = NO_POSITION;
            e.name = correction.product.display_name();
            e.code = correction.product.code_text();
            e.category = category_text(correction.product.exists, correction.product.order_category);
            e.computed_grams = 0.0;
        }
        warehouse_rows.push_back(std::move(row));
    }
    // Sorted with the same key as the kitchen lines, so the warehouse follows kitchen line order.
    std::stable_sort(warehouse_rows.begin(), warehouse_rows.end(), [](const WarehouseRow& a, const WarehouseRow& b) {
        return _sort_key(a.entry) < _sort_key(b.entry);
    });

    struct WarehouseMerge {
        WarehouseEntry entry;
        QStringList parts;
        QSet<size_t> lines_counted;
    };
    std::vector<WarehouseMerge> merged;
    QHash<QString, size_t> merged_index;
    for (const WarehouseRow& row : warehouse_rows) {
        // Merged by product id when there is one; otherwise by trimmed, case-folded name. Example:
        // id 42 gives "id:42", and " Milk" with no id gives "name:milk".
        const QString product_key = row.entry.product_id.has_value()
                                        ? QStringLiteral("id:%1").arg(*row.entry.product_id)
                                        : QStringLiteral("name:") + row.entry.name.trimmed().toCaseFolded();
        auto found = merged_index.constFind(product_key);
        if (found == merged_index.cend()) {
            WarehouseMerge created;
            created.entry = row.entry;
            // Grams start at 0 and are added below once per distinct kitchen line.
            created.entry.computed_grams = 0.0;
            merged.push_back(std::move(created));
            found = merged_index.insert(product_key, merged.size() - 1);
        }
        WarehouseMerge& m = merged[*found];
        // A kitchen line's grams count once per product, even when two
        // corrections of the same grid row survived (e.g. after a merge).
        if (row.line.has_value()) {
            // Example: two corrections with the same key resolve to the same line index, so that
            // line's grams are added only once.
            if (!m.lines_counted.contains(*row.line)) {
                m.lines_counted.insert(*row.line);
                m.entry.computed_grams += row.entry.computed_grams;
            }
        }
        m.parts << row.text;
        // Counts corrections, not kitchen lines, so two corrections of one row count as 2.
        m.entry.corrected_rows += 1;
        if (row.entry.row_uid.has_value() && !row.entry.row_uid->isEmpty()) {
            append_new(m.entry.row_uids, *row.entry.row_uid);
        }
        append_new(m.entry.meal_names, row.entry.meal_name);
    }
    // Merged entries stay in the order of their first sorted row.
    for (WarehouseMerge& m : merged) {
        m.entry.corrected_text = corrections::combine_corrections(m.parts);
        result.corrected_rows += m.entry.corrected_rows;
        result.warehouse.push_back(std::move(m.entry));
    }

    // Orders: kitchen lines first, then corrections whose row is gone or not
    // chosen for the day.
    struct OrderMerge {
        OrderEntry entry;
        QStringList parts;
    };
    std::vector<OrderMerge> orders;
    // One order per product id. The first caller's name, code and category are kept.
    std::map<std::optional<qint64>, size_t> order_index;
    // The returned reference points into `orders` and can dangle after the next call, because
    // push_back may reallocate; each caller finishes with it before calling again.
    auto order_for = [&orders, &order_index](std::optional<qint64> product_id, const QString& name,
                                             const QString& code, const QString& category) -> OrderMerge& {
        auto found = order_index.find(product_id);
        if (found == order_index.end()) {
            OrderMerge created;
            created.entry.product_id = product_id;
            created.entry.name = name;
            created.entry.code = code;
            created.entry.category = category;
            orders.push_back(std::move(created));
            found = order_index.emplace(product_id, orders.size() - 1).first;
        }
        return orders[found->second];
    };
    // Keys whose correction was already used through a kitchen line, so the loop below does not
    // count them a second time.
    QSet<RowKey> matched;
    for (const KitchenLine& line : lines) {
        OrderMerge& order = order_for(line.product_id, line.name, line.code, line.category);
        order.entry.computed_grams += line.computed_grams;
        append_new(order.entry.meal_names, line.meal_name);
        // A corrected line adds its correction text, an uncorrected line with grams adds its raw
        // grams text, and a line with 0 g adds no text. computed_grams always grows.
        if (!line.correction.isEmpty()) {
            order.parts << line.correction;
            order.entry.corrected_rows += 1;
            matched.insert(line.key);
        } else if (line.computed_grams != 0.0) {
            order.parts << _raw_grams_text(line.computed_grams);
        }
    }
    for (const CorrectionRow& correction : corrections) {
        if (matched.contains(correction.key)) {
            continue;
        }
        OrderMerge& order = order_for(correction.product_id, correction.product.display_name(),
                                      correction.product.code_text(),
                                      category_text(correction.product.exists, correction.product.order_category));
        order.parts << correction.text;
        order.entry.corrected_rows += 1;
        append_new(order.entry.meal_names, meal_display_name(correction.meal));
    }
    for (OrderMerge& order : orders) {
        const QString issued = corrections::combine_corrections(order.parts);
        // An order with no text at all, for example only 0 g lines, shows "0 g".
        order.entry.issued_text = issued.isEmpty() ? QStringLiteral("0 g") : issued;
        order.entry.to_order_text = order.entry.issued_text;
        result.orders.push_back(std::move(order.entry));
    }
    const QStringList& categories = ORDER_CATEGORIES();
    // Categories are ranked by their index in ORDER_CATEGORIES(). Any unlisted category, including
    // the uncategorized label if it is not listed, gets OTHER_CATEGORY_POSITION.
    auto category_position = [&categories](const QString& category) {
        const qsizetype index = categories.indexOf(category);
        return index < 0 ? OTHER_CATEGORY_POSITION : static_cast<int>(index);
    };
    // Stable, so products with the same category and lower-cased name keep the order in which they
    // were created.
    std::stable_sort(result.orders.begin(), result.orders.end(),
                     [&category_position](const OrderEntry& a, const OrderEntry& b) {
                         const int pa = category_position(a.category);
                         const int pb = category_position(b.category);
                         if (pa != pb) {
                             return pa < pb;
                         }
                         return a.name.toLower() < b.name.toLower();
                     });

    // Moved only at the end, because the warehouse and order passes above read `lines`.
    result.kitchen = std::move(lines);
    result.kitchen_census.today = _kitchen_census_overview(census_today, plan_diets);
    // Both overviews use the selected diets; only the census date differs.
    result.kitchen_census.breakfast = _kitchen_census_overview(census_previous, plan_diets);

    QStringList missing_dates(missing.cbegin(), missing.cend());
    // Dates are "YYYY-MM-DD", so sorting them as text puts them in chronological order.
    missing_dates.sort();
    result.missing_census_dates = missing_dates;
    return result;
}

} // namespace vantorelle
