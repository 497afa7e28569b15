#pragma once

#include <QString>

#include <stdexcept>

namespace vantorelle {

// Input that a planning service refuses before writing anything (a census key
// that is not a diet id, a value of the wrong kind for a product column, a
// date that is not "YYYY-MM-DD"). Carries one Polish sentence for the user.
class ServiceError : public std::runtime_error {
public:
    explicit ServiceError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The Polish sentence of a refused input or a database failure; for any
// other exception its own text.
QString error_message(const std::exception& error);

} // namespace vantorelle
