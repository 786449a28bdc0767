#include "kolvex_local.h"

#include <QFile>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace taldor::testing {

namespace {

// One overload for each OpenSSL type, so every early return frees what was made so far with the
// matching function.
struct Deleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(X509* cert) const { X509_free(cert); }
    void operator()(X509_EXTENSION* ext) const { X509_EXTENSION_free(ext); }
    void operator()(BIO* bio) const { BIO_free(bio); }
};

// The BIO keeps ownership of the bytes behind `data`; the QByteArray copies them, so the result
// may outlive the BIO.
QByteArray bio_text(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, static_cast<qsizetype>(size));
}

bool write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

bool write_self_signed_certificate(const QString& cert_path, const QString& key_path) {
    std::unique_ptr<EVP_PKEY, Deleter> key(EVP_EC_gen("P-256"));
    std::unique_ptr<X509, Deleter> cert(X509_new());
    if (!key || !cert) {
        return false;
    }
    // X.509 counts versions from zero: 2 means version 3, the one that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Valid from an hour ago, so a peer whose clock runs slightly behind still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400L);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    // Issuer equal to subject marks it self-signed. The name is copied, so the CN must be in place
    // first.
    X509_set_issuer_name(cert.get(), name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, Deleter> alt_names(
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"));
    // The certificate takes a copy of the extension, so `alt_names` still frees its own. Signing
    // comes last because the signature covers everything set above.
    if (!alt_names || !X509_add_ext(cert.get(), alt_names.get(), -1) ||
        !X509_sign(cert.get(), key.get(), EVP_sha256())) {
        return false;
    }
    std::unique_ptr<BIO, Deleter> cert_bio(BIO_new(BIO_s_mem()));
    std::unique_ptr<BIO, Deleter> key_bio(BIO_new(BIO_s_mem()));
    // No cipher and no password: the key is written unencrypted.
    if (!PEM_write_bio_X509(cert_bio.get(), cert.get()) ||
        !PEM_write_bio_PrivateKey(key_bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr)) {
        return false;
    }
    return write_file(cert_path, bio_text(cert_bio.get())) && write_file(key_path, bio_text(key_bio.get()));
}

} // namespace taldor::testing
