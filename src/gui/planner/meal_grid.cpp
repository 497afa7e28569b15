/*
 * Keeps a planning sheet of meals, product rows and diet columns, and mirrors it into widgets
 * spread over the four panes of a scroll area whose product column and header row stay put while
 * scrolling. The model lives in containers keyed by row uid: row_meta (meal and product), data
 * (grams per diet), corrections and the global row_order, with diet_order giving the columns.
 * load() fills that model and then either rebuilds every widget through _rebuild() or, when
 * columns_signature() is unchanged, only syncs the rows. Edits from gram and correction cells
 * write back into the model, refresh the row total and the per-diet nutrition labels, and emit
 * changed() or corrections_changed(). place_lines() computes the vertical list of lines (m_lines)
 * that the pane painters walk to draw backgrounds, and the diet column order is saved to and
 * restored from application settings.
 */
#include "gui/planner/meal_grid.h"

#include "core/database/uid.h"
#include "core/shell/app_config.h"
#include "core/shell/polish_plural.h"
#include "gui/planner/draggable_widgets.h"
#include "gui/planner/grid_cells.h"
#include "gui/planner/grid_pane.h"
#include "gui/planner/grid_scroll_area.h"
#include "gui/planner/meal_band.h"
#include "gui/planner/planner_theme.h"
#include "gui/shell/icon_font.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <tuple>

namespace vantorelle {

using namespace planner_theme;

namespace {

// Heights of the lines below the header row.
constexpr int BAND_H = 32;
// Height of the hint line that stands in the body when a shown meal has no built rows.
constexpr int EMPTY_MEAL_H = 22;
constexpr int PRODUCT_MIN_H = 32;
constexpr int NUTRI_HEADING_H = 26;
constexpr int NUTRI_H = 22;
// Gram cells are centred vertically in their row: with a 32 px row, (32 - 28) / 2 puts the cell 2
// px below the row top.
constexpr int GRAM_CELL_H = 28;
// The correction cell is centred the same way, so a 32 px row gives it offset 0 and a taller row
// gives it an equal margin above and below.
constexpr int CORRECTION_H = 32;
// The column titles over the totals and corrections need this much.
constexpr int TITLES_H = 34;

// Fonts are sized in pixels, not points, so the fixed pixel heights of the lines above hold
// whatever the font's default point size is.
QFont font_px(int pixels, int weight = QFont::Normal, bool italic = false)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(weight));
    font.setItalic(italic);
    return font;
}

// A label drawn with a font and colour of its own (no style sheet).
QLabel* plain_label(const QString& text, const char* object_name, const QFont& font, const QString& color,
                    QWidget* parent)
{
    // The label is owned by its Qt parent and is deleted along with it.
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(object_name));
    label->setFont(font);
    planner_theme::set_ink(label, color);
    return label;
}

// Fills a line of the sheet that runs on from one pane into the other: the
// frozen piece rounds its left corners, the other its right ones.
void fill_piece(QPainter& painter, const QRect& piece, const QColor& color, int radius, bool frozen)
{
    // A zero or negative radius needs no rounding, so a plain fill is enough.
    if (radius <= 0) {
        painter.fillRect(piece, color);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The rounded rectangle is stretched by twice the radius past the edge shared with the other
    // pane and clipped back to the piece, so only the outer corners are rounded. For example, a
    // frozen piece 100 px wide with radius 6 draws a 112 px rounded rect, and its right corners
    // fall outside the clip.
    painter.setClipRect(piece);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const QRectF whole = frozen ? QRectF(piece).adjusted(0, 0, radius * 2, 0) : QRectF(piece).adjusted(-radius * 2, 0, 0, 0);
    painter.drawRoundedRect(whole, radius, radius);
    painter.restore();
}

// A widget that belonged to the grid goes away on the next turn of the event
// loop (a handler of it may be running right now).
void retire(QWidget* widget)
{
    // A null pointer is accepted so callers can pass widget slots that were never set.
    if (widget == nullptr)
        return;
    // Hiding takes the widget off screen at once, while deleteLater() defers the deletion to the
    // event loop. That matters when the widget is a row's remove button whose clicked handler is
    // still on the stack.
    widget->hide();
    widget->deleteLater();
}

} // namespace

// prod_by_id is a reference, bound either to the caller's map or, when the pointer is null, to the
// grid's own m_own_products, so lookups never need a null check.
MealGrid::MealGrid(ProductsById* products, QWidget* parent)
    : QWidget(parent), prod_by_id(products != nullptr ? *products : m_own_products)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The scroll area supplies the corner, header, column and cell panes that every layer and
    // painter below is attached to.
    m_scroll = new GridScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("gridScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(m_scroll);

    m_cell_font = font_px(12);
    m_name_font = font_px(12);
    m_total_font = font_px(12, QFont::DemiBold);
    m_nutri_font = font_px(10, QFont::Medium);
    m_name_palette = palette();
    m_name_palette.setColor(QPalette::WindowText, QColor(TEXT));
    m_nutri_palette = palette();
    m_nutri_palette.setColor(QPalette::WindowText, QColor(INK));
    // Cells draw their own boxes: their base is transparent over the rows.
    QPalette sheet = palette();
    sheet.setColor(QPalette::Window, QColor(BG));
    sheet.setColor(QPalette::Base, QColor(Qt::transparent));
    sheet.setColor(QPalette::Text, QColor(INK));
    // The viewport and all four panes get the same palette and the 12 px cell font, and they fill
    // their backgrounds with the BG colour before the painters run.
    const QList<QWidget*> panes{m_scroll->viewport(), m_scroll->corner_pane(), m_scroll->header_pane(),
                                m_scroll->column_pane(), m_scroll->cell_pane()};
    for (QWidget* pane : panes) {
        pane->setAutoFillBackground(true);
        pane->setPalette(sheet);
        pane->setFont(m_cell_font);
    }
    // Backgrounds, row stripes and titles are not widgets: each pane calls back into one of the
    // paint_* methods with its exposed rectangle.
    m_scroll->corner_pane()->set_painter([this](QPainter& p, const QRect& r) { paint_corner(p, r); });
    m_scroll->header_pane()->set_painter([this](QPainter& p, const QRect& r) { paint_header(p, r); });
    m_scroll->column_pane()->set_painter([this](QPainter& p, const QRect& r) { paint_column(p, r); });
    m_scroll->cell_pane()->set_painter([this](QPainter& p, const QRect& r) { paint_cells(p, r); });
    // The band pieces over the cells reach the pane's right margin.
    m_scroll->cell_pane()->set_resize_handler([this] {
        // std::max keeps the band width at zero rather than negative when the pane is narrower
        // than its right margin.
        const int right = m_scroll->cell_pane()->width() - MARGIN_RIGHT;
        for (MealBand* band : std::as_const(m_band_cells))
            band->resize(std::max(0, right), band->height());
    });
    // Scrolled sideways, the frozen column shows its edge.
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // Only the one-pixel column at the frozen edge is repainted. paint_corner and paint_column
        // draw a line there only while the horizontal scroll value is above zero.
        const int x = frozen_width() - 1;
        m_scroll->corner_pane()->update(QRect(x, 0, 1, m_scroll->corner_pane()->height()));
        m_scroll->column_pane()->update(QRect(x, 0, 1, m_scroll->column_pane()->height()));
    });

    // Each chevron has an enabled and a greyed form; refresh_move_buttons swaps between them
    // depending on whether the row can move.
    m_icon_up = icon_font::icon(QStringLiteral("chevron-up"), QColor(MUTED), 10);
    m_icon_up_off = icon_font::icon(QStringLiteral("chevron-up"), QColor(LINE), 10);
    m_icon_down = icon_font::icon(QStringLiteral("chevron-down"), QColor(MUTED), 10);
    m_icon_down_off = icon_font::icon(QStringLiteral("chevron-down"), QColor(LINE), 10);
    m_icon_remove = icon_font::icon(QStringLiteral("times"), QColor(FAINT), 12);
    // The grip and utensils pixmaps are rendered at the widget's device pixel ratio so they stay
    // sharp on scaled screens.
    m_grip = icon_font::pixmap(QStringLiteral("grip-vertical"), QColor(FAINT), 12, devicePixelRatioF());
    m_utensils = icon_font::pixmap(QStringLiteral("utensils"), QColor(ACCENT_DARK), 13, devicePixelRatioF());

    // An empty grid is built at once, so the panes have layers, bands and nutrition strips before
    // the first load().
    _rebuild(false);
}

