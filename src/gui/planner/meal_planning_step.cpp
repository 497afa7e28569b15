/*
 * Builds the second planner step: a top toolbar, the meal grid and a bottom navigation bar, all
 * wired to the grid's signals in the constructor. load_data fills the grid for one day from the
 * menu service by reading the previous day's census, each diet column's plan rows and the stored
 * corrections; if the plan or corrections cannot be read, the step turns read-only. Every grid
 * edit restarts a single-shot timer whose timeout writes each diet's plan and the corrections.
 * Loading another day or leaving the step first flushes a pending save. The menu and product
 * services share the one db::Session this widget owns.
 */
#include "gui/planner/meal_planning_step.h"

#include "core/database/connection.h"
#include "core/services/service_error.h"
#include "gui/planner/add_product_dialog.h"
#include "gui/planner/meal_grid.h"
#include "gui/planner/planner_theme.h"
#include "gui/shell/icon_font.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace vantorelle {

using namespace planner_theme;

// The session is built first and its raw pointer handed to both services. The header declares
// m_session before m_menu and m_products, so it exists before them and is destroyed after them.
MealPlanningStep::MealPlanningStep(QWidget* parent)
    : QWidget(parent), m_session(std::make_unique<db::Session>()),
      m_menu(std::make_unique<MenuService>(m_session.get())),
      m_products(std::make_unique<ProductService>(m_session.get()))
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Top bar.
    auto* top = new QFrame(this);
    top->setObjectName(QStringLiteral("plannerTopBar"));
    top->setStyleSheet(QStringLiteral("QFrame#plannerTopBar { background: %1; border: none;"
                                      " border-bottom: 1px solid %2; }")
                           .arg(SURFACE, LINE));
    auto* top_line = new QHBoxLayout(top);
    top_line->setContentsMargins(20, 10, 20, 10);
    top_line->setSpacing(10);
    btn_add = new QPushButton(QStringLiteral("  Dodaj produkt"), top);
    btn_add->setIcon(icon_font::icon(QStringLiteral("plus"), Qt::white, 14));
    btn_add->setStyleSheet(PRIMARY_BTN_QSS);
    btn_add->setCursor(Qt::PointingHandCursor);
    top_line->addWidget(btn_add);
    hint_label = new QLabel(
        QStringLiteral("Zaznacz diety, aby dodawać hurtem · przeciągnij nagłówek, aby zmienić kolejność"), top);
    hint_label->setStyleSheet(QStringLiteral("font-size: 11px; color: %1; background: transparent;").arg(FAINT));
    // The hint shows on wide windows only (see resizeEvent). Shown, it
    // must never set the window's minimum width: a window opened wide could
    // otherwise not be narrowed below it. It gives up its room instead (cut
    // at the right, whole in its tooltip).
    hint_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    hint_label->setToolTip(hint_label->text());
    top_line->addWidget(hint_label, 3);
    top_line->addStretch(1);
    saved_label = new QLabel(top);
    saved_label->setStyleSheet(QStringLiteral("font-size: 11px; color: %1; background: transparent;").arg(GREEN_DARK));
    top_line->addWidget(saved_label);
    selection_label = new QLabel(top);
    selection_label->setStyleSheet(QStringLiteral("font-size: 12px; color: %1; background: transparent;").arg(MUTED));
    top_line->addWidget(selection_label);
    btn_select_all = new QPushButton(QStringLiteral("Zaznacz wszystkie"), top);
    btn_select_all->setStyleSheet(LINK_BTN_QSS);
    btn_select_all->setCursor(Qt::PointingHandCursor);
    top_line->addWidget(btn_select_all);
    btn_select_none = new QPushButton(QStringLiteral("Odznacz"), top);
    btn_select_none->setStyleSheet(LINK_BTN_QSS);
    btn_select_none->setCursor(Qt::PointingHandCursor);
    top_line->addWidget(btn_select_none);
    root->addWidget(top);

    // The grid.
    grid = new MealGrid(&prod_by_id, this);
    root->addWidget(grid, 1);

    // Bottom bar.
    auto* nav = new QFrame(this);
    nav->setObjectName(QStringLiteral("navBar"));
    nav->setStyleSheet(QStringLiteral("QFrame#navBar { background: %1; border: none; border-top: 1px solid %2; }")
                           .arg(SURFACE, LINE));
    auto* nav_line = new QHBoxLayout(nav);
    nav_line->setContentsMargins(20, 10, 20, 10);
    btn_back = new QPushButton(QStringLiteral("  Wróć do census"), nav);
    btn_back->setIcon(icon_font::icon(QStringLiteral("arrow-left"), QColor(TEXT), 13));
    btn_back->setStyleSheet(GHOST_BTN_QSS);
    btn_back->setCursor(Qt::PointingHandCursor);
    nav_line->addWidget(btn_back);
    nav_line->addStretch(1);
    btn_next = new QPushButton(QStringLiteral("  Podsumowanie"), nav);
    btn_next->setIcon(icon_font::icon(QStringLiteral("arrow-right"), Qt::white, 13));
    btn_next->setLayoutDirection(Qt::LeftToRight);
    btn_next->setStyleSheet(PRIMARY_BTN_QSS);
    btn_next->setCursor(Qt::PointingHandCursor);
    nav_line->addWidget(btn_next);
    root->addWidget(nav);

    // QTimer::start on a running single-shot timer restarts the countdown, so a burst of edits
    // produces one save AUTOSAVE_MS (800 ms) after the last edit.
    autosave_timer = new QTimer(this);
    autosave_timer->setSingleShot(true);
    autosave_timer->setInterval(AUTOSAVE_MS);
    connect(autosave_timer, &QTimer::timeout, this, &MealPlanningStep::_autosave_now);

    // The toolbar button always preselects SNIADANIE, while the grid's own add request passes the
    // meal of the section it came from.
    connect(btn_add, &QPushButton::clicked, this, [this] { open_add_dialog(MealTypeEnum::SNIADANIE); });
    connect(grid, &MealGrid::add_requested, this, [this](MealTypeEnum meal) { open_add_dialog(meal); });
    connect(btn_select_all, &QPushButton::clicked, this, [this] { grid->set_all_checked(true); });
    connect(btn_select_none, &QPushButton::clicked, this, [this] { grid->set_all_checked(false); });
    connect(grid, &MealGrid::selection_changed, this, &MealPlanningStep::refresh_selection_count);
    connect(grid, &MealGrid::changed, this, &MealPlanningStep::_schedule_autosave);
    connect(grid, &MealGrid::corrections_changed, this, &MealPlanningStep::_schedule_autosave);
    // Flushing before emitting writes a pending edit to the database before the neighbouring step
    // reads the day.
    connect(btn_back, &QPushButton::clicked, this, [this] {
        _flush_autosave();
        emit go_back();
    });
    connect(btn_next, &QPushButton::clicked, this, [this] {
        _flush_autosave();
        emit go_next();
    });

    // The catalogue is read at construction so prod_by_id is filled before the first load_data;
    // the count label starts from what the empty grid reports.
    reload_products();
    refresh_selection_count();
}

