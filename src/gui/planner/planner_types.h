#pragma once

// Values the planner steps hand to each other: the day's diets in card
// order (the diets cache) and the grid's plan map.

#include "core/database/records.h"
#include "core/services/menu_service.h"

#include <QHash>
#include <QList>

#include <utility>
#include <vector>

namespace vantorelle {

// Diet id to diet record, in the order of the census cards and grid columns:
// ward diets first, then individual ones, each by sort order then id.
class DietsCache {
public:
    void clear()
    {
        m_diets.clear();
        m_index.clear();
    }
    // A second record with an id already present replaces the first in place.
    void append(const DietType& diet)
    {
        if (const auto it = m_index.constFind(diet.id); it != m_index.constEnd()) {
            m_diets[*it] = diet;
            return;
        }
        m_index.insert(diet.id, m_diets.size());
        m_diets.append(diet);
    }
    bool contains(qint64 id) const { return m_index.contains(id); }
    // Null when the id is not cached.
    const DietType* find(qint64 id) const
    {
        const auto it = m_index.constFind(id);
        return it == m_index.constEnd() ? nullptr : &m_diets.at(*it);
    }
    const QList<DietType>& diets() const { return m_diets; }
    QList<qint64> ids() const
    {
        QList<qint64> out;
        out.reserve(m_diets.size());
        for (const DietType& diet : m_diets)
            out.append(diet.id);
        return out;
    }
    qsizetype size() const { return m_diets.size(); }
    bool isEmpty() const { return m_diets.isEmpty(); }

private:
    QList<DietType> m_diets;
    QHash<qint64, qsizetype> m_index;
};

// The grid's output: diet id to its meals, in the grid's column order. Every
// diet of the grid is present, possibly with no meals; this is what
// MenuService::save_daily_plan takes per diet.
using PlanMap = std::vector<std::pair<qint64, MealsMap>>;

} // namespace vantorelle
