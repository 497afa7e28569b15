#pragma once

// Polish nouns after a number take one of three forms: "1 dieta",
// "2 diety" (2–4, 22–24, 32–34… but not 12–14) and "5 diet" (everything
// else, 0 and 12–14 included). Callers pass the three forms; words that
// keep one plural form after every count (a genitive after "dla", "do")
// simply pass the same text twice.

#include <QString>

namespace vantorelle::polish_plural {

enum class Form { One, Few, Many };

// Which of the three forms a count takes. Negative counts follow their
// absolute value.
Form form_for(qint64 count);

// The noun form that follows `count`.
QString noun(qint64 count, const QString& one, const QString& few, const QString& many);

// "{count} {noun}", e.g. count_text(3, "plik", "pliki", "plików") is "3 pliki".
QString count_text(qint64 count, const QString& one, const QString& few, const QString& many);

} // namespace vantorelle::polish_plural
