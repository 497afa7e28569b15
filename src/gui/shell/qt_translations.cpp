/*
 * Installs the Polish catalogue built into the resources for Qt's own texts, and deletes the
 * translator again when loading or installing fails.
 */
#include "gui/shell/qt_translations.h"

#include <QCoreApplication>
#include <QTranslator>

namespace vantorelle::qt_translations {

QString catalogue_path()
{
    return QStringLiteral(":/vantorelle/translations/qtbase_pl.qm");
}

QTranslator* install(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (!translator->load(catalogue_path()) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

} // namespace vantorelle::qt_translations
