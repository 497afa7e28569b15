/*
 * Creates a two-level certificate chain in memory: a self-signed P-256 CA and a localhost server
 * certificate signed with the CA key, both valid from one hour ago until seven days ahead. OpenSSL
 * objects are held in unique_ptrs with their free functions, and the results are turned into PEM
 * and loaded into Qt types. If any step fails, the constructor returns early and leaves the Qt
 * members null, so isValid() reports false.
 */
#include "https_server/test_certificate_authority.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace vantorelle::testing {

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

KeyPtr make_key()
{
    // EVP_EC_gen returns null on failure, and the constructor checks for that before using the
    // key.
    return KeyPtr(EVP_EC_gen("P-256"), EVP_PKEY_free);
}

bool add_extension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Setting both issuer and subject lets the "hash" and "keyid" values read the keys of the
    // certificate and of its signer.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        return false;
    // Location -1 appends the extension. X509_add_ext stores its own copy, so this one is freed
    // whether or not the add succeeded.
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

CertPtr make_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key, long serial,
                         bool is_ca)
{
    CertPtr certificate(X509_new(), X509_free);
    // Version value 2 means X.509 v3, which is the version that carries extensions.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
    // The validity window runs from 3600 seconds before now to 7*24*3600 = 604800 seconds after
    // now.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 7L * 24 * 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1,
                               -1, 0);
    // With no issuer the certificate signs itself: the issuer name copies its own subject, and the
    // signing key below falls back to key.
    X509* signer = issuer ? issuer : certificate.get();
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer));
    if (is_ca) {
        add_extension(certificate.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(certificate.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        add_extension(certificate.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        add_extension(certificate.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(certificate.get(), signer, NID_key_usage, "critical,digitalSignature");
        add_extension(certificate.get(), signer, NID_ext_key_usage, "serverAuth");
        // The SAN covers both host forms a client may use, the name localhost and the address
        // 127.0.0.1.
        add_extension(certificate.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
        // keyid is read from the CA's subject key identifier added above, reached through the
        // issuer set in the context.
        add_extension(certificate.get(), signer, NID_authority_key_identifier, "keyid");
    }
    // Signing comes last because the signature covers every field and extension set above it.
    if (X509_sign(certificate.get(), issuer_key ? issuer_key : key, EVP_sha256()) == 0)
        return CertPtr(nullptr, X509_free);
    return certificate;
}

QByteArray certificate_pem(X509* certificate)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509(bio.get(), certificate);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, static_cast<qsizetype>(length));
}

QByteArray key_pem(EVP_PKEY* key)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, static_cast<qsizetype>(length));
}

} // namespace

TestCertificateAuthority::TestCertificateAuthority()
{
    const KeyPtr ca_key = make_key();
    const KeyPtr server_key = make_key();
    if (!ca_key || !server_key)
        return;
    // Serials 1 and 2 keep the two certificates distinct under the same issuer name.
    const CertPtr ca = make_certificate(ca_key.get(), "Vantorelle Test CA", nullptr, nullptr, 1, true);
    if (!ca)
        return;
    const CertPtr server = make_certificate(server_key.get(), "localhost", ca.get(), ca_key.get(), 2, false);
    if (!server)
        return;
    m_ca = QSslCertificate(certificate_pem(ca.get()), QSsl::Pem);
    m_server = QSslCertificate(certificate_pem(server.get()), QSsl::Pem);
    // QSsl::Ec matches the P-256 key, which key_pem wrote as unencrypted PEM.
    m_server_key = QSslKey(key_pem(server_key.get()), QSsl::Ec, QSsl::Pem);
}

} // namespace vantorelle::testing