MealPlanningStep::~MealPlanningStep() = default;

void MealPlanningStep::reload_products()
{
    try {
        // On failure the catalogue is emptied and a warning is shown, so prod_by_id is rebuilt
        // from an empty list and keeps no stale entries.
        all_products = m_products->get_all_products();
    } catch (const std::exception& error) {
        all_products.clear();
        QMessageBox::warning(this, QStringLiteral("Błąd"),
                             QStringLiteral("Nie udało się wczytać produktów.\n\n%1").arg(error_message(error)));
    }
    prod_by_id.clear();
    // Keyed by product id; if the catalogue repeats an id, the later record replaces the earlier
    // one.
    for (const Product& product : std::as_const(all_products))
        prod_by_id.insert(product.id, product);
}

void MealPlanningStep::load_data(const QString& date, const CensusMap& census, const DietsCache& diets_cache)
{
    // A pending save belongs to the day shown before.
    _flush_autosave();
    // Clears the status of the previous day so it is not shown against the new one.
    saved_label->clear();
    reload_products();
    current_date = date;

    CensusMap previous;
    QList<GridEntry> entries;
    CorrectionsMap stored;
    // When _previous_day gives no value, previous stays empty. A failed read only warns: the grid
    // still loads and the day is not made read-only.
    const auto before = _previous_day(date);
    try {
        if (before)
            previous = m_menu->get_daily_census(*before);
    } catch (const std::exception& error) {
        QMessageBox::warning(this, QStringLiteral("Błąd"),
                             QStringLiteral("Nie udało się wczytać censusu dnia poprzedniego.\n\n%1")
                                 .arg(error_message(error)));
    }
    // Column order and column infos come from today's census, the diets cache and the previous
    // census, and only these diets' plans are read below.
    const auto [order, infos] = _planner_diet_columns(census, diets_cache, previous);
    // Set false by any exception from the plan or corrections reads, which is what later makes the
    // step read-only.
    bool read_whole = true;
    try {
        for (const qint64 diet_id : order) {
            for (const MenuPlanProduct& row : m_menu->get_daily_plan(date, diet_id)) {
                const auto meal = meal_from_name(row.meal_type);
                // Rows with an unrecognised meal name or no product id are dropped here without a
                // warning and without making the day read-only.
                if (!meal || !row.product_id)
                    continue;
                GridEntry entry;
                entry.diet_id = diet_id;
                entry.meal = *meal;
                entry.product_id = *row.product_id;
                entry.grams = row.amount_grams;
                entry.row_uid = row.row_uid;
                entry.row_position = row.row_position;
                // A product missing from the catalogue is read by id. When found, it is added to
                // prod_by_id so the grid can resolve it too; when not found, the entry keeps an
                // empty product_name.
                auto known = prod_by_id.constFind(entry.product_id);
                if (known == prod_by_id.constEnd()) {
                    // Deleted products keep their record and name.
                    if (const auto product = m_products->get_product_by_id(entry.product_id)) {
                        prod_by_id.insert(product->id, *product);
                        known = prod_by_id.constFind(entry.product_id);
                    }
                }
                if (known != prod_by_id.constEnd())
                    entry.product_name = known->name;
                entries.append(entry);
            }
        }
        // Corrections are read inside the same try, so a failure here also marks the day read-only
        // even if every plan row loaded.
        stored = m_menu->get_corrections(date);
    } catch (const std::exception& error) {
        read_whole = false;
        QMessageBox::warning(this, QStringLiteral("Błąd"),
                             QStringLiteral("Nie udało się wczytać planu dnia.\n\n%1").arg(error_message(error)));
    }
    // The grid is filled even after a failure, with whatever rows were read before the exception.
    grid->load(order, infos, entries, stored);
    set_read_only(!read_whole);
    refresh_selection_count();
}

