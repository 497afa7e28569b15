#include "gui/planner/meal_grid.h"

#include "core/database/uid.h"
#include "core/shell/app_config.h"
#include "gui/planner/draggable_widgets.h"
#include "gui/planner/grid_cells.h"
#include "gui/planner/planner_theme.h"
#include "gui/shell/icon_font.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <tuple>

namespace vantorelle {

using namespace planner_theme;

namespace {

constexpr const char MEAL_PROPERTY[] = "vantorelleMeal";

QString chip_rule(const QString& selector, const QString& fg, const QString& bg, const QString& border)
{
    return QStringLiteral("%1 { %2 }\n").arg(selector, chip_qss(fg, bg, border));
}

QLabel* make_label(const QString& text, const char* object_name, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(object_name));
    return label;
}

// The grid's sheet on one of its few composite pieces (headers, bands,
// correction cells). It is deliberately not set on the grid itself: under a
// style sheet every one of the thousands of gram cells would be restyled on
// each rebuild.
// Each piece gets only the rules of the sheet that name one of the given
// object names (parsing the whole sheet for every piece costs as much as the
// styling itself).
const QString& sheet_part(const QString& names)
{
    static QHash<QString, QString> parts;
    auto it = parts.find(names);
    if (it == parts.end()) {
        const QStringList wanted = names.split(QLatin1Char(','));
        QString part;
        for (const QString& rule : MealGrid::grid_style_sheet().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            for (const QString& name : wanted) {
                if (rule.contains(QLatin1Char('#') + name + QLatin1Char(' ')) ||
                    rule.contains(QLatin1Char('#') + name + QLatin1Char('[')) ||
                    rule.contains(QLatin1Char('#') + name + QLatin1Char(':')) ||
                    rule.startsWith(name + QLatin1Char(' '))) {
                    part += rule + QLatin1Char('\n');
                    break;
                }
            }
        }
        it = parts.insert(names, part);
    }
    return *it;
}

template <typename W>
W* styled(W* widget, const char* names)
{
    widget->setStyleSheet(sheet_part(QString::fromLatin1(names)));
    return widget;
}

QFont font_px(int pixels, int weight = QFont::Normal, bool italic = false)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(weight));
    font.setItalic(italic);
    return font;
}

// A label drawn with a font and colour of its own (no style sheet).
QLabel* plain_label(const QString& text, const char* object_name, const QFont& font, const QString& color)
{
    auto* label = make_label(text, object_name);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(color));
    label->setPalette(pal);
    return label;
}

// A plain filled background (no style sheet).
QWidget* row_background(const QString& color)
{
    auto* bg = new QFrame;
    bg->setObjectName(QStringLiteral("rowBg"));
    bg->setAutoFillBackground(true);
    QPalette pal = bg->palette();
    pal.setColor(QPalette::Window, QColor(color));
    bg->setPalette(pal);
    return bg;
}

} // namespace

