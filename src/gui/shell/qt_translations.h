#pragma once

// Qt's own texts in Polish: the standard buttons ("Anuluj", "Tak", "Nie"),
// the file and message dialogs. The catalogue is built into the binary.

#include <QString>

class QCoreApplication;
class QTranslator;

namespace vantorelle::qt_translations {

// Where the catalogue lives among the application's resources.
QString catalogue_path();

// Loads the catalogue and installs it on `app`, which owns the translator.
// Returns it (so a caller may remove it again), or nullptr when the
// catalogue cannot be loaded; the interface then keeps Qt's English texts.
QTranslator* install(QCoreApplication& app);

} // namespace vantorelle::qt_translations
