/*
 * Recognises the fourteen EU allergens in free text and turns the text back into a canonical list.
 * parse splits the text into items and looks each one up among known spellings, first as folded
 * and then stripped of ingredient-list decoration. An item joining allergens with "i", "oraz",
 * "and" or "&" is split, and anything else is kept as typed. AllergenSet holds sorted unique
 * indexes into EU_ALLERGENS plus the other items, deduplicated by folded form. The last two
 * functions read the stored allergen texts of products and of a day's menu plan.
 */
#include "core/services/allergens.h"

#include "core/database/connection.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>

namespace vantorelle::allergens {

namespace {

// The recognised spellings of each allergen, already folded, in the order of
// EU_ALLERGENS: the name, the wording of the regulation's list, singular and
// plural forms, the English names imported sheets use, and the foods the
// regulation itself names under an allergen (wheat, rye… for gluten).
const QList<QStringList>& VARIANTS()
{
    // Each list's position is the allergen's index in EU_ALLERGENS, so the two lists must keep the
    // same order; entries must be written as fold produces them to be found.
    static const QList<QStringList> variants = {
        {"gluten", "zboza zawierajace gluten", "zboza", "pszenica", "zyto", "jeczmien", "owies", "orkisz",
         "cereals containing gluten", "wheat"},
        {"skorupiaki", "skorupiak", "crustaceans", "crustacean"},
        {"jaja", "jajo", "jajka", "jajko", "jaja kurze", "eggs", "egg"},
        {"ryby", "ryba", "fish"},
        {"orzeszki ziemne", "orzeszki arachidowe", "orzechy ziemne", "orzechy arachidowe", "arachidy", "peanuts",
         "peanut"},
        {"soja", "ziarno soi", "nasiona soi", "soya", "soy", "soybeans", "soybean"},
        {"mleko", "laktoza", "mleko krowie", "bialka mleka", "nabial", "milk", "lactose"},
        {"orzechy", "orzech", "orzechy laskowe", "orzechy wloskie", "migdaly", "nerkowce", "pistacje",
         "orzechy pekan", "orzechy brazylijskie", "orzechy makadamia", "nuts", "tree nuts"},
        {"seler", "seler korzeniowy", "seler naciowy", "celery"},
        {"gorczyca", "musztarda", "nasiona gorczycy", "mustard"},
        {"sezam", "nasiona sezamu", "ziarno sezamu", "ziarna sezamu", "sesame", "sesame seeds"},
        {"dwutlenek siarki i siarczyny", "siarczyny i dwutlenek siarki", "dwutlenek siarki", "siarczyny", "so2",
         "sulphites", "sulfites", "sulphur dioxide", "sulfur dioxide", "sulphur dioxide and sulphites",
         "sulfur dioxide and sulfites"},
        {"lubin", "lupin", "lupine", "lupina"},
        {"mieczaki", "mieczak", "molluscs", "mollusks", "mollusc"},
    };
    return variants;
}

const QHash<QString, int>& VARIANT_INDEX()
{
    // Built once from VARIANTS: every spelling maps to the index of its list.
    static const QHash<QString, int> index = [] {
        QHash<QString, int> out;
        const QList<QStringList>& variants = VARIANTS();
        for (int i = 0; i < variants.size(); ++i) {
            for (const QString& variant : variants[i]) {
                out.insert(variant, i);
            }
        }
        return out;
    }();
    return index;
}

// A folded item without the decoration of ingredient lists: text in
// brackets, "… i produkty pochodne", a leading "zawiera", a final point.
QString bare_item(const QString& folded)
{
    // A bracket pair without nesting is replaced by a blank, so "gluten (pszenica)" becomes
    // "gluten".
    static const QRegularExpression brackets(QStringLiteral("\\([^)]*\\)|\\[[^\\]]*\\]"));
    static const QRegularExpression derived(
        QStringLiteral("\\s+(i|oraz)\\s+(produkty|przetwory)(\\s+pochodne)?$|\\s+and\\s+products\\s+thereof$"));
    static const QRegularExpression leading(QStringLiteral("^(zawiera|contains)\\s*:?\\s+"));
    QString item = folded;
    item.replace(brackets, QStringLiteral(" "));
    item = item.simplified();
    // Trailing points and colons go before the suffix pattern runs, because that pattern is
    // anchored at the end. For example, "zawiera: mleko i produkty pochodne." loses its point,
    // then "zawiera: ", then the suffix, leaving "mleko".
    while (item.endsWith(QLatin1Char('.')) || item.endsWith(QLatin1Char(':'))) {
        item.chop(1);
        item = item.trimmed();
    }
    item.replace(leading, QString());
    item.replace(derived, QString());
    return item.simplified();
}

// Items of a stored or typed text, trimmed, blanks dropped. A separator
// inside brackets belongs to the item ("gluten (pszenica, żyto)"); a line
// break always ends one.
QStringList split_items(const QString& text)
{
    QStringList items;
    QString current;
    int depth = 0;
    const auto flush = [&items, &current] {
        const QString item = current.simplified();
        if (!item.isEmpty()) {
            items << item;
        }
        current.clear();
    };
    for (const QChar c : text) {
        // A line break resets the bracket depth, so an unclosed bracket cannot swallow the
        // following lines.
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            depth = 0;
            flush();
        } else if ((c == QLatin1Char(',') || c == QLatin1Char(';')) && depth == 0) {
            flush();
        } else {
            if (c == QLatin1Char('(') || c == QLatin1Char('[')) {
                ++depth;
            } else if ((c == QLatin1Char(')') || c == QLatin1Char(']')) && depth > 0) {
                --depth;
            }
            current += c;
        }
    }
    flush();
    return items;
}

void add_known(AllergenSet& set, int index)
{
    if (!set.known.contains(index)) {
        // Inserting at the lower bound keeps known sorted and unique, e.g. 6 into [0, 2, 8] gives
        // [0, 2, 6, 8].
        set.known.insert(std::lower_bound(set.known.begin(), set.known.end(), index), index);
    }
}

void add_other(AllergenSet& set, const QString& item)
{
    // Duplicates are judged by folded form and the first spelling is kept, so "Kakao" after
    // "kakao" is dropped.
    const QString folded = fold(item);
    const bool seen = std::any_of(set.other.cbegin(), set.other.cend(),
                                  [&folded](const QString& existing) { return fold(existing) == folded; });
    if (!seen) {
        set.other << item;
    }
}

// "mleko i jaja", "gluten oraz seler": the allergens of each part, when
// every part names one; empty otherwise.
QList<int> joined_allergens(const QString& item)
{
    // Joiners need whitespace on both sides, so an "i" inside a word does not split it.
    static const QRegularExpression joiners(QStringLiteral("\\s+(?:i|oraz|and|&)\\s+"));
    const QStringList parts = fold(item).split(joiners);
    // An item without a joiner yields nothing here. One unknown part rejects the whole item, which
    // then becomes an other item. For example, "mleko i jaja" gives [6, 2].
    if (parts.size() < 2) {
        return {};
    }
    QList<int> found;
    for (const QString& part : parts) {
        const int index = recognise(part);
        if (index < 0) {
            return {};
        }
        found << index;
    }
    return found;
}

} // namespace