QString MealGrid::grid_style_sheet()
{
    static const QString sheet = [] {
        QString s;
        s += QStringLiteral("QLabel { background: transparent; }\n");
        // Gram cells.
        // Correction cells.
        s += QStringLiteral("QLineEdit#correctionCell { border: 1px solid %1; border-radius: 6px; background: %2;"
                            " color: %3; font-weight: 600; font-size: 12px; padding: 0 4px; }\n")
                 .arg(LINE, SURFACE, ACCENT_DARK);
        s += QStringLiteral("QLineEdit#correctionCell:hover { border: 1px solid %1; }\n").arg(ACCENT_LINE);
        s += QStringLiteral("QLineEdit#correctionCell:focus { border: 1px solid %1; }\n").arg(ACCENT);
        // Header row.
        s += QStringLiteral("QLabel#cornerLabel { font-size: 11px; color: %1; }\n").arg(FAINT);
        s += QStringLiteral("QLabel#colTitle { font-size: 11px; font-weight: bold; color: %1; }\n").arg(INK);
        s += QStringLiteral("QLabel#colSubtitle { font-size: 9px; color: %1; }\n").arg(FAINT);
        s += QStringLiteral("QFrame#dietHeader { background: transparent; border: 1px solid transparent;"
                            " border-radius: 7px; }\n");
        s += QStringLiteral("QFrame#dietHeader[dropTarget=\"true\"] { background: %1; border: 1px solid %2; }\n")
                 .arg(ACCENT_SOFT, ACCENT_LINE);
        s += QStringLiteral("QFrame#dietHeader[individual=\"true\"] { background: #f5f3ff; border: 1px solid #ddd6fe; }\n");
        s += QStringLiteral("QFrame#dietHeader[individual=\"true\"][dropTarget=\"true\"] { background: #ede9fe;"
                            " border: 1px solid #8b5cf6; }\n");
        s += QStringLiteral("QLabel#individualCaption { font-size: 8px; font-weight: 800; color: #6d28d9; }\n");
        s += QStringLiteral("QLabel#wardName { font-size: 12px; font-weight: 600; color: %1; }\n").arg(INK);
        s += QStringLiteral("QLabel#wardName[individual=\"true\"] { color: #5b21b6; }\n");
        s += QStringLiteral("QLabel#dietName { font-size: 10px; color: %1; }\n").arg(MUTED);
        s += chip_rule(QStringLiteral("QLabel#peopleChip"), ACCENT_DARK, ACCENT_SOFT, ACCENT_LINE);
        s += chip_rule(QStringLiteral("QLabel#peopleChip[individual=\"true\"]"), QStringLiteral("#6d28d9"),
                       QStringLiteral("#ede9fe"), QStringLiteral("#c4b5fd"));
        s += chip_rule(QStringLiteral("QLabel#breakfastChip"), AMBER, AMBER_SOFT, AMBER_LINE);
        s += QStringLiteral("QCheckBox#dietCheck { spacing: 0; }\n");
        s += QStringLiteral("QCheckBox#dietCheck::indicator { width: 16px; height: 16px; border: 2px solid %1;"
                            " border-radius: 4px; background: %2; }\n")
                 .arg(LINE, SURFACE);
        s += QStringLiteral("QCheckBox#dietCheck::indicator:hover { border: 2px solid %1; }\n").arg(ACCENT_LINE);
        s += QStringLiteral("QCheckBox#dietCheck::indicator:checked { background: %1; border: 2px solid %1; }\n")
                 .arg(ACCENT);
        s += QStringLiteral("QCheckBox#dietCheck[individual=\"true\"]::indicator:hover { border: 2px solid #c4b5fd; }\n");
        s += QStringLiteral("QCheckBox#dietCheck[individual=\"true\"]::indicator:checked { background: #7c3aed;"
                            " border: 2px solid #7c3aed; }\n");
        // Meal bands and rows.
        s += QStringLiteral("QFrame#mealBand { background: %1; border-radius: 6px; }\n").arg(BAND);
        s += QStringLiteral("QFrame#mealBand:hover { background: #d0eae0; }\n");
        s += QStringLiteral("QLabel#mealName { font-size: 12px; font-weight: 600; color: %1; }\n").arg(ACCENT_DARK);
        s += chip_rule(QStringLiteral("QLabel#mealBreakfastChip"), AMBER, AMBER_SOFT, AMBER_LINE);
        s += QStringLiteral("QLabel#mealAdd { font-size: 10px; color: %1; }\n").arg(ACCENT);
        s += QStringLiteral("QLabel#emptyMeal { font-size: 11px; font-style: italic; color: %1; padding-left: 8px; }\n")
                 .arg(FAINT);
        // Nutrition block.
        s += QStringLiteral("QLabel#nutriHeading { font-size: 11px; font-weight: 600; color: %1; background: %2;"
                            " border-radius: 6px; padding: 6px 4px; }\n")
                 .arg(MUTED, LINE_SOFT);
        s += QStringLiteral("QLabel#nutriLabel { font-size: 10px; color: %1; padding-left: 8px; }\n").arg(MUTED);
        return s;
    }();
    return sheet;
}

MealGrid::MealGrid(ProductsById* products, QWidget* parent)
    : QWidget(parent), prod_by_id(products != nullptr ? *products : m_own_products)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("gridScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(m_scroll);

    m_cell_font = font_px(12);
    m_name_font = font_px(12);
    m_total_font = font_px(12, QFont::DemiBold);
    m_nutri_font = font_px(10, QFont::Medium);
    m_inner_palette = palette();
    m_inner_palette.setColor(QPalette::Window, QColor(BG));
    m_inner_palette.setColor(QPalette::Base, QColor(Qt::transparent));
    m_inner_palette.setColor(QPalette::Text, QColor(INK));
    m_scroll->viewport()->setAutoFillBackground(true);
    m_scroll->viewport()->setPalette(m_inner_palette);
    m_icon_up = icon_font::icon(QStringLiteral("chevron-up"), QColor(MUTED), 10);
    m_icon_up_off = icon_font::icon(QStringLiteral("chevron-up"), QColor(LINE), 10);
    m_icon_down = icon_font::icon(QStringLiteral("chevron-down"), QColor(MUTED), 10);
    m_icon_down_off = icon_font::icon(QStringLiteral("chevron-down"), QColor(LINE), 10);
    m_icon_remove = icon_font::icon(QStringLiteral("times"), QColor(FAINT), 12);
    m_grip = icon_font::pixmap(QStringLiteral("grip-vertical"), QColor(FAINT), 12, devicePixelRatioF());
    m_utensils = icon_font::pixmap(QStringLiteral("utensils"), QColor(ACCENT_DARK), 13, devicePixelRatioF());

    _rebuild(false);
}

MealGrid::~MealGrid() = default;

// ---- loading and data ----

QString MealGrid::_diet_order_key(const DietType& diet)
{
    if (diet.uid && !diet.uid->trimmed().isEmpty())
        return *diet.uid;
    return QStringLiteral("local:%1").arg(diet.id);
}

