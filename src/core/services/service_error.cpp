/*
 * Builds the exception for refused input, keeping its QString beside the std::string copy, and
 * turns any exception into user text: a service message first, then a database message, else
 * what().
 */
#include "core/services/service_error.h"

#include "core/database/connection.h"

namespace vantorelle {

ServiceError::ServiceError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

QString error_message(const std::exception& error)
{
    if (const auto* service = dynamic_cast<const ServiceError*>(&error))
        return service->message();
    if (const auto* database = dynamic_cast<const db::DatabaseError*>(&error))
        return database->message();
    return QString::fromUtf8(error.what());
}

} // namespace vantorelle
