/*
 * Each error keeps its message as a QString beside the std::runtime_error copy, which message()
 * returns.
 */
#include "core/updater/updater_errors.h"

namespace vantorelle {

UpdaterError::UpdaterError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

UpdaterValueError::UpdaterValueError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

} // namespace vantorelle