QList<qint64> MealGrid::_restore_diet_order(const QList<qint64>& diet_ids) const
{
    const auto store = app_config::settings();
    const QVariant stored = store->value(QString::fromLatin1(DIET_ORDER_KEY));
    QStringList saved;
    if (stored.typeId() == QMetaType::QString)
        saved << stored.toString();
    else if (stored.isValid())
        saved = stored.toStringList();
    QHash<QString, int> rank;
    for (int i = 0; i < saved.size(); ++i) {
        if (!rank.contains(saved.at(i)))
            rank.insert(saved.at(i), i);
    }
    std::vector<std::tuple<qsizetype, qsizetype, qint64>> keyed;
    keyed.reserve(diet_ids.size());
    for (qsizetype i = 0; i < diet_ids.size(); ++i) {
        const qint64 id = diet_ids.at(i);
        const auto info = diet_info.constFind(id);
        QString key = info != diet_info.constEnd() ? _diet_order_key(info->diet) : QStringLiteral("local:%1").arg(id);
        const qsizetype r = rank.contains(key) ? rank.value(key) : saved.size() + i;
        keyed.emplace_back(r, i, id);
    }
    std::sort(keyed.begin(), keyed.end());
    QList<qint64> out;
    out.reserve(diet_ids.size());
    for (const auto& item : keyed)
        out.append(std::get<2>(item));
    return out;
}

void MealGrid::_save_diet_order() const
{
    QStringList keys;
    for (const qint64 id : diet_order) {
        const auto info = diet_info.constFind(id);
        keys << (info != diet_info.constEnd() ? _diet_order_key(info->diet) : QStringLiteral("local:%1").arg(id));
    }
    const auto store = app_config::settings();
    store->setValue(QString::fromLatin1(DIET_ORDER_KEY), keys);
    store->sync();
}

void MealGrid::load(const QList<qint64>& order, const DietColumnInfos& infos, const QList<GridEntry>& existing,
                    const CorrectionsMap& stored_corrections)
{
    diet_info = infos;
    diet_order = _restore_diet_order(order);
    product_names.clear();
    row_order.clear();
    row_meta.clear();
    data.clear();
    corrections.clear();
    checked.clear();
    for (const qint64 id : std::as_const(diet_order))
        checked.insert(id, true);

    // Older rows carry no uid: the k-th occurrence of a product in a meal
    // forms the same row for every diet.
    std::map<std::tuple<qint64, int, qint64>, int> occurrences; // (diet, meal, product) -> count
    std::map<std::tuple<int, qint64, int>, QString> legacy_uids; // (meal, product, k) -> uid
    QHash<QString, int> positions;
    QHash<QString, int> first_seen;
    for (const GridEntry& entry : existing) {
        QString uid;
        if (entry.row_uid && !entry.row_uid->isEmpty()) {
            uid = *entry.row_uid;
        } else {
            const auto occurrence_key = std::make_tuple(entry.diet_id, meal_index(entry.meal), entry.product_id);
            const int k = occurrences[occurrence_key]++;
            const auto legacy_key = std::make_tuple(meal_index(entry.meal), entry.product_id, k);
            QString& shared = legacy_uids[legacy_key];
            if (shared.isEmpty())
                shared = new_uid();
            uid = shared;
        }
        if (!row_meta.contains(uid)) {
            row_meta.insert(uid, RowMeta{entry.meal, entry.product_id});
            data.insert(uid, {});
            first_seen.insert(uid, int(row_order.size()));
            row_order.append(uid);
        }
        if (entry.row_position)
            positions.insert(uid, *entry.row_position);
        if (entry.grams > 0)
            data[uid].insert(entry.diet_id, entry.grams);
        if (!entry.product_name.isEmpty())
            product_names.insert(entry.product_id, entry.product_name);
    }
    const qsizetype n = row_order.size();
    std::stable_sort(row_order.begin(), row_order.end(), [&](const QString& a, const QString& b) {
        const qsizetype fa = first_seen.value(a);
        const qsizetype fb = first_seen.value(b);
        const qsizetype pa = positions.contains(a) ? positions.value(a) : n + fa;
        const qsizetype pb = positions.contains(b) ? positions.value(b) : n + fb;
        return std::tie(pa, fa) < std::tie(pb, fb);
    });

    // Corrections: the pair form (older data) goes to the first row of that
    // product in the meal; a row's own correction wins over it.
    for (auto it = stored_corrections.cbegin(); it != stored_corrections.cend(); ++it) {
        if (it.key().row_uid)
            continue;
        const QString text = it.value().trimmed();
        if (text.isEmpty())
            continue;
        for (const QString& uid : std::as_const(row_order)) {
            const RowMeta& meta = row_meta[uid];
            if (meta.meal == it.key().meal && meta.product_id == it.key().product_id) {
                corrections.insert(uid, text);
                break;
            }
        }
    }
    for (auto it = stored_corrections.cbegin(); it != stored_corrections.cend(); ++it) {
        if (!it.key().row_uid || !row_meta.contains(*it.key().row_uid))
            continue;
        const QString text = it.value().trimmed();
        if (!text.isEmpty())
            corrections.insert(*it.key().row_uid, text);
    }
    _rebuild(false);
}

void MealGrid::add_product(MealTypeEnum meal, qint64 product_id, const QString& product_name, double grams,
                           const QList<qint64>& target_diet_ids)
{
    if (!product_name.isEmpty())
        product_names.insert(product_id, product_name);
    const QString uid = new_uid();
    row_meta.insert(uid, RowMeta{meal, product_id});
    QMap<qint64, double> amounts;
    if (grams > 0) {
        for (const qint64 id : target_diet_ids) {
            if (diet_info.contains(id))
                amounts.insert(id, grams);
        }
    }
    data.insert(uid, amounts);
    row_order.append(uid);
    _rebuild(true);
    emit changed();
}

