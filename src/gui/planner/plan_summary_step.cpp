/*
 * Shows the summary step of the planner: a header with the formatted date, a scrollable column of
 * cards with one card per diet, and a bottom bar whose buttons only re-emit go_back and
 * save_requested. load_summary first turns the day's census, diets cache and plan into plain
 * SummaryCard values through card_contents. It then compares them with the values shown last and
 * rebuilds the card widgets only when they differ. card_contents reads the previous day's census
 * and each referenced product through services that share one db::Session, then builds per-meal
 * HTML tables and per-portion nutrient totals checked against the diet's norms. build_card turns
 * one SummaryCard into a framed widget.
 */
#include "gui/planner/plan_summary_step.h"

#include "core/database/connection.h"
#include "core/services/service_error.h"
#include "core/shell/app_config.h"
#include "gui/planner/grid_helpers.h"
#include "gui/planner/planner_theme.h"
#include "gui/shell/icon_font.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <optional>

namespace vantorelle {

using namespace planner_theme;

namespace {

QLabel* chip(const QString& text, const QString& fg, const QString& bg, const QString& border, QWidget* parent)
{
    // The object name sumChip matches the container's style rule that adds chip padding; chip_qss
    // supplies the colours.
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("sumChip"));
    label->setStyleSheet(chip_qss(fg, bg, border));
    return label;
}

} // namespace

// Both services are given the raw pointer of the session this widget owns.
PlanSummaryStep::PlanSummaryStep(QWidget* parent)
    : QWidget(parent), m_session(std::make_unique<db::Session>()),
      m_products(std::make_unique<ProductService>(m_session.get())),
      m_menu(std::make_unique<MenuService>(m_session.get()))
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("sumHeader"));
    header->setStyleSheet(QStringLiteral("QFrame#sumHeader { background: %1; border: none;"
                                         " border-bottom: 1px solid %2; }")
                              .arg(SURFACE, LINE));
    auto* head = new QVBoxLayout(header);
    head->setContentsMargins(24, 14, 24, 14);
    head->setSpacing(2);
    head->addWidget(section_label(QStringLiteral("Podsumowanie planu"), header));
    title_label = new QLabel(header);
    title_label->setStyleSheet(
        QStringLiteral("font-size: 18px; font-weight: bold; color: %1; background: transparent;").arg(INK));
    head->addWidget(title_label);
    root->addWidget(header);

    scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setObjectName(QStringLiteral("sumScroll"));
    // Created without a parent; setWidget below makes the scroll area its owner. Its style sheet
    // carries the card and chip rules, so build_card only sets object names.
    cards_container = new QWidget;
    cards_container->setObjectName(QStringLiteral("sumCards"));
    cards_container->setStyleSheet(
        QStringLiteral("QWidget#sumCards { background: %1; }"
                       "QFrame#sumCard { background: %2; border: 1px solid %3; border-radius: 12px; }"
                       "QFrame#sumCard QLabel { background: transparent; border: none; }"
                       "QFrame#sumCard QLabel#sumChip { padding: 2px 10px; }")
            .arg(BG, SURFACE, LINE));
    cards_layout = new QVBoxLayout(cards_container);
    cards_layout->setContentsMargins(24, 18, 24, 18);
    cards_layout->setSpacing(14);
    scroll->setWidget(cards_container);
    scroll->setStyleSheet(QStringLiteral("QScrollArea#sumScroll { background: %1; border: none; }").arg(BG));
    root->addWidget(scroll, 1);

    auto* nav = new QFrame(this);
    nav->setObjectName(QStringLiteral("sumNavBar"));
    nav->setStyleSheet(QStringLiteral("QFrame#sumNavBar { background: %1; border: none; border-top: 1px solid %2; }")
                           .arg(SURFACE, LINE));
    auto* nav_line = new QHBoxLayout(nav);
    nav_line->setContentsMargins(20, 10, 20, 10);
    btn_back = new QPushButton(QStringLiteral("  Edytuj plan"), nav);
    btn_back->setIcon(icon_font::icon(QStringLiteral("arrow-left"), QColor(TEXT), 13));
    btn_back->setStyleSheet(GHOST_BTN_QSS);
    btn_back->setCursor(Qt::PointingHandCursor);
    nav_line->addWidget(btn_back);
    nav_line->addStretch(1);
    btn_save = new QPushButton(QStringLiteral("  Zapisz cały plan"), nav);
    btn_save->setIcon(icon_font::icon(QStringLiteral("check"), Qt::white, 13));
    btn_save->setStyleSheet(SUCCESS_BTN_QSS);
    btn_save->setCursor(Qt::PointingHandCursor);
    nav_line->addWidget(btn_save);
    root->addWidget(nav);

    // Both buttons forward straight to signals; the actual save is left to whoever listens to
    // save_requested.
    connect(btn_back, &QPushButton::clicked, this, &PlanSummaryStep::go_back);
    connect(btn_save, &QPushButton::clicked, this, &PlanSummaryStep::save_requested);
}