MealGrid::~MealGrid() = default;

QScrollArea* MealGrid::scroll_area() const
{
    return m_scroll;
}

QWidget* MealGrid::inner_widget() const
{
    // The cell pane is the widget returned as the grid's inner content.
    return m_scroll->cell_pane();
}

QWidget* MealGrid::header_pane() const
{
    return m_scroll->header_pane();
}

QWidget* MealGrid::column_pane() const
{
    return m_scroll->column_pane();
}

// ---- loading and data ----

QString MealGrid::_diet_order_key(const DietType& diet)
{
    // A non-blank uid is the key, so a diet keeps its place across databases that give it
    // different ids. Otherwise the key is built from the id, e.g. id 7 gives "local:7".
    if (diet.uid && !diet.uid->trimmed().isEmpty())
        return *diet.uid;
    return QStringLiteral("local:%1").arg(diet.id);
}

QList<qint64> MealGrid::_restore_diet_order(const QList<qint64>& diet_ids) const
{
    const auto store = app_config::settings();
    // A stored list with a single entry can read back as a plain QString, so both that form and a
    // string list are accepted. Anything else leaves the saved list empty.
    const QVariant stored = store->value(QString::fromLatin1(DIET_ORDER_KEY));
    QStringList saved;
    if (stored.typeId() == QMetaType::QString)
        saved << stored.toString();
    else if (stored.isValid())
        saved = stored.toStringList();
    // When a key appears twice in the saved list, its first position wins.
    QHash<QString, int> rank;
    for (int i = 0; i < saved.size(); ++i) {
        if (!rank.contains(saved.at(i)))
            rank.insert(saved.at(i), i);
    }
    // Each diet is sorted by (rank, incoming index, id). Diets missing from the saved list get
    // saved.size() + i, so they come after every saved one in their incoming order. For example,
    // with saved ["a","b"] and incoming ids 5 ("b"), 6 (unknown) and 4 ("a"), the ranks are 1, 3
    // and 0, giving 4, 5, 6.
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
    // The whole current order is written, replacing the stored list, so keys of diets not present
    // now drop out of the saved order.
    for (const qint64 id : diet_order) {
        const auto info = diet_info.constFind(id);
        keys << (info != diet_info.constEnd() ? _diet_order_key(info->diet) : QStringLiteral("local:%1").arg(id));
    }
    const auto store = app_config::settings();
    store->setValue(QString::fromLatin1(DIET_ORDER_KEY), keys);
    // sync() writes the order to storage right away instead of waiting for the settings object to
    // flush.
    store->sync();
}

void MealGrid::load(const QList<qint64>& order, const DietColumnInfos& infos, const QList<GridEntry>& existing,
                    const CorrectionsMap& stored_corrections)
{
    // All model state is reset here; only the widgets may survive, and only if the columns turn
    // out unchanged.
    diet_info = infos;
    diet_order = _restore_diet_order(order);
    product_names.clear();
    row_order.clear();
    row_meta.clear();
    data.clear();
    corrections.clear();
    checked.clear();
    // Every diet starts ticked on each load, whatever the user had unticked before.
    for (const qint64 id : std::as_const(diet_order))
        checked.insert(id, true);

    // Older rows carry no uid: the k-th occurrence of a product in a meal
    // forms the same row for every diet.
    std::map<std::tuple<qint64, int, qint64>, int> occurrences; // (diet, meal, product) -> count
    // The legacy uid is shared by (meal, product, k) across all diets. For example, if diet 1 has
    // product 42 twice at lunch and diet 2 has it once, diet 1's entries get uids A and B and diet
    // 2's entry reuses A, giving row A for both diets and row B for diet 1 only.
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
        // The first entry seen for a uid fixes its meal and product, and its place in first_seen.
        // Later entries with the same uid only add amounts.
        if (!row_meta.contains(uid)) {
            row_meta.insert(uid, RowMeta{entry.meal, entry.product_id});
            data.insert(uid, {});
            first_seen.insert(uid, int(row_order.size()));
            row_order.append(uid);
        }
        // When entries of one uid carry different positions, the last one read wins.
        if (entry.row_position)
            positions.insert(uid, *entry.row_position);
        // Non-positive grams are not stored, so data holds only positive amounts, though the row
        // itself still exists.
        if (entry.grams > 0)
            data[uid].insert(entry.diet_id, entry.grams);
        if (!entry.product_name.isEmpty())
            product_names.insert(entry.product_id, entry.product_name);
    }
    // Rows with a stored position sort by it. Rows without one sort after n + first_seen, behind
    // every positioned row, with first_seen breaking ties. For example, with n = 3, row X
    // (position 0, first seen 2) comes before row Y (no position, first seen 0, key 3).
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
    // This second pass runs after the pair pass, so a row's own correction overwrites the pair
    // value. Uid keys whose row was not loaded are skipped.
    for (auto it = stored_corrections.cbegin(); it != stored_corrections.cend(); ++it) {
        if (!it.key().row_uid || !row_meta.contains(*it.key().row_uid))
            continue;
        const QString text = it.value().trimmed();
        if (!text.isEmpty())
            corrections.insert(*it.key().row_uid, text);
    }
    // Meal settings are read before the signature is compared, because the signature includes the
    // active meals and their breakfast flags.
    read_meal_settings();
    // An empty m_built_columns means nothing has been built yet, which forces a full rebuild.
    if (m_built_columns.isEmpty() || columns_signature() != m_built_columns) {
        _rebuild(false);
        return;
    }
    // The same columns: keep the headers, bands and nutrition labels, every
    // tick back on, and the rows brought to what was loaded.
    for (const qint64 id : std::as_const(diet_order)) {
        if (QCheckBox* box = check_boxes.value(id)) {
            // The blocker keeps each tick from emitting selection_changed(), since checked already
            // holds true for every diet.
            const QSignalBlocker blocker(box);
            box->setChecked(true);
        }
    }
    bool rows_changed = false;
    // sync_rows() destroys rows of hidden or changed meals, builds new ones and refills the rest.
    // Bumping the revision cancels a pending scroll restore from an earlier _rebuild().
    sync_rows(&rows_changed);
    if (rows_changed)
        ++_rebuild_revision;
    place_lines();
    refresh_move_buttons();
    // The full tab chain is relinked only when row widgets were created or destroyed.
    if (rows_changed)
        fix_tab_order();
    _recalc_nutrition();
    // Lines may have moved, so both painted panes are redrawn.
    m_scroll->column_pane()->update();
    m_scroll->cell_pane()->update();
}

void MealGrid::add_product(MealTypeEnum meal, qint64 product_id, const QString& product_name, double grams,
                           const QList<qint64>& target_diet_ids)
{
    if (!product_name.isEmpty())
        product_names.insert(product_id, product_name);
    // Each added product gets a fresh uid, so the same product can appear several times in one
    // meal.
    const QString uid = new_uid();
    row_meta.insert(uid, RowMeta{meal, product_id});
    QMap<qint64, double> amounts;
    // Grams go only to target diets that are known columns. Zero or negative grams give a row with
    // no amounts.
    if (grams > 0) {
        for (const qint64 id : target_diet_ids) {
            if (diet_info.contains(id))
                amounts.insert(id, grams);
        }
    }
    data.insert(uid, amounts);
    row_order.append(uid);
    // A product added to a meal that is not active is kept in the model but gets no widgets.
    if (is_shown(uid))
        build_row(uid);
    after_row_change(uid);
    emit changed();
}

QList<qint64> MealGrid::checked_diets() const
{
    QList<qint64> out;
    // Diets come in column order, and a diet without an entry in checked counts as unticked.
    for (const qint64 id : diet_order) {
        if (checked.value(id, false))
            out.append(id);
    }
    return out;
}

