/*
 * Produces fresh identifiers as lower-case text taken from a random UUID.
 */
#include "core/database/uid.h"

#include <QUuid>

namespace vantorelle {

QString new_uid()
{
    return QUuid::createUuid().toString(QUuid::Id128).toLower();
}

} // namespace vantorelle