PlanSummaryStep::~PlanSummaryStep() = default;

NormChip PlanSummaryStep::_norm_chip(const QString& label, double value, double minimum, double maximum,
                                     const QString& unit)
{
    // An empty range from _norm_range means the diet has no norm for this nutrient, and the empty
    // chip returned tells the caller to skip it.
    const QString range = _norm_range(minimum, maximum);
    if (range.isEmpty())
        return {};
    // A bound of zero or less counts as absent. Example: minimum 50, maximum 0, value 60 is ok;
    // minimum 0, maximum 30, value 42 fails the upper bound and gets the warning mark.
    const bool ok = !(minimum > 0 && value < minimum) && !(maximum > 0 && value > maximum);
    NormChip out;
    out.ok = ok;
    out.text = QStringLiteral("%1  %2: %3%4 (norma %5%4)")
                   .arg(ok ? QStringLiteral("✓") : QStringLiteral("⚠"), label, _fixed(value, 0), unit, range);
    return out;
}

void PlanSummaryStep::load_summary(const QString& date, const CensusMap& census, const DietsCache& diets_cache,
                                   const PlanMap& plan)
{
    // The title is set before the early return so it always matches the requested date.
    title_label->setText(format_date_str_pl(date));
    std::vector<SummaryCard> contents = card_contents(date, census, diets_cache, plan);
    // Back and forth between the grid and the summary of an unchanged day:
    // the cards already show exactly this.
    if (m_shown && *m_shown == contents)
        return;
    // The tracked cards are scheduled for deletion, then every layout item is taken out, including
    // the trailing stretch, which has no widget. deleteLater defers destruction to the event loop.
    for (QWidget* card : std::as_const(cards))
        card->deleteLater();
    cards.clear();
    while (QLayoutItem* item = cards_layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // Cards follow the order of contents; the stretch added last keeps them packed at the top.
    for (const SummaryCard& content : contents) {
        QWidget* card = build_card(content);
        cards_layout->addWidget(card);
        cards.append(card);
    }
    cards_layout->addStretch(1);
    // Kept for the comparison on the next call.
    m_shown = std::move(contents);
}

std::vector<PlanSummaryStep::SummaryCard> PlanSummaryStep::card_contents(const QString& date, const CensusMap& census,
                                                                          const DietsCache& diets_cache,
                                                                          const PlanMap& plan)
{
    // If this read fails, only a warning is shown; previous stays empty and every diet's breakfast
    // count falls back to today's.
    CensusMap previous;
    try {
        if (const auto before = _previous_day(date))
            previous = m_menu->get_daily_census(*before);
    } catch (const std::exception& error) {
        QMessageBox::warning(this, QStringLiteral("Błąd"),
                             QStringLiteral("Nie udało się wczytać censusu dnia poprzedniego.\n\n%1")
                                 .arg(error_message(error)));
    }

    // Products read once per summary.
    QHash<qint64, std::optional<Product>> products;
    // Caches each id's result, failures included, so each product is read at most once per call. A
    // failed read is treated like a missing product.
    const auto product = [&](qint64 id) -> const std::optional<Product>& {
        auto it = products.find(id);
        if (it == products.end()) {
            std::optional<Product> found;
            try {
                found = m_products->get_product_by_id(id);
            } catch (const std::exception&) {
                found.reset();
            }
            it = products.insert(id, found);
        }
        return *it;
    };

    std::vector<SummaryCard> out;
    // Meals are walked in the order of the active meal list, so a planned meal outside that list
    // never appears on a card.
    const std::vector<MealTypeEnum> active = app_config::active_meals();
    for (const auto& [diet_id, meals] : plan) {
        // Diets absent from the cache, and diets whose meal lists are all empty, get no card.
        const DietType* diet = diets_cache.find(diet_id);
        if (diet == nullptr)
            continue;
        bool has_rows = false;
        for (const auto& meal_entries : meals) {
            if (!meal_entries.second.empty()) {
                has_rows = true;
                break;
            }
        }
        if (!has_rows)
            continue;

        // A diet absent from today's census gets default-constructed counts.
        const CensusCounts counts = census.value(diet_id);
        const int today = counts.patients + counts.caregivers;
        // Example: today 12 patients + 2 caregivers = 14; the previous census has 11, so
        // breakfasts are for 11 people and the card shows "śniadania: 11 os.".
        const int bf_people = previous.contains(diet_id) ? _people_from_census_entry(previous.value(diet_id)) : today;

        SummaryCard card;
        card.diet_id = diet_id;
        card.name = QStringLiteral("%1 — %2").arg(diet->ward_name, diet->diet_name);
        card.people = QStringLiteral("%1 pac.").arg(counts.patients);
        // Caregivers appear only when positive, as in "8 pac. + 2 op.".
        if (counts.caregivers > 0)
            card.people += QStringLiteral(" + %1 op.").arg(counts.caregivers);
        if (bf_people != today)
            card.breakfast_people = QStringLiteral("śniadania: %1 os.").arg(bf_people);

        double kcal = 0, protein = 0, fat = 0, fat_sat = 0, carbs = 0, fiber = 0;
        for (const MealTypeEnum meal : active) {
            const std::vector<PlanEntry>* entries = nullptr;
            for (const auto& meal_entries : meals) {
                if (meal_entries.first == meal) {
                    entries = &meal_entries.second;
                    break;
                }
            }
            if (entries == nullptr || entries->empty())
                continue;
            // Breakfast meals use the breakfast count and add the previous-day note only when that
            // count differs from today's.
            const bool breakfast = app_config::is_breakfast(meal);
            const int people = breakfast ? bf_people : today;
            const QString note = breakfast && bf_people != today ? QStringLiteral(" · wg dnia poprzedniego") : QString();
            QString html = QStringLiteral("<div style=\"font-size:12px;\"><b style=\"color:%1;\">%2</b> "
                                          "<span style=\"color:%3;\">· %4 os.%5</span></div>")
                               .arg(INK, meal_display(meal).toHtmlEscaped(), FAINT)
                               .arg(people)
                               .arg(note.toHtmlEscaped());
            html += QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"3\" "
                                   "style=\"font-size:12px; margin-top:4px;\">");
            for (const PlanEntry& entry : *entries) {
                // An entry whose product cannot be read is left out of both the table and the
                // totals.
                const std::optional<Product>& record = product(entry.product_id);
                if (!record)
                    continue;
                // A missing amount counts as 0 g, so the row shows 0 and adds nothing.
                const double grams = entry.amount_grams.value_or(0.0);
                // Each row shows grams per person and the total for the meal's head count, grams *
                // people.
                html += QStringLiteral("<tr><td style=\"color:%1;\">%2</td>"
                                       "<td align=\"right\" style=\"color:%3;\">%4 g/os</td>"
                                       "<td align=\"right\" width=\"110\" style=\"color:%5;\">= %6 g</td></tr>")
                            .arg(TEXT, record->name.toHtmlEscaped(), MUTED, _num(grams), FAINT,
                                 _fmt_grams(grams * people));
                // Nutrients are per 100 g of the edible part. Example: 150 g with 20% waste gives
                // 150 * 0.8 / 100 = 1.2, so 50 kcal per 100 g adds 60 kcal. Totals are per one
                // person, not multiplied by the head count.
                const double factor = grams * (1.0 - record->waste_percentage / 100.0) / 100.0;
                kcal += factor * record->kcal;
                protein += factor * record->protein_total;
                fat += factor * record->fat_total;
                fat_sat += factor * record->fat_saturated;
                carbs += factor * record->carbs_total;
                fiber += factor * record->fiber;
            }
            html += QStringLiteral("</table>");
            card.meals.push_back({meal_name(meal), html});
        }

        // Norm bounds are looked up as key + "_min" and key + "_max", e.g. "protein_min".
        const QJsonObject norms = diet->get_norms();
        struct NormChipRow {
            const char* key;
            const char* label;
            double value;
            const char* unit;
        };
        const NormChipRow chip_rows[] = {
            {"kcal", "Kcal", kcal, ""},        {"protein", "Białko", protein, " g"}, {"fat", "Tłuszcz", fat, " g"},
            {"carbs", "Węgl.", carbs, " g"},   {"fiber", "Błonnik", fiber, " g"},    {"fat_sat", "NKT", fat_sat, " g"},
        };
        for (const NormChipRow& row : chip_rows) {
            const QString key = QString::fromLatin1(row.key);
            const NormChip norm = _norm_chip(QString::fromUtf8(row.label), row.value,
                                             _norm_value(norms, key + QStringLiteral("_min")),
                                             _norm_value(norms, key + QStringLiteral("_max")),
                                             QString::fromLatin1(row.unit));
            // Only nutrients with a norm range get a chip.
            if (!norm.text.isEmpty())
                card.norms.push_back({key, norm});
        }
        out.push_back(std::move(card));
    }
    return out;
}