void MealGrid::set_all_checked(bool flag)
{
    // Signals of the boxes are blocked, so one selection_changed() is emitted at the end instead
    // of one per box.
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
    // Both arrays are indexed by meal_index(), which must stay below 6.
    std::array<int, 6> meal_counter{};
    for (const QString& uid : row_order) {
        const RowMeta meta = row_meta.value(uid);
        const int m = meal_index(meta.meal);
        // The position counts every row of the meal in row_order, even rows with no amounts, so
        // stored positions can have gaps. For example, lunch rows A, B and C with B empty save
        // positions 0 and 2. An all-empty row is not returned at all.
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
    // Every column diet gets an entry, possibly with no meals, and meals follow ALL_MEAL_TYPES
    // order. Amounts for diets outside diet_order are not returned.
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
        // Corrections of rows no longer in row_meta, and blank texts, are left out. Each key
        // carries the meal, product and row uid.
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
    // The target index is looked up after the source is removed. For example, moving 1 after 3 in
    // [1,2,3] gives [2,3], index 1 + 1 = 2, and [2,3,1].
    QList<qint64> order = diet_order;
    order.removeAll(source_id);
    qsizetype index = order.indexOf(target_id);
    if (place_after)
        ++index;
    order.insert(index, source_id);
    // A move that changes nothing neither saves nor relayouts.
    if (order == diet_order)
        return;
    diet_order = order;
    _save_diet_order();
    // Every widget of the columns stays; they only move sideways.
    ++_rebuild_revision;
    // The stored signature follows the new order, so a later load() with the same columns does not
    // rebuild.
    m_built_columns = columns_signature();
    place_columns();
    fix_tab_order();
    m_scroll->header_pane()->update();
    m_scroll->cell_pane()->update();
}

bool MealGrid::_can_move_product_row(const QString& source_uid, const QString& target_uid) const
{
    if (source_uid == target_uid)
        return false;
    const auto source = row_meta.constFind(source_uid);
    const auto target = row_meta.constFind(target_uid);
    if (source == row_meta.constEnd() || target == row_meta.constEnd())
        return false;
    // Rows can only be reordered within one meal, and both must be in row_order.
    return row_order.contains(source_uid) && row_order.contains(target_uid) && source->meal == target->meal;
}

void MealGrid::_move_product_row(const QString& source_uid, const QString& target_uid, bool place_after)
{
    if (!_can_move_product_row(source_uid, target_uid))
        return;
    // The insertion point is computed in the global row_order, next to the target. Rows of other
    // meals keep their places.
    QStringList order = row_order;
    order.removeAll(source_uid);
    qsizetype index = order.indexOf(target_uid);
    if (place_after)
        ++index;
    order.insert(index, source_uid);
    if (order == row_order)
        return;
    row_order = order;
    after_row_change(source_uid);
    emit changed();
}

void MealGrid::_move_row(const QString& row_uid, int offset)
{
    const auto meta = row_meta.constFind(row_uid);
    if (meta == row_meta.constEnd())
        return;
    QStringList meal_rows;
    // Only rows of the same meal count as neighbours, so offset -1 and +1 step over rows of other
    // meals in row_order.
    for (const QString& uid : std::as_const(row_order)) {
        if (row_meta.value(uid).meal == meta->meal)
            meal_rows.append(uid);
    }
    const qsizetype own = meal_rows.indexOf(row_uid);
    const qsizetype target = own + offset;
    if (own < 0 || target < 0 || target >= meal_rows.size())
        return;
    // A downward move goes after the neighbour and an upward one before it. For example, in
    // [A,B,C], moving B by +1 targets C with place_after and gives [A,C,B].
    _move_product_row(row_uid, meal_rows.at(target), offset > 0);
}

void MealGrid::_remove_row(const QString& row_uid)
{
    if (!row_meta.contains(row_uid))
        return;
    // The model entries go first, then the widgets, which are deleted later because the remove
    // button's own handler is running.
    data.remove(row_uid);
    row_meta.remove(row_uid);
    corrections.remove(row_uid);
    row_order.removeAll(row_uid);
    destroy_row(row_uid);
    // The row's cells leave the tab order with it.
    after_row_change(QString());
    emit changed();
    emit corrections_changed();
}

QString MealGrid::_remove_question(const QString& row_uid) const
{
    const auto meta = row_meta.constFind(row_uid);
    if (meta == row_meta.constEnd())
        return {};
    // With no positive amount in any diet the question is empty, and _confirm_remove_row() removes
    // without asking.
    const QMap<qint64, double> amounts = data.value(row_uid);
    // Named in column order; diets held by the row but not shown come last.
    QList<qint64> holding;
    for (const qint64 id : std::as_const(diet_order)) {
        if (amounts.value(id, 0.0) > 0)
            holding.append(id);
    }
    for (auto it = amounts.cbegin(); it != amounts.cend(); ++it) {
        if (it.value() > 0 && !holding.contains(it.key()))
            holding.append(it.key());
    }
    if (holding.isEmpty())
        return {};
    QStringList names;
    for (const qint64 id : std::as_const(holding)) {
        const auto info = diet_info.constFind(id);
        // The shown name is the ward name and the diet name joined and trimmed. When a diet is
        // unknown or both names are empty, a numbered fallback is used instead.
        const QString name = info == diet_info.constEnd()
                                 ? QString()
                                 : QStringLiteral("%1 %2").arg(info->diet.ward_name, info->diet.diet_name).trimmed();
        names.append(name.isEmpty() ? QStringLiteral("dieta nr %1").arg(id) : name);
    }
    const QString product = product_names.value(meta->product_id);
    // The question names the product ("?" when its name is unknown), the meal phrase, a count word
    // for the number of diets, and the diet names.
    return QStringLiteral("Usunąć „%1” %2? Ilości są wpisane w %3: %4.")
        .arg(product.isEmpty() ? QStringLiteral("?") : product, _from_meal_phrase(meta->meal),
             polish_plural::count_text(holding.size(), QStringLiteral("diecie"), QStringLiteral("dietach"),
                                       QStringLiteral("dietach")),
             names.join(QStringLiteral(", ")));
}

void MealGrid::_confirm_remove_row(const QString& row_uid)
{
    const QString question = _remove_question(row_uid);
    if (!question.isEmpty()) {
        // The box is modal and exec() blocks. "No" is both the default and the escape button, so
        // only an explicit click on "Tak" leads to the removal.
        QMessageBox box(QMessageBox::Question, QStringLiteral("Usuń produkt z arkusza"), question,
                        QMessageBox::NoButton, this);
        box.setInformativeText(QStringLiteral("Produkt zniknie z posiłku we wszystkich dietach dnia."));
        QPushButton* yes = box.addButton(QStringLiteral("Tak"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QStringLiteral("Nie"), QMessageBox::NoRole);
        box.setDefaultButton(no);
        box.setEscapeButton(no);
        box.exec();
        if (box.clickedButton() != yes)
            return;
    }
    _remove_row(row_uid);
}

// ---- totals and nutrition ----

void MealGrid::read_meal_settings()
{
    // The array is cleared first, then each meal's breakfast flag and the list of active meals are
    // read from app_config.
    m_breakfast = {};
    for (const MealTypeEnum meal : ALL_MEAL_TYPES)
        m_breakfast[meal_index(meal)] = app_config::is_breakfast(meal);
    m_active_meals = app_config::active_meals();
}

// What the widgets of the columns show: the meals and which count as
// breakfast, and per column the diet and its people. Equal signatures give
// equal headers, bands and head counts.
QString MealGrid::columns_signature() const
{
    QString out;
    // Active meals in order, with a '*' marking those counted as breakfast.
    for (const MealTypeEnum meal : m_active_meals)
        out += meal_name(meal) + (m_breakfast[meal_index(meal)] ? QStringLiteral("*,") : QStringLiteral(","));
    out += QLatin1Char('|');
    for (const qint64 id : diet_order) {
        const DietColumnInfo info = diet_info.value(id);
        // One record per column, with control characters separating the fields. Fields outside
        // this list, such as diet norms, do not force a rebuild; the norms are read again on every
        // nutrition recalculation anyway.
        out += QStringLiteral("%1\x1f%2\x1f%3\x1f%4\x1f%5\x1f%6\x1f%7\x1f%8\x1e")
                   .arg(id)
                   .arg(info.diet.ward_name, info.diet.diet_name)
                   .arg(info.diet.is_individual)
                   .arg(info.today)
                   .arg(info.bf)
                   .arg(info.patients)
                   .arg(info.careg);
    }
    return out;
}

int MealGrid::headcount_for(const QString& row_uid, qint64 diet_id) const
{
    const auto info = diet_info.constFind(diet_id);
    // An unknown diet counts as zero people.
    if (info == diet_info.constEnd())
        return 0;
    const MealTypeEnum meal = row_meta.value(row_uid).meal;
    // Breakfast meals use the bf head count and other meals use today's. For example, a diet with
    // today 12 and bf 10 gives 10 for a breakfast row.
    return m_breakfast[meal_index(meal)] ? info->bf : info->today;
}

bool MealGrid::is_shown(const QString& row_uid) const
{
    const auto meta = row_meta.constFind(row_uid);
    return meta != row_meta.constEnd() &&
           std::find(m_active_meals.begin(), m_active_meals.end(), meta->meal) != m_active_meals.end();
}

double MealGrid::_row_total_grams(const QString& row_uid) const
{
    double total = 0.0;
    const QMap<qint64, double> amounts = data.value(row_uid);
    // Grams are multiplied by each diet's head count and summed. For example, 120 g for a diet of
    // 10 and 80 g for a diet of 5 give 1600 g.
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
    // Rows of every meal in data are summed, including meals not shown. Rows whose product is
    // missing from prod_by_id add nothing.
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
        // Grams are reduced by the waste percentage and divided by 100, as product values are per
        // 100 g. For example, 150 g with 20 % waste gives 150 × 0.8 / 100 = 1.2.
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
    // Energy shares use 4 kcal per gram of protein and digestible carbohydrate and 9 per gram of
    // fat. For example, 80 g protein in 2000 kcal gives 320 / 2000 = 16 %. With no energy each
    // share is 0.
    out.insert(QStringLiteral("pct_protein"), kcal > 0 ? protein * 4.0 / kcal * 100.0 : 0.0);
    out.insert(QStringLiteral("pct_fat"), kcal > 0 ? fat * 9.0 / kcal * 100.0 : 0.0);
    out.insert(QStringLiteral("pct_carbs"), kcal > 0 ? carbs_dig * 4.0 / kcal * 100.0 : 0.0);
    return out;
}

void MealGrid::set_nutri_label(QLabel* label, const QString& text, const QString& state)
{
    // Text and styling are only touched when they differ, so an unchanged label is not restyled.
    if (label->text() != text)
        label->setText(text);
    if (label->property("state").toString() != state) {
        const bool was_neutral = label->property("state").toString() == QLatin1String("neutral");
        label->setProperty("state", state);
        // Neutral labels take the 10 px ink of their row; the others their own.
        if (state == QLatin1String("neutral")) {
            if (!was_neutral) {
                // The colour first: styling the label again restores the
                // font it had when it was first styled.
                set_ink(label, INK);
                label->setFont(QFont());
            }
            return;
        }
        // Non-neutral labels start from the 10 px nutrition font: bold amber when over, demibold
        // green when ok, and plain ink for any other state.
        QFont font = m_nutri_font;
        QString color = INK;
        if (state == QLatin1String("over")) {
            font.setWeight(QFont::Bold);
            color = AMBER;
        } else if (state == QLatin1String("ok")) {
            font.setWeight(QFont::DemiBold);
            color = GREEN_DARK;
        }
        set_ink(label, color);
        label->setFont(font);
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
                // Energy and protein show whole numbers, and the other normed values one decimal.
                const int decimals = (row.key == QLatin1String("kcal") || row.key == QLatin1String("protein")) ? 0 : 1;
                const double minimum = _norm_value(norms, row.key + QStringLiteral("_min"));
                const double maximum = _norm_value(norms, row.key + QStringLiteral("_max"));
                const QString range = _norm_range(minimum, maximum);
                QString text = _fixed(v, decimals);
                if (!range.isEmpty())
                    text += QStringLiteral(" / ") + range;
                QString state = QStringLiteral("neutral");
                // "over" needs a positive maximum that is exceeded. "ok" needs a bound set, a
                // positive value and no positive minimum left short. For example, with bounds
                // 1800–2200, 2300 is over, 2000 is ok, and 1500 or 0 stays neutral.
                if (maximum > 0 && v > maximum)
                    state = QStringLiteral("over");
                else if ((minimum > 0 || maximum > 0) && v > 0 && !(minimum > 0 && v < minimum))
                    state = QStringLiteral("ok");
                set_nutri_label(label, text, state);
            } else if (row.key == QLatin1String("carbs_dig")) {
                // Keys that are neither normed nor carbs_dig fall to the last branch and show a
                // whole percentage.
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
    // Only positive values are stored. Zero or negative input removes the diet's amount, keeping
    // data free of non-positive grams.
    const double v = cell->value();
    if (v > 0)
        data[row_uid].insert(diet_id, v);
    else
        data[row_uid].remove(diet_id);
    // Only this row's total changes, but nutrition is recomputed for every diet.
    refresh_row_total(row_uid);
    _recalc_nutrition();
    emit changed();
}

void MealGrid::on_correction_edited(const QString& row_uid, CorrectionCell* cell)
{
    const QString text = cell->value();
    // An empty text drops the correction. Only corrections_changed() is emitted, not changed().
    if (text.isEmpty())
        corrections.remove(row_uid);
    else
        corrections.insert(row_uid, text);
    emit corrections_changed();
}

// ---- building ----

void MealGrid::clear_widgets()
{
    // Only the pointer maps are emptied here; the widgets themselves go with the replaced layers.
    gram_cells.clear();
    check_boxes.clear();
    diet_headers.clear();
    row_handles.clear();
    nutri_labels.clear();
    total_labels.clear();
    correction_cells.clear();
    meal_bands.clear();
    m_band_cells.clear();
    m_nutri_strips.clear();
    m_rows.clear();
    // A new layer per pane; the old ones go with all their widgets.
    m_header_layer = m_scroll->header_pane()->new_layer();
    m_column_layer = m_scroll->column_pane()->new_layer();
    // Product names in the column layer inherit this palette and font instead of styling each
    // label.
    m_column_layer->setPalette(m_name_palette);
    m_column_layer->setFont(m_name_font);
    m_cell_layer = m_scroll->cell_pane()->new_layer();
}

void MealGrid::build_header(qint64 diet_id)
{
    // The fonts are static, so they are built once and shared by every header.
    static const QFont caption_font = font_px(8, QFont::ExtraBold);
    static const QFont ward_font = font_px(12, QFont::DemiBold);
    static const QFont diet_font = font_px(10);
    const DietColumnInfo info = diet_info.value(diet_id);
    const bool individual = info.diet.is_individual != 0;
    auto* header = new DraggableDietHeader(this, diet_id, individual, m_header_layer);
    diet_headers.insert(diet_id, header);
    auto* box = new QVBoxLayout(header);
    box->setContentsMargins(2, 0, 2, 6);
    box->setSpacing(2);
    if (individual) {
        auto* caption =
            plain_label(QStringLiteral("INDYWIDUALNA"), "individualCaption", caption_font, QStringLiteral("#6d28d9"), header);
        // Labels let presses through to the draggable header underneath, so dragging works from
        // anywhere on it.
        caption->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->addWidget(caption);
    }
    auto* ward = plain_label(info.diet.ward_name, "wardName", ward_font,
                             individual ? QStringLiteral("#5b21b6") : INK, header);
    ward->setProperty("individual", individual);
    ward->setWordWrap(true);
    ward->setToolTip(QStringLiteral("Przeciągnij, aby zmienić kolejność kolumn diet"));
    ward->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->addWidget(ward);
    auto* diet_name = plain_label(info.diet.diet_name, "dietName", diet_font, MUTED, header);
    diet_name->setWordWrap(true);
    diet_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->addWidget(diet_name);

    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 2, 0, 0);
    line->setSpacing(6);
    auto* tick = new GridCheckBox(individual, header);
    tick->setObjectName(QStringLiteral("dietCheck"));
    tick->setProperty("individual", individual);
    tick->setFixedSize(24, 24);
    tick->setToolTip(QStringLiteral("Dieta objęta dodawaniem produktów"));
    // A new tick takes the diet's current state, ticked when it has no entry.
    tick->setChecked(checked.value(diet_id, true));
    // Toggling updates checked and tells listeners; set_all_checked and load() block this signal
    // when they set ticks themselves.
    connect(tick, &QCheckBox::toggled, this, [this, diet_id](bool on) {
        checked.insert(diet_id, on);
        emit selection_changed();
    });
    check_boxes.insert(diet_id, tick);
    line->addWidget(tick);
    auto* people = individual ? new GridChip(QStringLiteral("%1 os.").arg(info.today), QStringLiteral("#6d28d9"),
                                             QStringLiteral("#ede9fe"), QStringLiteral("#c4b5fd"), header)
                              : new GridChip(QStringLiteral("%1 os.").arg(info.today), ACCENT_DARK, ACCENT_SOFT,
                                             ACCENT_LINE, header);
    people->setObjectName(QStringLiteral("peopleChip"));
    people->setProperty("individual", individual);
    people->setAlignment(Qt::AlignCenter);
    people->setMinimumSize(64, 24);
    // The tooltip gives patients and adds caregivers only when there are more than zero.
    QString people_tip = QStringLiteral("%1 pac.").arg(info.patients);
    if (info.careg > 0)
        people_tip += QStringLiteral(" + %1 op.").arg(info.careg);
    people->setToolTip(people_tip);
    line->addWidget(people);
    line->addStretch(1);
    box->addLayout(line);
    // The breakfast chip appears only when the breakfast head count differs from today's.
    if (info.bf != info.today) {
        auto* bf_line = new QHBoxLayout;
        // The 30 px inset is the 24 px tick plus the 6 px spacing, so the chip lines up under the
        // people chip.
        bf_line->setContentsMargins(30, 0, 0, 0);
        auto* bf = new GridChip(QStringLiteral("śn. %1").arg(info.bf), AMBER, AMBER_SOFT, AMBER_LINE, header);
        bf->setObjectName(QStringLiteral("breakfastChip"));
        bf->setAlignment(Qt::AlignCenter);
        bf->setMinimumSize(64, 22);
        bf->setToolTip(QStringLiteral("Liczba osób na śniadania wg dnia poprzedniego"));
        bf_line->addWidget(bf);
        bf_line->addStretch(1);
        box->addLayout(bf_line);
    }
    // The stretch keeps the content at the top; heightForWidth() of the header decides the header
    // row height in _rebuild().
    box->addStretch(1);
}

void MealGrid::build_bands()
{
    for (const MealTypeEnum meal : std::as_const(m_active_meals)) {
        const bool breakfast = m_breakfast[meal_index(meal)];
        // Each active meal gets a frozen piece in the column layer and a cells piece in the cell
        // layer, partnered so they light up together.
        auto* frozen = new MealBand(meal, MealBand::Piece::Frozen, breakfast, m_utensils, m_column_layer);
        auto* cells = new MealBand(meal, MealBand::Piece::Cells, breakfast, m_utensils, m_cell_layer);
        frozen->set_partner(cells);
        cells->set_partner(frozen);
        for (MealBand* piece : {frozen, cells}) {
            // A press on either piece asks for a product to be added to that meal.
            connect(piece, &MealBand::pressed, this, [this](MealTypeEnum pressed) { emit add_requested(pressed); });
        }
        // meal_bands holds the frozen pieces and m_band_cells the cells pieces; place_lines()
        // positions both.
        meal_bands.insert(meal, frozen);
        m_band_cells.insert(meal, cells);
    }
}

void MealGrid::build_nutrition()
{
    m_nutri_strips.clear();
    // One strip in the cell layer per nutrition row, with one label per diet column, each starting
    // as a neutral dash.
    for (const NutriRow& row : NUTRI_ROWS) {
        auto* strip = new QWidget(m_cell_layer);
        strip->setObjectName(QStringLiteral("gridNutriRow"));
        strip->setFont(m_nutri_font);
        strip->setPalette(m_nutri_palette);
        m_nutri_strips.push_back(strip);
        for (const qint64 diet_id : std::as_const(diet_order)) {
            const bool individual = diet_info.value(diet_id).diet.is_individual != 0;
            auto* value = new QLabel(QStringLiteral("–"), strip);
            value->setObjectName(QStringLiteral("nutriValue"));
            value->setProperty("ink", INK); // the strip's palette, named for the style sheet
            // The violet box of individual diets is painted under the label.
            value->setProperty("individual", individual);
            value->setAlignment(Qt::AlignCenter);
            value->setProperty("state", QStringLiteral("neutral"));
            nutri_labels.insert({row.key, diet_id}, value);
        }
    }
}

MealGrid::RowWidgets& MealGrid::build_row(const QString& row_uid)
{
    const RowMeta meta = row_meta.value(row_uid);
    RowWidgets row;
    row.meal = meta.meal;

    // The handle in the column layer carries the row's name, move buttons, remove button and grip.
    auto* handle = new DraggableProductLabel(this, row_uid, m_column_layer);
    const QString name = product_names.value(meta.product_id);
    row.name = new QLabel(name.isEmpty() ? QStringLiteral("?") : name, handle);
    // The name takes the 12 px text colour of the column's layer.
    row.name->setObjectName(QStringLiteral("productName"));
    // Its palette comes from the layer; the property names the colour for
    // the application's style sheet.
    row.name->setProperty("ink", TEXT);
    row.name->setWordWrap(true);
    row.name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row.name->setAttribute(Qt::WA_TransparentForMouseEvents);
    row.up = new GridIconButton(m_icon_up, QColor(ACCENT_SOFT), handle);
    row.up->setObjectName(QStringLiteral("rowMoveButton"));
    row.up->setProperty("direction", QStringLiteral("up"));
    row.up->setToolTip(QStringLiteral("Przesuń produkt wyżej"));
    // The buttons capture the uid rather than an index, so they keep working after rows are
    // reordered.
    connect(row.up, &QPushButton::clicked, this, [this, row_uid] { _move_row(row_uid, -1); });
    row.down = new GridIconButton(m_icon_down, QColor(ACCENT_SOFT), handle);
    row.down->setObjectName(QStringLiteral("rowMoveButton"));
    row.down->setProperty("direction", QStringLiteral("down"));
    row.down->setToolTip(QStringLiteral("Przesuń produkt niżej"));
    connect(row.down, &QPushButton::clicked, this, [this, row_uid] { _move_row(row_uid, +1); });
    auto* remove = new GridIconButton(m_icon_remove, QColor(QStringLiteral("#fee2e2")), handle);
    remove->setObjectName(QStringLiteral("rowRemoveButton"));
    remove->setToolTip(QStringLiteral("Usuń produkt z arkusza"));
    // Removal goes through the confirmation, which asks only when some diet holds grams.
    connect(remove, &QPushButton::clicked, this, [this, row_uid] { _confirm_remove_row(row_uid); });
    handle->set_parts(row.name, row.up, row.down, remove, m_grip);
    row.handle = handle;
    row_handles.insert(row_uid, handle);

    // The row's cells share a strip of their own: a widget is compared with
    // every later sibling each time it is updated, so thousands of cells
    // side by side in one parent cost more than their creation.
    row.strip = new QWidget(m_cell_layer);
    row.strip->setObjectName(QStringLiteral("gridRow"));
    const QMap<qint64, double> amounts = data.value(row_uid);
    const bool breakfast = m_breakfast[meal_index(meta.meal)];
    for (const qint64 diet_id : std::as_const(diet_order)) {
        // A cell gets the head count its meal uses: bf for breakfast meals, today otherwise.
        const DietColumnInfo& info = diet_info[diet_id];
        auto* cell = new GramCell(breakfast ? info.bf : info.today, info.diet.is_individual != 0, row.strip);
        cell->set_value(amounts.value(diet_id, 0.0));
        // The cell pointer is captured so the handler reads that cell's own value.
        connect(cell, &GramCell::edited, this, [this, row_uid, diet_id, cell] { on_gram_edited(row_uid, diet_id, cell); });
        gram_cells.insert({row_uid, diet_id}, cell);
    }
    row.total = new QLabel(row.strip);
    row.total->setObjectName(QStringLiteral("rowTotal"));
    row.total->setFont(m_total_font);
    set_ink(row.total, MUTED);
    row.total->setAlignment(Qt::AlignCenter);
    total_labels.insert(row_uid, row.total);
    row.correction = new CorrectionCell(0.0, row.strip);
    row.correction->set_value(corrections.value(row_uid));
    CorrectionCell* correction = row.correction;
    connect(correction, &CorrectionCell::edited, this,
            [this, row_uid, correction] { on_correction_edited(row_uid, correction); });
    correction_cells.insert(row_uid, correction);
    // The total is filled in once the cells exist, using the model rather than the widgets.
    refresh_row_total(row_uid);
    // The height comes from how the product name wraps in the column.
    row.height = product_row_height(row_uid);
    // Placed (and, on a shown grid, shown) by place_lines().
    return m_rows[row_uid] = row;
}

void MealGrid::destroy_row(const QString& row_uid)
{
    const auto found = m_rows.find(row_uid);
    if (found == m_rows.end())
        return;
    // Both halves of the row are retired, not deleted outright, since one of its buttons may be
    // the caller.
    retire(found->handle);
    retire(found->strip);
    // Cell entries are removed for the current columns only, so this must run before diet_order
    // changes.
    for (const qint64 diet_id : std::as_const(diet_order))
        gram_cells.remove({row_uid, diet_id});
    row_handles.remove(row_uid);
    total_labels.remove(row_uid);
    correction_cells.remove(row_uid);
    m_rows.erase(found);
}

int MealGrid::product_row_height(const QString& row_uid) const
{
    const auto row = m_rows.constFind(row_uid);
    // The name on screen is measured when the row exists; otherwise the product name, or "?", is.
    const QString text = row != m_rows.constEnd() && row->name != nullptr
                             ? row->name->text()
                             : product_names.value(row_meta.value(row_uid).product_id, QStringLiteral("?"));
    const int width = std::max(1, DraggableProductLabel::name_width(m_col0_w));
    const QRect needed =
        QFontMetrics(m_name_font).boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap | Qt::AlignLeft, text);
    // 4 px of padding above the wrapped text, with 32 px as the floor. For example, two lines of
    // about 15 px give 34 px, and a single line gives 32.
    return std::max(PRODUCT_MIN_H, needed.height() + 4);
}

void MealGrid::refresh_name(const QString& row_uid)
{
    const auto row = m_rows.find(row_uid);
    if (row == m_rows.end())
        return;
    const QString name = product_names.value(row_meta.value(row_uid).product_id);
    const QString shown = name.isEmpty() ? QStringLiteral("?") : name;
    // An unchanged name keeps its height. A changed one gets a new height, which place_row()
    // notices on the next placement.
    if (row->name->text() == shown)
        return;
    row->name->setText(shown);
    row->height = product_row_height(row_uid);
}

// The loaded values into the widgets of a row that stayed.
void MealGrid::fill_row(const QString& row_uid)
{
    const QMap<qint64, double> amounts = data.value(row_uid);
    for (const qint64 diet_id : std::as_const(diet_order)) {
        GramCell* cell = gram_cells.value({row_uid, diet_id});
        if (cell == nullptr)
            continue;
        const double grams = amounts.value(diet_id, 0.0);
        // A zero amount with leftover text is reset too, so the cell clears.
        if (cell->value() != grams || (grams == 0 && !cell->text().isEmpty()))
            cell->set_value(grams);
    }
    if (CorrectionCell* cell = correction_cells.value(row_uid)) {
        const QString text = corrections.value(row_uid);
        if (cell->text() != text)
            cell->set_value(text);
    }
    refresh_row_total(row_uid);
}

void MealGrid::sync_rows(bool* rows_changed)
{
    QStringList gone;
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        // Rows are dropped when their meal is no longer shown, or when the same uid now belongs to
        // another meal.
        if (!is_shown(it.key()) || row_meta.value(it.key()).meal != it->meal)
            gone << it.key();
    }
    for (const QString& uid : std::as_const(gone))
        destroy_row(uid);
    *rows_changed = !gone.isEmpty();
    for (const QString& uid : std::as_const(row_order)) {
        if (!is_shown(uid))
            continue;
        // Missing rows are built; existing ones only get their name, values and total refreshed.
        if (!m_rows.contains(uid)) {
            build_row(uid);
            *rows_changed = true;
        } else {
            refresh_name(uid);
            fill_row(uid);
        }
    }
}