QList<qint64> MealGrid::checked_diets() const
{
    QList<qint64> out;
    for (const qint64 id : diet_order) {
        if (checked.value(id, false))
            out.append(id);
    }
    return out;
}

void MealGrid::set_all_checked(bool flag)
{
    for (const qint64 id : std::as_const(diet_order)) {
        checked.insert(id, flag);
        if (QCheckBox* box = check_boxes.value(id)) {
            const QSignalBlocker blocker(box);
            box->setChecked(flag);
        }
    }
    emit selection_changed();
}

QPair<int, int> MealGrid::selection_summary() const
{
    return {int(checked_diets().size()), int(diet_order.size())};
}

PlanMap MealGrid::get_all_data() const
{
    // diet -> meal index -> entries
    QHash<qint64, std::array<std::vector<PlanEntry>, 6>> per_diet;
    std::array<int, 6> meal_counter{};
    for (const QString& uid : row_order) {
        const RowMeta meta = row_meta.value(uid);
        const int m = meal_index(meta.meal);
        const int position = meal_counter[m]++;
        const QMap<qint64, double> amounts = data.value(uid);
        for (auto it = amounts.cbegin(); it != amounts.cend(); ++it) {
            if (it.value() <= 0)
                continue;
            PlanEntry entry;
            entry.product_id = meta.product_id;
            entry.amount_grams = it.value();
            entry.row_uid = uid;
            entry.row_position = position;
            per_diet[it.key()][m].push_back(entry);
        }
    }
    PlanMap out;
    out.reserve(diet_order.size());
    for (const qint64 id : diet_order) {
        MealsMap meals;
        const auto found = per_diet.constFind(id);
        if (found != per_diet.constEnd()) {
            for (const MealTypeEnum meal : ALL_MEAL_TYPES) {
                const auto& entries = (*found)[meal_index(meal)];
                if (!entries.empty())
                    meals.emplace_back(meal, entries);
            }
        }
        out.emplace_back(id, meals);
    }
    return out;
}

CorrectionsMap MealGrid::get_corrections() const
{
    CorrectionsMap out;
    for (auto it = corrections.cbegin(); it != corrections.cend(); ++it) {
        const auto meta = row_meta.constFind(it.key());
        if (meta == row_meta.constEnd())
            continue;
        const QString text = it.value().trimmed();
        if (text.isEmpty())
            continue;
        out.insert(CorrectionKey{meta->meal, meta->product_id, it.key()}, text);
    }
    return out;
}

// ---- reordering ----

void MealGrid::_move_diet_column(qint64 source_id, qint64 target_id, bool place_after)
{
    if (!diet_order.contains(source_id) || !diet_order.contains(target_id))
        return;
    QList<qint64> order = diet_order;
    order.removeAll(source_id);
    qsizetype index = order.indexOf(target_id);
    if (place_after)
        ++index;
    order.insert(index, source_id);
    if (order == diet_order)
        return;
    diet_order = order;
    _save_diet_order();
    _rebuild(true);
}

bool MealGrid::_can_move_product_row(const QString& source_uid, const QString& target_uid) const
{
    if (source_uid == target_uid)
        return false;
    const auto source = row_meta.constFind(source_uid);
    const auto target = row_meta.constFind(target_uid);
    if (source == row_meta.constEnd() || target == row_meta.constEnd())
        return false;
    return row_order.contains(source_uid) && row_order.contains(target_uid) && source->meal == target->meal;
}

void MealGrid::_move_product_row(const QString& source_uid, const QString& target_uid, bool place_after)
{
    if (!_can_move_product_row(source_uid, target_uid))
        return;
    QStringList order = row_order;
    order.removeAll(source_uid);
    qsizetype index = order.indexOf(target_uid);
    if (place_after)
        ++index;
    order.insert(index, source_uid);
    if (order == row_order)
        return;
    row_order = order;
    _rebuild(true);
    emit changed();
}

void MealGrid::_move_row(const QString& row_uid, int offset)
{
    const auto meta = row_meta.constFind(row_uid);
    if (meta == row_meta.constEnd())
        return;
    QStringList meal_rows;
    for (const QString& uid : std::as_const(row_order)) {
        if (row_meta.value(uid).meal == meta->meal)
            meal_rows.append(uid);
    }
    const qsizetype own = meal_rows.indexOf(row_uid);
    const qsizetype target = own + offset;
    if (own < 0 || target < 0 || target >= meal_rows.size())
        return;
    _move_product_row(row_uid, meal_rows.at(target), offset > 0);
}

void MealGrid::_remove_row(const QString& row_uid)
{
    if (!row_meta.contains(row_uid))
        return;
    data.remove(row_uid);
    row_meta.remove(row_uid);
    corrections.remove(row_uid);
    row_order.removeAll(row_uid);
    _rebuild(true);
    emit changed();
    emit corrections_changed();
}

// ---- totals and nutrition ----

