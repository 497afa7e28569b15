/*
 * Uses a borrowed session as given, or creates one owned here and destroyed with this object.
 */
#include "core/services/service_session.h"

#include "core/database/connection.h"

namespace vantorelle {

ServiceSession::ServiceSession(db::Session* borrowed)
{
    if (borrowed != nullptr) {
        m_session = borrowed;
    } else {
        m_owned = std::make_unique<db::Session>();
        m_session = m_owned.get();
    }
}

ServiceSession::~ServiceSession() = default;

} // namespace vantorelle