void MealGrid::after_row_change(const QString& touched)
{
    // The revision bump cancels any pending scroll restore from _rebuild().
    ++_rebuild_revision;
    place_lines();
    refresh_move_buttons();
    // An empty uid, as after a removal, skips the tab relinking.
    if (!touched.isEmpty())
        fix_tab_order_for(touched);
    _recalc_nutrition();
    // Row colours alternate over the whole sheet: repaint what shows.
    m_scroll->column_pane()->update();
    m_scroll->cell_pane()->update();
}

void MealGrid::_rebuild(bool preserve_scroll)
{
    // The scroll positions are taken before the layers are replaced.
    const int h_pos = m_scroll->horizontalScrollBar()->value();
    const int v_pos = m_scroll->verticalScrollBar()->value();
    ++_rebuild_revision;
    read_meal_settings();
    clear_widgets();

    m_column_of.clear();
    // m_column_of maps each diet to its column index and must be filled before anything is placed.
    for (int i = 0; i < diet_order.size(); ++i) {
        m_column_of.insert(diet_order.at(i), i);
        build_header(diet_order.at(i));
    }
    // The product column is at least COL0_W wide, wider when a band's name
    // and breakfast chip need it.
    m_col0_w = COL0_W;
    for (const MealTypeEnum meal : std::as_const(m_active_meals))
        m_col0_w = std::max(m_col0_w, MealBand::frozen_content_width(meal, m_breakfast[meal_index(meal)]));
    // The header row is at least TITLES_H high, and taller if a diet header needs more at DIET_W.
    m_header_h = TITLES_H;
    for (DraggableDietHeader* header : std::as_const(diet_headers))
        m_header_h = std::max(m_header_h, header->heightForWidth(DIET_W));
    build_bands();
    for (const QString& uid : std::as_const(row_order)) {
        if (is_shown(uid))
            build_row(uid);
    }
    build_nutrition();
    place_nutrition_cells();
    place_all();
    refresh_move_buttons();
    _recalc_nutrition();
    // Layers are shown only after everything is built and placed. Children created under a hidden
    // layer become visible with it, so place_lines() leaves their showing to this step.
    m_header_layer->show();
    m_column_layer->show();
    m_cell_layer->show();
    m_built_columns = columns_signature();
    m_scroll->corner_pane()->update();
    m_scroll->header_pane()->update();
    m_scroll->column_pane()->update();
    m_scroll->cell_pane()->update();

    // Without preserve_scroll the view returns to the top-left corner.
    if (!preserve_scroll) {
        m_scroll->horizontalScrollBar()->setValue(0);
        m_scroll->verticalScrollBar()->setValue(0);
        return;
    }
    m_scroll->horizontalScrollBar()->setValue(h_pos);
    m_scroll->verticalScrollBar()->setValue(v_pos);
    // Once more after the event loop has settled the scroll bars, unless
    // another rebuild came first.
    const int revision = _rebuild_revision;
    // The timer restores the positions again once the scroll bars have their new ranges, but only
    // if no rebuild or row change bumped the revision in between.
    QTimer::singleShot(0, this, [this, revision, h_pos, v_pos] {
        if (revision != _rebuild_revision)
            return;
        m_scroll->horizontalScrollBar()->setValue(h_pos);
        m_scroll->verticalScrollBar()->setValue(v_pos);
    });
}

