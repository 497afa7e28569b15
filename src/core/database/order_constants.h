#pragma once

#include "core/database/meal_types.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

namespace vantorelle {

// One block of the order and the kitchen sheet.
struct OrderBlock {
    QString key;        // "SN", "OB", "KOL"
    QString short_label; // "ŚN", "OB.", "KOL"
    QString full_label;  // "Śniadanie", "Obiad", "Kolacja"
    std::vector<MealTypeEnum> meals;
};

// The supplier order categories, in order.
const QStringList& ORDER_CATEGORIES();
// Label of products without a category; always after all categories.
inline const QString UNCATEGORIZED_LABEL = QStringLiteral("BEZ KATEGORII");

// The three blocks in order: SN, OB, KOL.
const std::vector<OrderBlock>& ORDER_BLOCKS();
const QStringList& ORDER_BLOCK_KEYS();
const QMap<QString, QString>& ORDER_BLOCK_SHORT();
// Block key of a meal ("SN", "OB" or "KOL").
QString MEAL_TYPE_TO_BLOCK(MealTypeEnum meal);

} // namespace vantorelle