const QStringList& EU_ALLERGENS()
{
    static const QStringList names = {
        QStringLiteral("Gluten"),
        QStringLiteral("Skorupiaki"),
        QStringLiteral("Jaja"),
        QStringLiteral("Ryby"),
        QStringLiteral("Orzeszki ziemne"),
        QStringLiteral("Soja"),
        QStringLiteral("Mleko"),
        QStringLiteral("Orzechy"),
        QStringLiteral("Seler"),
        QStringLiteral("Gorczyca"),
        QStringLiteral("Sezam"),
        QStringLiteral("Dwutlenek siarki i siarczyny"),
        QStringLiteral("Łubin"),
        QStringLiteral("Mięczaki"),
    };
    return names;
}

QStringList AllergenSet::names() const
{
    QStringList out;
    for (int index : known) {
        // Known allergens come first, in EU order under their display names, then the other items
        // as typed.
        out << EU_ALLERGENS().value(index);
    }
    return out + other;
}

void AllergenSet::unite(const AllergenSet& more)
{
    for (int index : more.known) {
        add_known(*this, index);
    }
    for (const QString& item : more.other) {
        add_other(*this, item);
    }
}

QString fold(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing) {
            continue;
        }
        // "ł" has no decomposition of its own.
        if (c == QChar(0x0142) || c == QChar(0x0141)) {
            out += QLatin1Char('l');
            continue;
        }
        out += c;
    }
    // Case folding and whitespace collapsing finish the form, e.g. "  Żyto " gives "zyto".
    return out.toCaseFolded().simplified();
}

