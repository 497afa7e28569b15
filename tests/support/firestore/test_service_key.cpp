/*
 * Builds test credentials in memory with OpenSSL: an RSA pair is generated, each half is written
 * as PEM into a memory BIO and copied out, and the pair can be placed in a service-account JSON
 * object or written to a file with a chosen permission mode. The two shared accessors each cache a
 * separately generated pair in its own function-local static, so each pair is made at most once
 * per process.
 */
#include "support/firestore/test_service_key.h"

#include <QFile>
#include <QJsonDocument>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <sys/stat.h>

namespace vantorelle::testing {

namespace {

QByteArray bio_bytes(BIO* bio)
{
    char* data = nullptr;
    // BIO_get_mem_data points data at the BIO's own buffer, so the bytes are copied into the
    // QByteArray before the caller frees the BIO; an empty BIO gives an empty array.
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? QByteArray(data, static_cast<qsizetype>(size)) : QByteArray();
}

} // namespace

TestKeyPair generate_rsa_key_pair()
{
    TestKeyPair pair;
    EVP_PKEY* key = EVP_RSA_gen(2048);
    if (key == nullptr) {
        return pair;
    }
    BIO* priv = BIO_new(BIO_s_mem());
    BIO* pub = BIO_new(BIO_s_mem());
    // A failed PEM write leaves only that member empty, and the other half may still be filled.
    if (priv != nullptr && PEM_write_bio_PrivateKey(priv, key, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
        pair.private_pem = bio_bytes(priv);
    }
    if (pub != nullptr && PEM_write_bio_PUBKEY(pub, key) == 1) {
        pair.public_pem = bio_bytes(pub);
    }
    BIO_free(priv);
    BIO_free(pub);
    EVP_PKEY_free(key);
    return pair;
}

const TestKeyPair& shared_test_key_pair()
{
    // A function-local static is initialized once, thread-safely, on the first call, and every
    // later call returns the same pair.
    static const TestKeyPair pair = generate_rsa_key_pair();
    return pair;
}

const TestKeyPair& other_test_key_pair()
{
    static const TestKeyPair pair = generate_rsa_key_pair();
    return pair;
}

QJsonObject service_account_json(const TestKeyPair& keys, const QString& project_id, const QString& token_uri)
{
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("service_account")},
        {QStringLiteral("project_id"), project_id},
        {QStringLiteral("private_key_id"), QStringLiteral("0123456789abcdef")},
        {QStringLiteral("private_key"), QString::fromLatin1(keys.private_pem)},
        {QStringLiteral("client_email"), QStringLiteral("sync@%1.iam.gserviceaccount.com").arg(project_id)},
        {QStringLiteral("client_id"), QStringLiteral("100000000000000000001")},
        {QStringLiteral("token_uri"), token_uri},
    };
}

bool write_test_file(const QString& path, const QByteArray& bytes, int mode)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    // The mode is set after close, on the finished file. The result is true only when every byte
    // was written and chmod succeeded.
    return written && ::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)) == 0;
}

} // namespace vantorelle::testing