int MealGrid::headcount_for(const QString& row_uid, qint64 diet_id) const
{
    const auto info = diet_info.constFind(diet_id);
    if (info == diet_info.constEnd())
        return 0;
    const MealTypeEnum meal = row_meta.value(row_uid).meal;
    return m_breakfast[meal_index(meal)] ? info->bf : info->today;
}

double MealGrid::_row_total_grams(const QString& row_uid) const
{
    double total = 0.0;
    const QMap<qint64, double> amounts = data.value(row_uid);
    for (auto it = amounts.cbegin(); it != amounts.cend(); ++it) {
        if (it.value() > 0)
            total += it.value() * headcount_for(row_uid, it.key());
    }
    return total;
}

void MealGrid::refresh_row_total(const QString& row_uid)
{
    const double total = _row_total_grams(row_uid);
    if (QLabel* label = total_labels.value(row_uid))
        label->setText(total > 0 ? QStringLiteral("%1 g").arg(_fmt_grams(total)) : QStringLiteral("–"));
    if (CorrectionCell* cell = correction_cells.value(row_uid))
        cell->set_computed(total);
}

QHash<QString, double> MealGrid::_diet_nutrition(qint64 diet_id) const
{
    double kcal = 0, protein = 0, fat = 0, fat_sat = 0, carbs = 0, carbs_dig = 0, fiber = 0;
    for (auto row = data.cbegin(); row != data.cend(); ++row) {
        const double grams = row->value(diet_id, 0.0);
        if (grams <= 0)
            continue;
        const auto meta = row_meta.constFind(row.key());
        if (meta == row_meta.constEnd())
            continue;
        const auto product = prod_by_id.constFind(meta->product_id);
        if (product == prod_by_id.constEnd())
            continue;
        const double factor = grams * (1.0 - product->waste_percentage / 100.0) / 100.0;
        kcal += factor * product->kcal;
        protein += factor * product->protein_total;
        fat += factor * product->fat_total;
        fat_sat += factor * product->fat_saturated;
        carbs += factor * product->carbs_total;
        carbs_dig += factor * product->carbs_digestible;
        fiber += factor * product->fiber;
    }
    QHash<QString, double> out;
    out.insert(QStringLiteral("kcal"), kcal);
    out.insert(QStringLiteral("protein"), protein);
    out.insert(QStringLiteral("fat"), fat);
    out.insert(QStringLiteral("fat_sat"), fat_sat);
    out.insert(QStringLiteral("carbs"), carbs);
    out.insert(QStringLiteral("carbs_dig"), carbs_dig);
    out.insert(QStringLiteral("fiber"), fiber);
    out.insert(QStringLiteral("pct_protein"), kcal > 0 ? protein * 4.0 / kcal * 100.0 : 0.0);
    out.insert(QStringLiteral("pct_fat"), kcal > 0 ? fat * 9.0 / kcal * 100.0 : 0.0);
    out.insert(QStringLiteral("pct_carbs"), kcal > 0 ? carbs_dig * 4.0 / kcal * 100.0 : 0.0);
    return out;
}

void MealGrid::set_nutri_label(QLabel* label, const QString& text, const QString& state)
{
    if (label->text() != text)
        label->setText(text);
    if (label->property("state").toString() != state) {
        label->setProperty("state", state);
        QFont font = m_nutri_font;
        QString color = INK;
        if (state == QLatin1String("over")) {
            font.setWeight(QFont::Bold);
            color = AMBER;
        } else if (state == QLatin1String("ok")) {
            font.setWeight(QFont::DemiBold);
            color = GREEN_DARK;
        }
        label->setFont(font);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, QColor(color));
        label->setPalette(pal);
    }
}

void MealGrid::_recalc_nutrition()
{
    static const QStringList normed{QStringLiteral("kcal"), QStringLiteral("protein"), QStringLiteral("fat"),
                                    QStringLiteral("fat_sat"), QStringLiteral("carbs"), QStringLiteral("fiber")};
    for (const qint64 id : std::as_const(diet_order)) {
        const QHash<QString, double> values = _diet_nutrition(id);
        const QJsonObject norms = diet_info.value(id).diet.get_norms();
        for (const NutriRow& row : NUTRI_ROWS) {
            QLabel* label = nutri_labels.value({row.key, id});
            if (label == nullptr)
                continue;
            const double v = values.value(row.key);
            if (normed.contains(row.key)) {
                const int decimals = (row.key == QLatin1String("kcal") || row.key == QLatin1String("protein")) ? 0 : 1;
                const double minimum = _norm_value(norms, row.key + QStringLiteral("_min"));
                const double maximum = _norm_value(norms, row.key + QStringLiteral("_max"));
                const QString range = _norm_range(minimum, maximum);
                QString text = _fixed(v, decimals);
                if (!range.isEmpty())
                    text += QStringLiteral(" / ") + range;
                QString state = QStringLiteral("neutral");
                if (maximum > 0 && v > maximum)
                    state = QStringLiteral("over");
                else if ((minimum > 0 || maximum > 0) && v > 0 && !(minimum > 0 && v < minimum))
                    state = QStringLiteral("ok");
                set_nutri_label(label, text, state);
            } else if (row.key == QLatin1String("carbs_dig")) {
                set_nutri_label(label, _fixed(v, 1), QStringLiteral("neutral"));
            } else {
                set_nutri_label(label, _fixed(v, 0) + QStringLiteral("%"), QStringLiteral("neutral"));
            }
        }
    }
}