QWidget* PlanSummaryStep::build_card(const SummaryCard& content)
{
    auto* card = new QFrame(cards_container);
    card->setObjectName(QStringLiteral("sumCard"));
    // The diet id is stored on the frame as a dynamic property.
    card->setProperty("dietId", content.diet_id);
    auto* box = new QVBoxLayout(card);
    box->setContentsMargins(18, 14, 18, 14);
    box->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* name = new QLabel(content.name, card);
    name->setObjectName(QStringLiteral("sumDietName"));
    name->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: bold; color: %1;").arg(INK));
    head->addWidget(name);
    // The people chip is always shown. The amber breakfast chip appears only when card_contents
    // set breakfast_people, i.e. when the two counts differ.
    head->addWidget(chip(content.people, ACCENT_DARK, ACCENT_SOFT, ACCENT_LINE, card));
    if (!content.breakfast_people.isEmpty()) {
        QLabel* bf = chip(content.breakfast_people, AMBER, AMBER_SOFT, AMBER_LINE, card);
        bf->setToolTip(QStringLiteral("Liczba osób wg dnia poprzedniego"));
        head->addWidget(bf);
    }
    head->addStretch(1);
    box->addLayout(head);
    box->addWidget(hline(card));

    for (const auto& [meal, html] : content.meals) {
        auto* block = new QLabel(card);
        block->setObjectName(QStringLiteral("sumMeal"));
        block->setProperty("meal", meal);
        // Rich text is forced because card_contents builds the meal as HTML with names already
        // escaped.
        block->setTextFormat(Qt::RichText);
        block->setText(html);
        block->setWordWrap(true);
        box->addWidget(block);
    }

    if (!content.norms.empty()) {
        auto* chips = new QHBoxLayout;
        chips->setSpacing(6);
        for (const auto& [key, norm] : content.norms) {
            // Chips within the norm are green; the others are amber. Each chip carries its norm
            // key and result as properties.
            QLabel* label = norm.ok ? chip(norm.text, GREEN_DARK, GREEN_SOFT, QStringLiteral("#a7f3d0"), card)
                                    : chip(norm.text, AMBER, AMBER_SOFT, AMBER_LINE, card);
            label->setProperty("normKey", key);
            label->setProperty("ok", norm.ok);
            chips->addWidget(label);
        }
        chips->addStretch(1);
        box->addLayout(chips);
    }
    return card;
}

} // namespace vantorelle