PlanMap MealPlanningStep::get_all_data() const
{
    return grid->get_all_data();
}

CorrectionsMap MealPlanningStep::get_corrections() const
{
    return grid->get_corrections();
}

void MealPlanningStep::refresh_selection_count()
{
    // Example: 2 ticked columns out of 5 gives "2 z 5 diet zaznaczonych".
    const auto [ticked, columns] = grid->selection_summary();
    selection_label->setText(QStringLiteral("%1 z %2 diet zaznaczonych").arg(ticked).arg(columns));
}

void MealPlanningStep::open_add_dialog(std::optional<MealTypeEnum> meal)
{
    // An empty diet order means the grid has no columns, because the day's census gave no diets.
    if (grid->diet_order.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("Brak diet"),
                                 QStringLiteral("Najpierw uzupełnij census dla wybranego dnia."));
        return;
    }
    // An empty catalogue gets one reread before the user is told, so products that arrived since
    // the last read are picked up.
    if (all_products.isEmpty()) {
        reload_products();
        if (all_products.isEmpty()) {
            QMessageBox::information(
                this, QStringLiteral("Brak produktów"),
                QStringLiteral("Baza produktów jest pusta.\n\nZmiany z innych komputerów są pobierane automatycznie. "
                               "Możesz też wymusić pobranie przyciskiem 'Synchronizuj' na pasku bocznym."));
            return;
        }
    }
    // The dialog is told how many diets are ticked. If none are ticked, the product goes to every
    // column in diet_order.
    const QList<qint64> targets = grid->checked_diets();
    AddProductDialog dialog(all_products, meal.value_or(MealTypeEnum::SNIADANIE), int(targets.size()), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const auto result = dialog.result_values();
    // A cancelled result or a gram amount of zero or less adds nothing.
    if (!result || result->grams <= 0)
        return;
    grid->add_product(result->meal, result->product_id, result->product_name, result->grams,
                      targets.isEmpty() ? grid->diet_order : targets);
}

