#pragma once

#include <memory>

namespace vantorelle {

namespace db {
class Session;
}

// The session a service works through: the one handed to it (not owned), or
// a new one of its own, closed with the service.
class ServiceSession {
public:
    explicit ServiceSession(db::Session* borrowed);
    ~ServiceSession();
    ServiceSession(const ServiceSession&) = delete;
    ServiceSession& operator=(const ServiceSession&) = delete;

    db::Session& get() const { return *m_session; }

private:
    std::unique_ptr<db::Session> m_owned;
    db::Session* m_session = nullptr;
};

} // namespace vantorelle