// ---- placing ----

int MealGrid::frozen_width() const
{
    // The frozen column spans the left margin, the product column and one spacing; cell-pane x
    // coordinates start after it.
    return MARGIN_LEFT + m_col0_w + H_SPACING;
}

int MealGrid::diet_x(int column) const
{
    // Diet columns start at 0 in the cell pane. For example, column 2 starts at 2 × (DIET_W +
    // H_SPACING).
    return column * (DIET_W + H_SPACING);
}

int MealGrid::total_x() const
{
    // The totals column comes right after the last diet column.
    return diet_x(int(diet_order.size()));
}

int MealGrid::correction_x() const
{
    return total_x() + TOTAL_W + H_SPACING;
}

int MealGrid::content_width() const
{
    // The full width also covers the correction column, a spacing and the right margin.
    return correction_x() + CORR_W + H_SPACING + MARGIN_RIGHT;
}

void MealGrid::place_all()
{
    // The frozen height is the header plus spacing, the 1 px rule drawn by paint_corner and
    // paint_header, and spacing again.
    m_scroll->set_frozen(frozen_width(), MARGIN_TOP + m_header_h + V_SPACING + 1 + V_SPACING);
    place_header_row();
    place_lines();
}

void MealGrid::place_header_row()
{
    // Headers are placed by their index in m_column_of, so that map must already hold the current
    // order.
    for (auto it = diet_headers.cbegin(); it != diet_headers.cend(); ++it)
        it.value()->setGeometry(diet_x(m_column_of.value(it.key())), MARGIN_TOP, DIET_W, m_header_h);
}

