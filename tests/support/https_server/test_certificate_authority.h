#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>

namespace vantorelle::testing {

// A throw-away certificate authority made with OpenSSL when a test starts
// (never stored): one CA certificate and one server certificate for
// "localhost" and 127.0.0.1 signed by it.
class TestCertificateAuthority {
public:
    TestCertificateAuthority();

    QSslCertificate ca_certificate() const { return m_ca; }
    QSslCertificate server_certificate() const { return m_server; }
    QSslKey server_key() const { return m_server_key; }
    bool isValid() const { return !m_ca.isNull() && !m_server.isNull() && !m_server_key.isNull(); }

private:
    QSslCertificate m_ca;
    QSslCertificate m_server;
    QSslKey m_server_key;
};

} // namespace vantorelle::testing
