/*
 * Creates RSA keys with X.509 certificates and signs MIDlet suites with them, using PEM strings
 * throughout. makeCredential builds a key and certificate, either self-signed or signed by another
 * Credential whose PEM text it parses back. signSuite puts the signer's certificate and any issuer
 * certificates into the JAD as base64 DER under "MIDlet-Certificate-1-<m>" and adds an RSA SHA-1
 * signature of the JAR bytes. signDescriptor wraps signSuite for JAD text by parsing it first and
 * serializing it again. The helpers convert between PEM strings, memory BIOs and OpenSSL objects,
 * each held by a unique_ptr with its OpenSSL free function.
 */
#include "SuiteSigning.h"

#include "support/Base64.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace moss::jams {

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;
using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

// Copies whatever has been written into a memory BIO; an empty BIO gives an empty string.
std::string bioText(BIO *b) {
    char *data = nullptr;
    long n = BIO_get_mem_data(b, &data);
    return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
}

// Parses an unencrypted PEM private key held in the string; the result is null when the text holds
// none.
KeyPtr readKey(const std::string &pem) {
    BioPtr b(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    return KeyPtr(b ? PEM_read_bio_PrivateKey(b.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
}

// Works like readKey, but for a PEM certificate.
CertPtr readCert(const std::string &pem) {
    BioPtr b(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    return CertPtr(b ? PEM_read_bio_X509(b.get(), nullptr, nullptr, nullptr) : nullptr, X509_free);
}

// Adds one v3 extension given in OpenSSL config syntax; `issuer` serves extensions that refer to
// the issuing certificate. X509_add_ext stores a copy, so the local extension is freed whether or
// not adding it succeeded.
bool addExtension(X509 *cert, X509 *issuer, int nid, const char *value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

} // namespace

// Every failing step returns a default `{}` Credential instead of partial output.
Credential makeCredential(const std::string &commonName, std::time_t notBefore, std::time_t notAfter,
                          const Credential *issuer, bool certificateAuthority) {
    KeyPtr key(EVP_RSA_gen(2048), EVP_PKEY_free);
    if (!key) return {};
    CertPtr cert(X509_new(), X509_free);
    if (!cert) return {};
    // The value 2 means X.509 v3, which is the version that allows extensions.
    X509_set_version(cert.get(), 2);
    // The serial is a counter plus (time mod 100000) × 1000; the counter starts at 1 and is shared
    // by all calls in the process. For example, the third call at a time ending in 00042 gives 3 +
    // 42000 = 42003.
    static long serial = 1;
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()),
                     serial++ + static_cast<long>(std::time(nullptr) % 100000) * 1000);
    // With offsets 0, the validity bounds are exactly the given absolute times.
    X509_time_adj_ex(X509_getm_notBefore(cert.get()), 0, 0, &notBefore);
    X509_time_adj_ex(X509_getm_notAfter(cert.get()), 0, 0, &notAfter);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("MOSS test"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName.c_str()),
                               -1, -1, 0);
    // These stay null for a self-signed certificate; with an issuer, they own the parsed key and
    // certificate until signing is done.
    KeyPtr signingKey(nullptr, EVP_PKEY_free);
    CertPtr issuerCert(nullptr, X509_free);
    if (issuer) {
        signingKey = readKey(issuer->keyPem);
        issuerCert = readCert(issuer->certPem);
        if (!signingKey || !issuerCert) return {};
        X509_set_issuer_name(cert.get(), X509_get_subject_name(issuerCert.get()));
    } else {
        // For a self-signed certificate, the issuer name is the subject built just above.
        X509_set_issuer_name(cert.get(), name);
    }
    // Extensions are built against the issuer when there is one, otherwise against the certificate
    // itself; the "hash" key identifier needs the public key set above.
    X509 *issuerForExt = issuer ? issuerCert.get() : cert.get();
    addExtension(cert.get(), issuerForExt, NID_basic_constraints,
                 certificateAuthority ? "critical,CA:TRUE" : "CA:FALSE");
    addExtension(cert.get(), issuerForExt, NID_key_usage,
                 certificateAuthority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
    addExtension(cert.get(), issuerForExt, NID_subject_key_identifier, "hash");
    // The certificate is signed with SHA-256, by the issuer's key or, for a root, by its own new
    // key.
    if (X509_sign(cert.get(), issuer ? signingKey.get() : key.get(), EVP_sha256()) <= 0) return {};

    Credential out;
    BioPtr keyBio(BIO_new(BIO_s_mem()), BIO_free), certBio(BIO_new(BIO_s_mem()), BIO_free);
    if (!keyBio || !certBio) return {};
    // The private key is written unencrypted, with no cipher and no passphrase.
    if (PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) return {};
    if (PEM_write_bio_X509(certBio.get(), cert.get()) != 1) return {};
    out.keyPem = bioText(keyBio.get());
    out.certPem = bioText(certBio.get());
    return out;
}

// Certificates go in order, signer first and then `issuerCertPems`, numbered from 1 under chain 1.
// If a later certificate fails to parse, the call returns false after earlier certificate
// attributes were already set in `jad`.
bool signSuite(Attributes &jad, const std::vector<unsigned char> &jar, const Credential &signer,
               const std::vector<std::string> &issuerCertPems) {
    KeyPtr key = readKey(signer.keyPem);
    if (!key) return false;
    std::vector<std::string> chain{signer.certPem};
    chain.insert(chain.end(), issuerCertPems.begin(), issuerCertPems.end());
    for (size_t m = 0; m < chain.size(); ++m) {
        CertPtr cert = readCert(chain[m]);
        if (!cert) return false;
        // The first i2d_X509 call only measures the DER length; the second writes into the buffer
        // and advances `p`.
        int n = i2d_X509(cert.get(), nullptr);
        if (n <= 0) return false;
        std::vector<unsigned char> der(static_cast<size_t>(n));
        unsigned char *p = der.data();
        i2d_X509(cert.get(), &p);
        jad.set("MIDlet-Certificate-1-" + std::to_string(m + 1),
                support::base64Encode(std::string_view(reinterpret_cast<const char *>(der.data()), der.size())));
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // A first EVP_DigestSign call with a null buffer reports the maximum signature size. The
    // second call fills the buffer and leaves in `size` the byte count actually written, which is
    // what gets encoded.
    size_t size = 0;
    if (!md || EVP_DigestSignInit(md.get(), nullptr, EVP_sha1(), nullptr, key.get()) != 1) return false;
    if (EVP_DigestSign(md.get(), nullptr, &size, jar.data(), jar.size()) != 1) return false;
    std::vector<unsigned char> signature(size);
    if (EVP_DigestSign(md.get(), signature.data(), &size, jar.data(), jar.size()) != 1) return false;
    jad.set("MIDlet-Jar-RSA-SHA1",
            support::base64Encode(std::string_view(reinterpret_cast<const char *>(signature.data()), size)));
    return true;
}

// On failure, returns nullopt with `error` set; on success, returns the JAD re-serialized with the
// signing attributes added.
std::optional<std::string> signDescriptor(std::string_view jadText, const std::vector<unsigned char> &jar,
                                          const Credential &signer, const std::vector<std::string> &issuerCertPems,
                                          std::string &error) {
    ParsedDescriptor jad = parseDescriptor(jadText, DescriptorKind::Jad);
    if (!jad.ok()) {
        error = "the JAD cannot be read: " + jad.error;
        return std::nullopt;
    }
    if (!signSuite(jad.attributes, jar, signer, issuerCertPems)) {
        error = "the signer's key or certificates cannot be used";
        return std::nullopt;
    }
    return jad.attributes.serialize();
}

} // namespace moss::jams