int recognise(const QString& item)
{
    const QString folded = fold(item);
    const QHash<QString, int>& index = VARIANT_INDEX();
    // Exact match first, then the form stripped by bare_item; -1 when neither is a known spelling.
    if (const auto found = index.constFind(folded); found != index.constEnd()) {
        return *found;
    }
    if (const auto found = index.constFind(bare_item(folded)); found != index.constEnd()) {
        return *found;
    }
    return -1;
}

AllergenSet parse(const QString& text)
{
    AllergenSet set;
    for (const QString& item : split_items(text)) {
        const int index = recognise(item);
        // Each item tries a single allergen, then a joined list, and only then is kept as an other
        // item.
        if (index >= 0) {
            add_known(set, index);
            continue;
        }
        const QList<int> joined = joined_allergens(item);
        if (!joined.isEmpty()) {
            for (int known : joined) {
                add_known(set, known);
            }
            continue;
        }
        add_other(set, item);
    }
    return set;
}

QString format(const AllergenSet& set)
{
    return set.names().join(QStringLiteral(", "));
}

QString normalize(const QString& text)
{
    // For example, "jaja, Gluten, mleko" gives "Gluten, Jaja, Mleko".
    return format(parse(text));
}

AllergenSet unite(const QStringList& texts)
{
    AllergenSet set;
    for (const QString& text : texts) {
        set.unite(parse(text));
    }
    return set;
}

bool matches_query(const QString& text, const QString& query)
{
    const QString folded_query = fold(query);
    // An empty query matches every text.
    if (folded_query.isEmpty()) {
        return true;
    }
    const AllergenSet set = parse(text);
    const QStringList names = set.names();
    // Substring match on the folded names, so "mle" matches Mleko. Failing that, a query that is
    // itself a known spelling, such as "milk", matches texts naming that allergen.
    if (std::any_of(names.cbegin(), names.cend(),
                    [&folded_query](const QString& name) { return fold(name).contains(folded_query); })) {
        return true;
    }
    const int named = recognise(query);
    return named >= 0 && set.known.contains(named);
}

QHash<qint64, QString> product_allergens(db::Session& session)
{
    QHash<qint64, QString> out;
    // Only products not deleted and with non-blank allergen text, keyed by product id.
    QSqlQuery q = session.exec(QStringLiteral(
        "SELECT id, allergens FROM products WHERE deleted = 0 AND allergens IS NOT NULL AND trim(allergens) <> ''"));
    while (q.next()) {
        out.insert(q.value(0).toLongLong(), q.value(1).toString());
    }
    return out;
}

QMap<MealTypeEnum, QStringList> day_plan_allergens(db::Session& session, const QString& date, qint64 diet_id)
{
    // The same rows, in the same order, as the products the menu prints
    // under its dishes.
    QMap<MealTypeEnum, QStringList> out;
    // Rows without a position come first, then rows by position, then by id.
    QSqlQuery q = session.exec(QStringLiteral("SELECT m.meal_type, m.amount_grams, p.allergens FROM menu_plan_products m "
                                              "LEFT JOIN products p ON p.id = m.product_id "
                                              "WHERE m.date = ? AND m.diet_id = ? "
                                              "ORDER BY m.row_position IS NOT NULL, m.row_position, m.id"),
                               {date, diet_id});
    while (q.next()) {
        const std::optional<MealTypeEnum> meal = meal_from_name(q.value(0).toString());
        // Rows with an unknown meal name, or a missing or non-positive amount, are skipped.
        if (!meal.has_value() || q.value(1).isNull() || !(q.value(1).toDouble() > 0.0)) {
            continue;
        }
        // A product without allergen text, or a row whose product the join does not find, still
        // adds an empty entry, so there is one entry per listed product.
        out[*meal] << (q.value(2).isNull() ? QString() : q.value(2).toString());
    }
    return out;
}

} // namespace vantorelle::allergens
