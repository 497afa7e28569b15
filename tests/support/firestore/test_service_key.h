#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace vantorelle::testing {

// An RSA key pair made at test time; no key is ever committed.
struct TestKeyPair {
    QByteArray private_pem; // unencrypted PKCS #8 ("BEGIN PRIVATE KEY")
    QByteArray public_pem;  // SubjectPublicKeyInfo ("BEGIN PUBLIC KEY")
};

// A fresh 2048-bit pair. Empty members when OpenSSL fails.
TestKeyPair generate_rsa_key_pair();
// One pair per process, generated on first use (key generation is slow).
const TestKeyPair& shared_test_key_pair();
// A second, different pair (for "signed with the wrong key" cases).
const TestKeyPair& other_test_key_pair();

// A service-account key document as Google issues it.
QJsonObject service_account_json(const TestKeyPair& keys, const QString& project_id, const QString& token_uri);

// Writes bytes to path with the given POSIX mode (default 0600).
bool write_test_file(const QString& path, const QByteArray& bytes, int mode = 0600);

} // namespace vantorelle::testing
