#pragma once

// Allergens of products. Food served must name the fourteen allergens of the
// EU food-information rules; a product keeps them in its `allergens` text
// column as the names joined with ", " ("Gluten, Mleko, kiwi"): the fourteen
// under their Polish names in their fixed order, then anything else as
// written. Text already in the column (imported from spreadsheets, pulled
// from other installations, typed by hand as "mleko; GLUTEN") is read the
// same way: names and common variants are recognised without regard to
// letter case and diacritics, and what is not recognised stays free text.

#include "core/database/meal_types.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace vantorelle {

namespace db {
class Session;
}

namespace allergens {

// The fourteen allergens in their fixed order, as printed and stored:
// "Gluten", "Skorupiaki", "Jaja", "Ryby", "Orzeszki ziemne", "Soja", "Mleko",
// "Orzechy", "Seler", "Gorczyca", "Sezam", "Dwutlenek siarki i siarczyny",
// "Łubin", "Mięczaki".
const QStringList& EU_ALLERGENS();

// What one product (or several together) contains.
struct AllergenSet {
    QList<int> known;  // indexes into EU_ALLERGENS, ascending, each once
    QStringList other; // other allergens as written, in order of first sight, each once

    bool isEmpty() const { return known.isEmpty() && other.isEmpty(); }
    // The fourteen's names in their order, then the others.
    QStringList names() const;
    // Adds everything of another set (the union).
    void unite(const AllergenSet& more);
    bool operator==(const AllergenSet& other_set) const = default;
};

// A text as compared here: diacritics removed ("ł" read as "l"), lower
// case, inner runs of white space one blank, no blanks around.
QString fold(const QString& text);

// The index in EU_ALLERGENS of the allergen one item names ("MLEKO",
// "laktoza", "zboża zawierające gluten", "Orzeszki ziemne (arachidowe) i
// produkty pochodne", "milk"); -1 when it names none of them.
int recognise(const QString& item);

// Reads a stored or typed text: items are separated by commas, semicolons
// (outside brackets)
// or line breaks; each item is one of the fourteen or, failing that, a free
// text. An item such as "mleko i jaja" whose parts all name allergens counts
// as those allergens. Blank items are dropped; a repeated item counts once.
AllergenSet parse(const QString& text);

// The stored form: names() joined with ", "; empty text for an empty set.
QString format(const AllergenSet& set);

// parse, then format: the text a product's allergens read as.
QString normalize(const QString& text);

// The allergens of several products together.
AllergenSet unite(const QStringList& texts);

// True when a search query finds the allergens of this text: the folded
// query is part of one of the folded names, or the query itself names an
// allergen the text contains ("laktoza" finds "Mleko"). A blank query finds
// everything.
bool matches_query(const QString& text, const QString& query);

// The allergens text of every product that is not deleted and has a
// non-blank one, by product id. Reads only.
QHash<qint64, QString> product_allergens(db::Session& session);

// The allergens texts of the products one diet has planned on a date, per
// meal, one entry per planned row with a positive amount (the rows the
// printed menu lists), in plan order; missing products give empty text.
// Reads only.
QMap<MealTypeEnum, QStringList> day_plan_allergens(db::Session& session, const QString& date, qint64 diet_id);

} // namespace allergens
} // namespace vantorelle
