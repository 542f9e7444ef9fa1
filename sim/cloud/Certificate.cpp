/*
 * Makes a self-signed P-256 certificate and gives it out as PEM text. The constructor creates the
 * key, fills in the certificate and signs it last, because the signature covers everything set
 * before it. Failures of OpenSSL go through one check that throws, and the smart pointers then
 * release what was already made.
 */
#include "cloud/Certificate.h"

#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace Zarvo::Sim {

namespace {

constexpr long kSecondsPerDay = 24L * 60 * 60;
constexpr long kDaysValid = 365;

void require(bool succeeded)
{
    if (!succeeded)
        throw std::runtime_error("cannot make a certificate");
}

// The certificate is its own issuer in the context. The value "hash" is computed from its public
// key, so that key must be set first. X509_add_ext stores a copy, which is why the extension is
// still freed here.
void addExtension(X509* certificate, int nid, const char* value)
{
    X509V3_CTX context{};
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    const std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)> extension(
        X509V3_EXT_conf_nid(nullptr, &context, nid, value), X509_EXTENSION_free);
    require(extension && X509_add_ext(certificate, extension.get(), -1));
}

} // namespace

Certificate::Certificate()
    : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free), m_certificate(X509_new(), X509_free)
{
    X509* certificate = m_certificate.get();
    uint64_t serial = 0;
    require(m_key && certificate && RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial) == 1);
    require(X509_set_version(certificate, X509_VERSION_3));
    require(ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate), serial));
    // Valid from a day ago, so a client whose clock runs somewhat behind accepts it too.
    require(X509_gmtime_adj(X509_getm_notBefore(certificate), -kSecondsPerDay));
    require(X509_gmtime_adj(X509_getm_notAfter(certificate), kDaysValid * kSecondsPerDay));
    require(X509_set_pubkey(certificate, m_key.get()));

    X509_NAME* name = X509_get_subject_name(certificate);
    const auto* commonName = reinterpret_cast<const unsigned char*>("zv-cloud");
    require(X509_NAME_add_entry_by_NID(name, NID_commonName, MBSTRING_ASC, commonName, -1, -1, 0));
    require(X509_set_issuer_name(certificate, name));

    addExtension(certificate, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    // Clients compare the host they connect to with these names, and an address needs an IP entry.
    addExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    addExtension(certificate, NID_subject_key_identifier, "hash");
    // X509_sign returns the signature's size, or 0 on failure.
    require(X509_sign(certificate, m_key.get(), EVP_sha256()) > 0);
}

std::string Certificate::pem() const
{
    const std::unique_ptr<BIO, decltype(&BIO_free)> memory(BIO_new(BIO_s_mem()), BIO_free);
    require(memory && PEM_write_bio_X509(memory.get(), m_certificate.get()));
    char* text = nullptr;
    // The text belongs to the BIO and has no terminator, so it is copied by length before the BIO
    // is freed.
    const long length = BIO_get_mem_data(memory.get(), &text);
    return {text, static_cast<size_t>(length)};
}

} // namespace Zarvo::Sim
