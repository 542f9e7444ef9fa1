#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace Zarvo::Sim {

/// A fresh key, and a certificate for 127.0.0.1 and localhost that is its own authority. The key stays in memory.
/// It does not change once made, so any thread may read it.
class Certificate {
public:
    /// Throws std::runtime_error when OpenSSL fails.
    Certificate();

    X509* certificate() const { return m_certificate.get(); }
    EVP_PKEY* key() const { return m_key.get(); }

    /// The certificate, for a client to trust.
    std::string pem() const;

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
    std::unique_ptr<X509, decltype(&X509_free)> m_certificate;
};

} // namespace Zarvo::Sim