void MealGrid::place_columns()
{
    m_column_of.clear();
    for (int i = 0; i < diet_order.size(); ++i)
        m_column_of.insert(diet_order.at(i), i);
    place_header_row();
    // Every built row's cells and the nutrition labels move sideways; row heights and y positions
    // stay.
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it)
        place_row_cells(*it, it.key());
    place_nutrition_cells();
}

void MealGrid::place_nutrition_cells()
{
    for (size_t k = 0; k < m_nutri_strips.size(); ++k) {
        const QString& key = NUTRI_ROWS.at(qsizetype(k)).key;
        for (int i = 0; i < diet_order.size(); ++i) {
            if (QLabel* label = nutri_labels.value({key, diet_order.at(i)}))
                label->setGeometry(diet_x(i), 0, DIET_W, NUTRI_H);
        }
    }
}

void MealGrid::place_row(RowWidgets& row, const QString& uid, int y)
{
    // A new height re-places the cells and sets y to -1, so the geometry below is applied even
    // when the row's y is unchanged.
    if (row.height != row.placed_height) {
        row.placed_height = row.height;
        place_row_cells(row, uid);
        row.y = -1;
    }
    // Rows whose y and height are unchanged are not touched.
    if (row.y == y)
        return;
    row.y = y;
    row.handle->setGeometry(MARGIN_LEFT, y, m_col0_w, row.height);
    row.strip->setGeometry(0, y, content_width(), row.height);
}