void MealPlanningStep::set_read_only(bool read_only)
{
    m_read_only = read_only;
    // The select-all and select-none buttons stay enabled; only the grid and the add button are
    // switched.
    grid->setEnabled(!read_only);
    btn_add->setEnabled(!read_only);
    if (read_only) {
        // Stopping the timer drops a pending save, so nothing of a partly read day is written.
        autosave_timer->stop();
        saved_label->setStyleSheet(QStringLiteral("font-size: 11px; color: %1; background: transparent;").arg(RED_DARK));
        saved_label->setText(QStringLiteral("Tylko do odczytu: plan dnia nie został wczytany w całości"));
    } else {
        // Leaving read-only only restores the green style. The text stays until the next schedule
        // or save sets it.
        saved_label->setStyleSheet(
            QStringLiteral("font-size: 11px; color: %1; background: transparent;").arg(GREEN_DARK));
    }
}

void MealPlanningStep::_schedule_autosave()
{
    // Before the first load_data, or while read-only, edits neither start the timer nor change the
    // status text.
    if (!current_date || m_read_only)
        return;
    saved_label->setText(QStringLiteral("zapisywanie…"));
    // Restarts the countdown if it is already running.
    autosave_timer->start();
}

void MealPlanningStep::_autosave_now()
{
    // Saving a partly read day would delete the rows it could not read.
    if (!current_date || m_read_only)
        return;
    // The date is copied first so the error message names the day this save was for.
    const QString date = *current_date;
    try {
        const PlanMap plan = grid->get_all_data();
        // One save_daily_plan call per diet in the plan map, then the corrections. An exception at
        // any call skips the calls after it.
        for (const auto& [diet_id, meals] : plan)
            m_menu->save_daily_plan(date, diet_id, meals);
        m_menu->save_corrections(date, grid->get_corrections());
    } catch (const std::exception& error) {
        try {
            // Rolls back the session shared with the service. A failing rollback is swallowed so
            // the warning below is still shown.
            m_session->rollback();
        } catch (const std::exception&) {
            // The report below is what matters.
        }
        saved_label->setText(QStringLiteral("Nie zapisano zmian"));
        QMessageBox::warning(this, QStringLiteral("Błąd zapisu"),
                             QStringLiteral("Nie udało się zapisać planu dnia %1.\n\n%2").arg(date, error_message(error)));
        return;
    }
    // Example status: "✓ Zapisano 14:03:27".
    saved_label->setText(QStringLiteral("✓ Zapisano %1").arg(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss"))));
}

void MealPlanningStep::_flush_autosave()
{
    // Only a running timer means unsaved edits. With none pending, nothing is written.
    if (autosave_timer->isActive()) {
        autosave_timer->stop();
        _autosave_now();
    }
}

void MealPlanningStep::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Example: at 1179 px wide the hint is hidden; at 1180 px it is shown.
    hint_label->setVisible(width() >= HINT_MIN_WIDTH);
}

} // namespace vantorelle
