/*
 * Creates a P-256 key with a self-signed server certificate in memory through OpenSSL, and writes
 * such a pair to two PEM files. The certificate is filled in before its extensions are added,
 * because one of them is computed from the public key, and it is signed last, since the signature
 * covers all the rest. OpenSSL objects sit in unique_ptrs, so they are freed when a failing step
 * throws.
 */
#include "tools/refapi/SelfSigned.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <fstream>
#include <memory>
#include <stdexcept>

namespace refapi {
namespace {

// The free function is part of the type, so each pointer alias needs no deleter object passed in.
template <auto Free> struct Deleter {
    template <typename T> void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free_all>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BN_free>>;

[[noreturn]] void fail(const char* what) {
    // Takes the oldest entry from OpenSSL's error queue of this thread, usually the one nearest
    // the cause.
    unsigned long e = ERR_get_error();
    char buf[256] = {};
    ERR_error_string_n(e, buf, sizeof buf);
    throw std::runtime_error(std::string("certificate: ") + what + ": " + buf);
}

// Only for OpenSSL calls that return exactly 1 on success; X509_sign returns a size and is tested
// separately.
void check(int ok, const char* what) {
    if (ok != 1)
        fail(what);
}

bool isIpAddress(const std::string& host) {
    unsigned char buf[16];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

void addExtension(X509* cert, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is named as both issuer and subject, as it signs itself. The "hash" value
    // for the key identifier reads the public key from here, so that key must be set earlier.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
    if (!ext)
        fail("extension");
    // X509_add_ext stores a copy, so ext still frees its own object; -1 appends at the end.
    check(X509_add_ext(cert, ext.get(), -1), "add extension");
}

std::string toPem(auto writer) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio)
        fail("memory");
    writer(bio.get());
    char* data = nullptr;
    long size = BIO_get_mem_data(bio.get(), &data);
    // The bytes belong to the BIO and go away with it, so they are copied out here.
    return std::string(data, static_cast<size_t>(size));
}

} // namespace

CertificatePem makeSelfSigned(const std::vector<std::string>& hosts, int days) {
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key)
        fail("key generation");

    CertPtr cert(X509_new());
    if (!cert)
        fail("memory");
    // Versions count from zero, so 2 means X.509 v3, which extensions require.
    check(X509_set_version(cert.get(), 2), "version");

    BnPtr serial(BN_new());
    if (!serial)
        fail("memory");
    check(BN_rand(serial.get(), 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY), "serial");
    if (!BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())))
        fail("serial");

    // Starting an hour back lets clients accept the certificate when their clock runs slightly
    // behind.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    // Counted from now and not from the start above: 30 days are 2,592,000 seconds.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(days) * 24 * 3600);

    X509_NAME* name = X509_get_subject_name(cert.get());
    const std::string cn = hosts.empty() ? std::string("localhost") : hosts.front();
    check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>("Vorna reference API"), -1, -1,
                                     0),
          "subject");
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0),
          "subject");
    check(X509_set_issuer_name(cert.get(), name), "issuer");
    check(X509_set_pubkey(cert.get(), key.get()), "public key");

    std::string san;
    for (const auto& host : hosts) {
        if (!san.empty())
            san += ",";
        san += (isIpAddress(host) ? "IP:" : "DNS:") + host;
    }
    addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    addExtension(cert.get(), NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), NID_subject_key_identifier, "hash");
    if (!san.empty())
        addExtension(cert.get(), NID_subject_alt_name, san);

    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        fail("signature");

    CertificatePem pem;
    pem.certificate = toPem([&](BIO* b) { check(PEM_write_bio_X509(b, cert.get()), "write certificate"); });
    pem.privateKey = toPem([&](BIO* b) {
        check(PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr), "write key");
    });
    return pem;
}

void writePem(const CertificatePem& pem, const std::filesystem::path& certFile,
              const std::filesystem::path& keyFile) {
    namespace fs = std::filesystem;
    {
        // Creates the key file empty, limits it to its owner and only then writes the key, so the
        // key's text is not in the file while wider permissions apply.
        std::ofstream out(keyFile, std::ios::binary | std::ios::trunc);
        if (!out)
            throw std::runtime_error("certificate: cannot write " + keyFile.string());
        out.close();
        fs::permissions(keyFile, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
        out.open(keyFile, std::ios::binary | std::ios::trunc);
        out << pem.privateKey;
        if (!out.flush())
            throw std::runtime_error("certificate: cannot write " + keyFile.string());
    }
    // Written after the key, so a failure here leaves a new key file beside an old or missing
    // certificate.
    std::ofstream out(certFile, std::ios::binary | std::ios::trunc);
    out << pem.certificate;
    if (!out.flush())
        throw std::runtime_error("certificate: cannot write " + certFile.string());
}

} // namespace refapi