void MealGrid::place_row_cells(RowWidgets& row, const QString& uid)
{
    const int h = row.height;
    for (int i = 0; i < diet_order.size(); ++i) {
        if (GramCell* cell = gram_cells.value({uid, diet_order.at(i)}))
            cell->setGeometry(diet_x(i), (h - GRAM_CELL_H) / 2, DIET_W, GRAM_CELL_H);
    }
    row.total->setGeometry(total_x(), 0, TOTAL_W, h);
    row.correction->setGeometry(correction_x(), (h - CORRECTION_H) / 2, CORR_W, CORRECTION_H);
}

void MealGrid::place_lines()
{
    // Only built rows are grouped, per meal in row_order order.
    std::array<QStringList, 6> rows_by_meal;
    for (const QString& uid : std::as_const(row_order)) {
        if (m_rows.contains(uid))
            rows_by_meal[meal_index(row_meta.value(uid).meal)].append(uid);
    }
    m_lines.clear();
    int y = 0;
    const auto add_line = [&](LineKind kind, int height, MealTypeEnum meal = MealTypeEnum::SNIADANIE,
                              const QString& uid = QString(), int index = 0) -> Line& {
        // V_SPACING separates consecutive lines. For example, a first band occupies 0–32 and the
        // next line starts at 32 + V_SPACING.
        if (!m_lines.empty())
            y += V_SPACING;
        Line line;
        line.kind = kind;
        line.y = y;
        line.height = height;
        line.meal = meal;
        line.uid = uid;
        line.index = index;
        y += height;
        m_lines.push_back(line);
        return m_lines.back();
    };

    const int band_right = std::max(0, m_scroll->cell_pane()->width() - MARGIN_RIGHT);
    // Rows added to a grid already shown are shown here, once placed.
    const bool shown_layers = m_cell_layer != nullptr && !m_cell_layer->isHidden();
    QList<QWidget*> to_show;
    // The counter runs across all meals, so the row stripes keep alternating over the whole sheet.
    int product_counter = 0;
    for (const MealTypeEnum meal : std::as_const(m_active_meals)) {
        const Line& band = add_line(LineKind::Band, BAND_H, meal);
        if (QWidget* frozen = meal_bands.value(meal))
            frozen->setGeometry(MARGIN_LEFT, band.y, frozen_width() - MARGIN_LEFT, band.height);
        if (MealBand* cells = m_band_cells.value(meal))
            cells->setGeometry(0, band.y, band_right, band.height);
        const QStringList& uids = rows_by_meal[meal_index(meal)];
        // A meal with no built rows gets one hint line instead of product lines.
        if (uids.isEmpty()) {
            add_line(LineKind::EmptyMeal, EMPTY_MEAL_H, meal);
            continue;
        }
        for (const QString& uid : uids) {
            RowWidgets& row = m_rows[uid];
            const Line& line = add_line(LineKind::Product, row.height, meal, uid, product_counter++);
            // A negative placed height marks a row that has not been placed yet; such rows are
            // shown after placement if the layer is already visible.
            const bool fresh = row.placed_height < 0;
            place_row(row, uid, line.y);
            if (fresh && shown_layers)
                to_show << row.handle << row.strip;
        }
    }
    // After the meals come a 1 px rule, the nutrition heading and one line per nutrition row, each
    // moving its strip.
    add_line(LineKind::Separator, 1);
    add_line(LineKind::NutriHeading, NUTRI_HEADING_H);
    for (int k = 0; k < NUTRI_ROWS.size(); ++k) {
        const Line& line = add_line(LineKind::Nutri, NUTRI_H, MealTypeEnum::SNIADANIE, QString(), k);
        if (size_t(k) < m_nutri_strips.size())
            m_nutri_strips[size_t(k)]->setGeometry(0, line.y, content_width(), line.height);
    }
    // The content size is set before new rows are shown, so they appear at their final place.
    m_body_h = y + MARGIN_BOTTOM;
    m_scroll->set_content_size(QSize(content_width(), m_body_h));
    for (QWidget* widget : std::as_const(to_show)) {
        if (widget != nullptr)
            widget->show();
    }
}

void MealGrid::refresh_move_buttons()
{
    std::array<QStringList, 6> rows_by_meal;
    for (const QString& uid : std::as_const(row_order)) {
        if (m_rows.contains(uid))
            rows_by_meal[meal_index(row_meta.value(uid).meal)].append(uid);
    }
    for (const QStringList& uids : rows_by_meal) {
        for (qsizetype k = 0; k < uids.size(); ++k) {
            const RowWidgets& row = m_rows[uids.at(k)];
            const bool up = k > 0;
            const bool down = k < uids.size() - 1;
            // Buttons are touched only when their state changes, or when no icon has been set yet.
            // The first row of a meal cannot move up and the last cannot move down.
            if (row.up->isEnabled() != up || row.up->icon().isNull()) {
                row.up->setEnabled(up);
                row.up->setIcon(up ? m_icon_up : m_icon_up_off);
            }
            if (row.down->isEnabled() != down || row.down->icon().isNull()) {
                row.down->setEnabled(down);
                row.down->setIcon(down ? m_icon_down : m_icon_down_off);
            }
        }
    }
}