// ---- editing ----

void MealGrid::on_gram_edited(const QString& row_uid, qint64 diet_id, GramCell* cell)
{
    if (!row_meta.contains(row_uid))
        return;
    const double v = cell->value();
    if (v > 0)
        data[row_uid].insert(diet_id, v);
    else
        data[row_uid].remove(diet_id);
    refresh_row_total(row_uid);
    _recalc_nutrition();
    emit changed();
}

bool MealGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        const QVariant meal = watched->property(MEAL_PROPERTY);
        if (meal.isValid()) {
            emit add_requested(ALL_MEAL_TYPES.at(meal.toInt()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- building ----

QWidget* MealGrid::build_diet_header(qint64 diet_id)
{
    const DietColumnInfo info = diet_info.value(diet_id);
    const bool individual = info.diet.is_individual != 0;
    auto* header = styled(new DraggableDietHeader(this, diet_id, individual), "QLabel,dietHeader,individualCaption,wardName,dietName,peopleChip,breakfastChip,dietCheck");
    diet_headers.insert(diet_id, header);
    auto* box = new QVBoxLayout(header);
    box->setContentsMargins(2, 0, 2, 6);
    box->setSpacing(2);
    if (individual) {
        auto* caption = make_label(QStringLiteral("INDYWIDUALNA"), "individualCaption", header);
        caption->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->addWidget(caption);
    }
    auto* ward = make_label(info.diet.ward_name, "wardName", header);
    ward->setProperty("individual", individual);
    ward->setWordWrap(true);
    ward->setToolTip(QStringLiteral("Przeciągnij, aby zmienić kolejność kolumn diet"));
    ward->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->addWidget(ward);
    auto* diet_name = make_label(info.diet.diet_name, "dietName", header);
    diet_name->setWordWrap(true);
    diet_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->addWidget(diet_name);

    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 2, 0, 0);
    line->setSpacing(6);
    auto* tick = new QCheckBox(header);
    tick->setObjectName(QStringLiteral("dietCheck"));
    tick->setProperty("individual", individual);
    tick->setFixedSize(24, 24);
    tick->setToolTip(QStringLiteral("Dieta objęta dodawaniem produktów"));
    tick->setChecked(checked.value(diet_id, true));
    connect(tick, &QCheckBox::toggled, this, [this, diet_id](bool on) {
        checked.insert(diet_id, on);
        emit selection_changed();
    });
    check_boxes.insert(diet_id, tick);
    line->addWidget(tick);
    auto* people = make_label(QStringLiteral("%1 os.").arg(info.today), "peopleChip", header);
    people->setProperty("individual", individual);
    people->setAlignment(Qt::AlignCenter);
    people->setMinimumSize(64, 24);
    QString people_tip = QStringLiteral("%1 pac.").arg(info.patients);
    if (info.careg > 0)
        people_tip += QStringLiteral(" + %1 op.").arg(info.careg);
    people->setToolTip(people_tip);
    line->addWidget(people);
    line->addStretch(1);
    box->addLayout(line);
    if (info.bf != info.today) {
        auto* bf_line = new QHBoxLayout;
        bf_line->setContentsMargins(30, 0, 0, 0);
        auto* bf = make_label(QStringLiteral("śn. %1").arg(info.bf), "breakfastChip", header);
        bf->setAlignment(Qt::AlignCenter);
        bf->setMinimumSize(64, 22);
        bf->setToolTip(QStringLiteral("Liczba osób na śniadania wg dnia poprzedniego"));
        bf_line->addWidget(bf);
        bf_line->addStretch(1);
        box->addLayout(bf_line);
    }
    box->addStretch(1);
    return header;
}

QWidget* MealGrid::build_row_handle(const QString& row_uid, bool first_in_meal, bool last_in_meal)
{
    auto* handle = new DraggableProductLabel(this, row_uid);
    row_handles.insert(row_uid, handle);
    auto* line = new QHBoxLayout(handle);
    line->setContentsMargins(4, 2, 2, 2);
    line->setSpacing(4);
    auto* grip = new QLabel(handle);
    grip->setPixmap(m_grip);
    grip->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(grip);
    const qint64 product_id = row_meta.value(row_uid).product_id;
    const QString name = product_names.value(product_id);
    auto* label = plain_label(name.isEmpty() ? QStringLiteral("?") : name, "productName", m_name_font, TEXT);
    label->setParent(handle);
    label->setWordWrap(true);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(label, 1);

    auto* up = new GridIconButton(first_in_meal ? m_icon_up_off : m_icon_up, QColor(ACCENT_SOFT), handle);
    up->setObjectName(QStringLiteral("rowMoveButton"));
    up->setProperty("direction", QStringLiteral("up"));
    up->setFixedSize(18, 20);
    up->setEnabled(!first_in_meal);
    up->setToolTip(QStringLiteral("Przesuń produkt wyżej"));
    connect(up, &QPushButton::clicked, this, [this, row_uid] { _move_row(row_uid, -1); });
    line->addWidget(up);
    auto* down = new GridIconButton(last_in_meal ? m_icon_down_off : m_icon_down, QColor(ACCENT_SOFT), handle);
    down->setObjectName(QStringLiteral("rowMoveButton"));
    down->setProperty("direction", QStringLiteral("down"));
    down->setFixedSize(18, 20);
    down->setEnabled(!last_in_meal);
    down->setToolTip(QStringLiteral("Przesuń produkt niżej"));
    connect(down, &QPushButton::clicked, this, [this, row_uid] { _move_row(row_uid, +1); });
    line->addWidget(down);
    auto* remove = new GridIconButton(m_icon_remove, QColor(QStringLiteral("#fee2e2")), handle);
    remove->setObjectName(QStringLiteral("rowRemoveButton"));
    remove->setFixedSize(20, 20);
    remove->setToolTip(QStringLiteral("Usuń produkt z arkusza"));
    connect(remove, &QPushButton::clicked, this, [this, row_uid] { _remove_row(row_uid); });
    line->addWidget(remove);
    return handle;
}

void MealGrid::_rebuild(bool preserve_scroll)
{
    const int h_pos = m_scroll->horizontalScrollBar()->value();
    const int v_pos = m_scroll->verticalScrollBar()->value();
    ++_rebuild_revision;
    m_breakfast = {};
    for (const MealTypeEnum meal : ALL_MEAL_TYPES)
        m_breakfast[meal_index(meal)] = app_config::is_breakfast(meal);
    m_active_meals = app_config::active_meals();

    gram_cells.clear();
    check_boxes.clear();
    diet_headers.clear();
    row_handles.clear();
    nutri_labels.clear();
    total_labels.clear();
    correction_cells.clear();
    meal_bands.clear();
    // The old widgets may be running a handler right now (a drop, a button):
    // they go away on the next turn of the event loop.
    if (QWidget* old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }

    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("gridInner"));
    inner->setAutoFillBackground(true);
    inner->setPalette(m_inner_palette);
    inner->setFont(m_cell_font);
    auto* grid = new QGridLayout(inner);
    m_inner = inner;
    m_layout = grid;
    grid->setContentsMargins(16, 12, 16, 16);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);

    const int n = int(diet_order.size());
    const int total_col = n + 1;
    const int corr_col = n + 2;
    const int stretch_col = n + 3;
    const int span = n + 4;
    for (int c = 0; c < std::max(span, 64); ++c) {
        grid->setColumnMinimumWidth(c, 0);
        grid->setColumnStretch(c, 0);
    }
    grid->setColumnMinimumWidth(0, COL0_W);
    for (int i = 0; i < n; ++i)
        grid->setColumnMinimumWidth(1 + i, DIET_W);
    grid->setColumnMinimumWidth(total_col, TOTAL_W);
    grid->setColumnMinimumWidth(corr_col, CORR_W);
    grid->setColumnStretch(stretch_col, 1);
    inner->setMinimumWidth(16 + COL0_W + n * DIET_W + TOTAL_W + CORR_W + 4 * (n + 4) + 16);

    int r = 0;
    // Header row.
    auto* corner = styled(make_label(QStringLiteral("Posiłek / produkt"), "cornerLabel"), "cornerLabel");
    corner->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    grid->addWidget(corner, r, 0);
    for (int i = 0; i < n; ++i)
        grid->addWidget(build_diet_header(diet_order.at(i)), r, 1 + i);
    const auto column_title = [](const QString& title, const QString& subtitle) {
        auto* box = styled(new QWidget, "QLabel,colTitle,colSubtitle");
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(2, 0, 2, 6);
        v->setSpacing(1);
        v->addStretch(1);
        auto* t = make_label(title, "colTitle", box);
        t->setAlignment(Qt::AlignCenter);
        auto* s = make_label(subtitle, "colSubtitle", box);
        s->setAlignment(Qt::AlignCenter);
        v->addWidget(t);
        v->addWidget(s);
        return box;
    };
    grid->addWidget(column_title(QStringLiteral("Do wydania"), QStringLiteral("suma wg liczby osób")), r, total_col);
    grid->addWidget(column_title(QStringLiteral("Po korekcie"), QStringLiteral("ilość na magazyn")), r, corr_col);
    ++r;
    const auto separator = [&] {
        auto* line = row_background(LINE);
        line->setObjectName(QStringLiteral("gridSeparator"));
        line->setFixedHeight(1);
        grid->addWidget(line, r++, 0, 1, span);
    };
    separator();

    // Meal bands and product rows.
    std::array<QStringList, 6> rows_by_meal;
    for (const QString& uid : std::as_const(row_order))
        rows_by_meal[meal_index(row_meta.value(uid).meal)].append(uid);
    int product_row = 0;
    for (const MealTypeEnum meal : std::as_const(m_active_meals)) {
        auto* band = styled(new QFrame, "QLabel,mealBand,mealName,mealBreakfastChip,mealAdd");
        band->setObjectName(QStringLiteral("mealBand"));
        band->setAttribute(Qt::WA_Hover);
        band->setCursor(Qt::PointingHandCursor);
        band->setProperty(MEAL_PROPERTY, meal_index(meal));
        band->installEventFilter(this);
        auto* band_line = new QHBoxLayout(band);
        band_line->setContentsMargins(10, 6, 10, 6);
        band_line->setSpacing(8);
        auto* icon = new QLabel(band);
        icon->setPixmap(m_utensils);
        band_line->addWidget(icon);
        band_line->addWidget(make_label(meal_display(meal), "mealName", band));
        if (m_breakfast[meal_index(meal)])
            band_line->addWidget(make_label(QStringLiteral("wg dnia poprzedniego"), "mealBreakfastChip", band));
        band_line->addStretch(1);
        band_line->addWidget(make_label(QStringLiteral("+ dodaj"), "mealAdd", band));
        meal_bands.insert(meal, band);
        grid->addWidget(band, r++, 0, 1, span);

        const QStringList& meal_rows = rows_by_meal[meal_index(meal)];
        if (meal_rows.isEmpty()) {
            grid->addWidget(styled(make_label(QStringLiteral("Kliknij pas posiłku, aby dodać produkt"), "emptyMeal"), "emptyMeal"),
                            r++, 0, 1, span);
            continue;
        }
        for (qsizetype k = 0; k < meal_rows.size(); ++k) {
            const QString& uid = meal_rows.at(k);
            auto* bg = row_background(product_row % 2 == 1 ? ROW_ALT : SURFACE);
            bg->setProperty("alt", product_row % 2 == 1);
            ++product_row;
            grid->addWidget(bg, r, 0, 1, span);
            grid->addWidget(build_row_handle(uid, k == 0, k == meal_rows.size() - 1), r, 0);
            const QMap<qint64, double> amounts = data.value(uid);
            for (int i = 0; i < n; ++i) {
                const qint64 diet_id = diet_order.at(i);
                const DietColumnInfo& info = diet_info[diet_id];
                const int people = m_breakfast[meal_index(meal)] ? info.bf : info.today;
                auto* cell = new GramCell(people, info.diet.is_individual != 0);
                cell->set_value(amounts.value(diet_id, 0.0));
                connect(cell, &GramCell::edited, this,
                        [this, uid, diet_id, cell] { on_gram_edited(uid, diet_id, cell); });
                gram_cells.insert({uid, diet_id}, cell);
                grid->addWidget(cell, r, 1 + i);
            }
            auto* total = plain_label(QString(), "rowTotal", m_total_font, MUTED);
            total->setAlignment(Qt::AlignCenter);
            total_labels.insert(uid, total);
            grid->addWidget(total, r, total_col);
            auto* correction = styled(new CorrectionCell(0.0), "correctionCell");
            correction->set_value(corrections.value(uid));
            connect(correction, &CorrectionCell::edited, this, [this, uid, correction] {
                const QString text = correction->value();
                if (text.isEmpty())
                    corrections.remove(uid);
                else
                    corrections.insert(uid, text);
                emit corrections_changed();
            });
            correction_cells.insert(uid, correction);
            grid->addWidget(correction, r, corr_col);
            refresh_row_total(uid);
            ++r;
        }
    }

    // Nutrition of one person's day.
    separator();
    auto* heading = styled(make_label(QStringLiteral("  Wartości odżywcze · na 1 osobę"), "nutriHeading"), "nutriHeading");
    grid->addWidget(heading, r++, 0, 1, span);
    for (qsizetype k = 0; k < NUTRI_ROWS.size(); ++k) {
        const NutriRow& row = NUTRI_ROWS.at(k);
        auto* bg = row_background(k % 2 == 1 ? ROW_ALT : SURFACE);
        bg->setProperty("alt", k % 2 == 1);
        grid->addWidget(bg, r, 0, 1, span);
        grid->addWidget(styled(make_label(row.label, "nutriLabel"), "nutriLabel"), r, 0);
        for (int i = 0; i < n; ++i) {
            const qint64 diet_id = diet_order.at(i);
            const bool individual = diet_info.value(diet_id).diet.is_individual != 0;
            auto* value = make_label(QStringLiteral("–"), "nutriValue");
            value->setProperty("individual", individual);
            if (individual) {
                value->setAutoFillBackground(true);
                QPalette pal = value->palette();
                pal.setColor(QPalette::Window, QColor(QStringLiteral("#f5f3ff")));
                value->setPalette(pal);
            }
            value->setProperty("state", QString());
            set_nutri_label(value, QStringLiteral("–"), QStringLiteral("neutral"));
            value->setAlignment(Qt::AlignCenter);
            value->setMinimumHeight(22);
            nutri_labels.insert({row.key, diet_id}, value);
            grid->addWidget(value, r, 1 + i);
        }
        ++r;
    }
    grid->setRowStretch(r, 1);
    _recalc_nutrition();

    m_scroll->setWidget(inner);

    if (preserve_scroll) {
        const int revision = _rebuild_revision;
        QTimer::singleShot(0, this, [this, revision, h_pos, v_pos] {
            if (revision != _rebuild_revision)
                return;
            if (m_layout != nullptr)
                m_layout->activate();
            m_scroll->horizontalScrollBar()->setValue(h_pos);
            m_scroll->verticalScrollBar()->setValue(v_pos);
        });
    }
}

} // namespace vantorelle
