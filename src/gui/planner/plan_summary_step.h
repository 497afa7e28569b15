#pragma once

// Step 3 of the planner: a read-only review of the day, diet by diet and
// meal by meal; its save button asks the planner view to save the day.

#include "core/services/menu_service.h"
#include "core/services/product_service.h"
#include "gui/planner/planner_types.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vantorelle {

namespace db {
class Session;
}

// One norm comparison chip of a summary card.
struct NormChip {
    QString text;
    bool ok = false;
    bool operator==(const NormChip&) const = default;
};

class PlanSummaryStep : public QWidget {
    Q_OBJECT

public:
    explicit PlanSummaryStep(QWidget* parent = nullptr);
    ~PlanSummaryStep() override;

    // Shows the day. When nothing the cards show has changed since the last
    // load (back and forth between the grid and the summary), the cards
    // stay as they are.
    void load_summary(const QString& date, const CensusMap& census, const DietsCache& diets_cache,
                      const PlanMap& plan);

    // The chip comparing a day's value with its norm; empty text when the
    // norm has no limit.
    static NormChip _norm_chip(const QString& label, double value, double minimum, double maximum,
                               const QString& unit);

    QLabel* title_label = nullptr;
    QWidget* cards_container = nullptr;
    QVBoxLayout* cards_layout = nullptr;
    QScrollArea* scroll = nullptr;
    QPushButton* btn_back = nullptr;
    QPushButton* btn_save = nullptr;
    // The cards of the last load, in order.
    QList<QWidget*> cards;

signals:
    void go_back();
    void save_requested();

private:
    // What one diet's card shows.
    struct SummaryCard {
        qint64 diet_id = 0;
        QString name;
        QString people;
        QString breakfast_people; // empty when breakfasts count today's people
        std::vector<std::pair<QString, QString>> meals; // (meal name, rich text)
        std::vector<std::pair<QString, NormChip>> norms; // (norm key, chip)
        bool operator==(const SummaryCard&) const = default;
    };
    std::vector<SummaryCard> card_contents(const QString& date, const CensusMap& census,
                                           const DietsCache& diets_cache, const PlanMap& plan);
    QWidget* build_card(const SummaryCard& content);

    // The contents the cards show; none before the first load.
    std::optional<std::vector<SummaryCard>> m_shown;
    std::unique_ptr<db::Session> m_session;
    std::unique_ptr<ProductService> m_products;
    std::unique_ptr<MenuService> m_menu;
};

} // namespace vantorelle