// Tab goes through the ticks of the headers, then row by row through the
// gram cells and the correction, in the order shown.
void MealGrid::fix_tab_order()
{
    QWidget* previous = nullptr;
    const auto chain = [&previous](QWidget* widget) {
        // Null widgets are skipped without breaking the chain.
        if (widget == nullptr)
            return;
        if (previous != nullptr)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    };
    for (const qint64 id : std::as_const(diet_order))
        chain(check_boxes.value(id));
    // Rows are visited meal by meal in display order, not in global row_order order.
    for (const MealTypeEnum meal : std::as_const(m_active_meals)) {
        for (const QString& uid : std::as_const(row_order)) {
            if (!m_rows.contains(uid) || row_meta.value(uid).meal != meal)
                continue;
            for (const qint64 id : std::as_const(diet_order))
                chain(gram_cells.value({uid, id}));
            chain(correction_cells.value(uid));
        }
    }
}

// The tab order of one row put back after the row shown before it.
void MealGrid::fix_tab_order_for(const QString& row_uid)
{
    if (!m_rows.contains(row_uid))
        return;
    const MealTypeEnum own_meal = row_meta.value(row_uid).meal;
    QString before;
    bool found = false;
    // The row shown just before this one is searched for meal by meal; the search stops in the
    // row's own meal, since later meals cannot precede it.
    for (const MealTypeEnum meal : std::as_const(m_active_meals)) {
        for (const QString& uid : std::as_const(row_order)) {
            if (!m_rows.contains(uid) || row_meta.value(uid).meal != meal)
                continue;
            if (uid == row_uid) {
                found = true;
                break;
            }
            before = uid;
        }
        if (found || meal == own_meal)
            break;
    }
    QWidget* previous = nullptr;
    // The row follows the previous row's correction cell, or the last header tick when it is the
    // first row shown.
    if (!before.isEmpty())
        previous = correction_cells.value(before);
    else if (!diet_order.isEmpty())
        previous = check_boxes.value(diet_order.last());
    const auto chain = [&previous](QWidget* widget) {
        if (widget == nullptr)
            return;
        if (previous != nullptr)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    };
    // setTabOrder places each cell right after the previous one, splicing this row into the
    // existing chain.
    for (const qint64 id : std::as_const(diet_order))
        chain(gram_cells.value({row_uid, id}));
    chain(correction_cells.value(row_uid));
}

// ---- painting ----

void MealGrid::paint_corner(QPainter& painter, const QRect&)
{
    static const QFont font = font_px(11);
    painter.setFont(font);
    painter.setPen(QColor(FAINT));
    // The caption sits at the bottom of the header area, 6 px above its lower edge.
    painter.drawText(QRect(MARGIN_LEFT, MARGIN_TOP, m_col0_w, m_header_h - 6), Qt::AlignLeft | Qt::AlignBottom,
                     QStringLiteral("Posiłek / produkt"));
    const int line_y = MARGIN_TOP + m_header_h + V_SPACING;
    painter.fillRect(QRect(MARGIN_LEFT, line_y, frozen_width() - MARGIN_LEFT, 1), QColor(LINE));
    // The frozen edge line appears only while the view is scrolled sideways.
    if (m_scroll->horizontalScrollBar()->value() > 0)
        painter.fillRect(QRect(frozen_width() - 1, 0, 1, m_scroll->corner_pane()->height()), QColor(LINE));
}

void MealGrid::paint_header(QPainter& painter, const QRect&)
{
    static const QFont title_font = font_px(11, QFont::Bold);
    static const QFont subtitle_font = font_px(9);
    const auto titles = [&](int x, int width, const QString& title, const QString& subtitle) {
        // The subtitle sits at the bottom and the title 1 px above it, both centred over their
        // column.
        const int bottom = MARGIN_TOP + m_header_h - 6;
        const int sub_h = QFontMetrics(subtitle_font).height();
        const int title_h = QFontMetrics(title_font).height();
        painter.setFont(subtitle_font);
        painter.setPen(QColor(FAINT));
        painter.drawText(QRect(x + 2, bottom - sub_h, width - 4, sub_h), Qt::AlignCenter, subtitle);
        painter.setFont(title_font);
        painter.setPen(QColor(INK));
        painter.drawText(QRect(x + 2, bottom - sub_h - 1 - title_h, width - 4, title_h), Qt::AlignCenter, title);
    };
    titles(total_x(), TOTAL_W, QStringLiteral("Do wydania"), QStringLiteral("suma wg liczby osób"));
    titles(correction_x(), CORR_W, QStringLiteral("Po korekcie"), QStringLiteral("ilość na magazyn"));
    const int line_y = MARGIN_TOP + m_header_h + V_SPACING;
    // The rule under the header stops at the right margin, like the bands and rows below.
    painter.fillRect(QRect(0, line_y, m_scroll->header_pane()->width() - MARGIN_RIGHT, 1), QColor(LINE));
}

void MealGrid::paint_column(QPainter& painter, const QRect& exposed)
{
    static const QFont empty_font = font_px(11, QFont::Normal, true);
    static const QFont heading_font = font_px(11, QFont::DemiBold);
    static const QFont label_font = font_px(10);
    const int left = MARGIN_LEFT;
    const int width = frozen_width() - MARGIN_LEFT;
    for (const Line& line : m_lines) {
        const QRect rect(left, line.y, width, line.height);
        // Lines outside the exposed rectangle are skipped, so a small repaint does not walk all
        // the drawing.
        if (!rect.intersects(exposed))
            continue;
        switch (line.kind) {
        case LineKind::Band:
            // Bands are painted by their MealBand widgets, so nothing is drawn here.
            break;
        case LineKind::EmptyMeal:
            painter.setFont(empty_font);
            painter.setPen(QColor(FAINT));
            painter.drawText(rect.adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("Kliknij pas posiłku, aby dodać produkt"));
            break;
        case LineKind::Product:
            // Stripe colour follows the sheet-wide product counter, matching paint_cells().
            painter.fillRect(rect, QColor(line.index % 2 == 1 ? ROW_ALT : SURFACE));
            break;
        case LineKind::Separator:
            painter.fillRect(rect, QColor(LINE));
            break;
        case LineKind::NutriHeading:
            fill_piece(painter, rect, QColor(LINE_SOFT), 6, true);
            painter.setFont(heading_font);
            painter.setPen(QColor(MUTED));
            painter.drawText(rect.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("  Wartości odżywcze · na 1 osobę"));
            break;
        case LineKind::Nutri:
            // Nutrition rows alternate by their own index k.
            painter.fillRect(rect, QColor(line.index % 2 == 1 ? ROW_ALT : SURFACE));
            painter.setFont(label_font);
            painter.setPen(QColor(MUTED));
            painter.drawText(rect.adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             NUTRI_ROWS.at(line.index).label);
            break;
        }
    }
    if (m_scroll->horizontalScrollBar()->value() > 0)
        painter.fillRect(QRect(frozen_width() - 1, exposed.top(), 1, exposed.height()), QColor(LINE));
}

void MealGrid::paint_cells(QPainter& painter, const QRect& exposed)
{
    // The width stops at the right margin, matching the cells pieces of the bands.
    const int width = std::max(0, m_scroll->cell_pane()->width() - MARGIN_RIGHT);
    for (const Line& line : m_lines) {
        const QRect rect(0, line.y, width, line.height);
        if (!rect.intersects(exposed))
            continue;
        switch (line.kind) {
        case LineKind::Band:
        case LineKind::EmptyMeal:
            break;
        case LineKind::Product:
            painter.fillRect(rect, QColor(line.index % 2 == 1 ? ROW_ALT : SURFACE));
            break;
        case LineKind::Separator:
            painter.fillRect(rect, QColor(LINE));
            break;
        case LineKind::NutriHeading:
            fill_piece(painter, rect, QColor(LINE_SOFT), 6, false);
            break;
        case LineKind::Nutri: {
            painter.fillRect(rect, QColor(line.index % 2 == 1 ? ROW_ALT : SURFACE));
            // Individual diets keep their violet box in every state.
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(QStringLiteral("#f5f3ff")));
            for (int i = 0; i < diet_order.size(); ++i) {
                // Individual diets get a violet rounded box behind each nutrition label.
                if (diet_info.value(diet_order.at(i)).diet.is_individual != 0)
                    painter.drawRoundedRect(QRectF(diet_x(i), line.y, DIET_W, line.height), 4, 4);
            }
            painter.restore();
            break;
        }
        }
    }
}

} // namespace vantorelle
