/*
 * Holds the order categories and the three meal blocks as function-local statics built on first
 * call. The key list, the short-label map and the meal-to-block lookup are all derived from
 * ORDER_BLOCKS, so a block edited there changes all three.
 */
#include "core/database/order_constants.h"

namespace vantorelle {

const QStringList& ORDER_CATEGORIES()
{
    static const QStringList categories{
        QStringLiteral("MASARNIA"),         QStringLiteral("NABIAŁ"), QStringLiteral("ARTYKUŁY SYPKIE"),
        QStringLiteral("JARZYNY"),          QStringLiteral("DRÓB"),   QStringLiteral("MROŻONKI"),
    };
    return categories;
}

const std::vector<OrderBlock>& ORDER_BLOCKS()
{
    static const std::vector<OrderBlock> blocks{
        {QStringLiteral("SN"), QStringLiteral("ŚN"), QStringLiteral("Śniadanie"),
         {MealTypeEnum::SNIADANIE, MealTypeEnum::DRUGIE_SNIADANIE}},
        {QStringLiteral("OB"), QStringLiteral("OB."), QStringLiteral("Obiad"),
         {MealTypeEnum::OBIAD, MealTypeEnum::PODWIECZOREK}},
        {QStringLiteral("KOL"), QStringLiteral("KOL"), QStringLiteral("Kolacja"),
         {MealTypeEnum::KOLACJA, MealTypeEnum::KOLACJA_II}},
    };
    return blocks;
}

const QStringList& ORDER_BLOCK_KEYS()
{
    static const QStringList keys = [] {
        QStringList out;
        for (const OrderBlock& block : ORDER_BLOCKS()) {
            out << block.key;
        }
        return out;
    }();
    return keys;
}

const QMap<QString, QString>& ORDER_BLOCK_SHORT()
{
    // QMap keeps its keys sorted, so iterating this map gives KOL, OB, SN rather than block order;
    // ORDER_BLOCK_KEYS keeps block order.
    static const QMap<QString, QString> labels = [] {
        QMap<QString, QString> out;
        for (const OrderBlock& block : ORDER_BLOCKS()) {
            out.insert(block.key, block.short_label);
        }
        return out;
    }();
    return labels;
}

QString MEAL_TYPE_TO_BLOCK(MealTypeEnum meal)
{
    // Linear search: PODWIECZOREK is found in the second block and gives "OB". Each of the six
    // members currently sits in a block, so the empty result comes only for a meal left out of
    // ORDER_BLOCKS.
    for (const OrderBlock& block : ORDER_BLOCKS()) {
        for (MealTypeEnum m : block.meals) {
            if (m == meal) {
                return block.key;
            }
        }
    }
    return QString();
}

} // namespace vantorelle
