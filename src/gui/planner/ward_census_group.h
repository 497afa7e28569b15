#pragma once

// The card of one ward (or of one ward's individual diets) in the census
// step: the ward name, the group total as a chip and one people count per
// diet. Its look comes from style_sheet(), set once on the container of
// all cards.

#include "core/database/records.h"
#include "gui/planner/census_people_spin_box.h"

#include <QFrame>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

class QLabel;

namespace vantorelle {

class WardCensusGroup : public QFrame {
    Q_OBJECT

public:
    WardCensusGroup(const QString& ward_name, const QList<DietType>& diets, bool individual_mode = false,
                    QWidget* parent = nullptr);
    // The same from (diet id, diet) pairs.
    WardCensusGroup(const QString& ward_name, const QList<QPair<qint64, DietType>>& diets, bool individual_mode = false,
                    QWidget* parent = nullptr);

    // The rules for every card under the widget it is set on.
    static QString style_sheet();

    // The sum of the people counts.
    int get_total() const;
    // Diet id to people count.
    QMap<qint64, int> get_values() const;
    // Fills every count (missing diets get 0) without one notification per
    // count, then updates the total and emits changed() once.
    void set_values(const QMap<qint64, int>& values);
    void clear_values();

    const QString& ward_name() const { return m_ward_name; }
    bool is_individual() const { return m_individual; }
    const QList<DietType>& diets() const { return m_diets; }
    CensusPeopleSpinBox* spin_box(qint64 diet_id) const { return m_spins.value(diet_id); }
    QLabel* total_label() const { return m_total; }

signals:
    void changed();

private:
    void _update_total();

    QString m_ward_name;
    bool m_individual = false;
    QList<DietType> m_diets;
    QMap<qint64, CensusPeopleSpinBox*> m_spins;
    QLabel* m_total = nullptr;
};

} // namespace vantorelle
