#include "core/services/service_error.h"

namespace vantorelle {

ServiceError::ServiceError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

} // namespace vantorelle
