/*
 * Holds the device's root certificates for each protection domain and checks signed suites against
 * them with OpenSSL. The constructor loads every PEM certificate from each trusted domain's folder
 * into one list, ordered by domain and then by file name. verifyChains decodes every
 * "MIDlet-Certificate-<n>-<m>" chain of a JAD and tries each chain against each root on its own.
 * It returns the first chain and root that verify at the given time, or else a 909 verdict
 * carrying the last reason found. verifyJarSignature checks the JAR's RSA SHA-1 signature with the
 * key of a chain's first certificate.
 */
#include "TrustStore.h"

#include "support/Base64.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace moss::jams {

namespace {

struct X509Free {
    void operator()(X509 *x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

// Returns the subject in OpenSSL's one-line form; the result is empty when the name cannot be
// formatted.
std::string subjectOf(X509 *x) {
    char *line = X509_NAME_oneline(X509_get_subject_name(x), nullptr, 0);
    std::string s = line ? line : "";
    OPENSSL_free(line);
    return s;
}

// d2i_X509 advances `p` past the bytes it consumed, so the check below rejects DER followed by
// extra bytes.
X509Ptr fromDer(const std::vector<unsigned char> &der) {
    const unsigned char *p = der.data();
    X509Ptr x(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    if (x && p != der.data() + der.size()) x.reset(); // trailing bytes
    return x;
}

std::string issuerOf(X509 *x) {
    char *line = X509_NAME_oneline(X509_get_issuer_name(x), nullptr, 0);
    std::string s = line ? line : "";
    OPENSSL_free(line);
    return s;
}

// Fails both on invalid base64 and on text that decodes to nothing, so an empty attribute counts
// as unreadable.
bool decodeBase64(const std::string &text, std::vector<unsigned char> &out) {
    auto bytes = support::base64Decode(text);
    if (!bytes || bytes->empty()) return false;
    out.assign(bytes->begin(), bytes->end());
    return true;
}

// Re-encodes a parsed certificate as DER; the result is empty on failure.
std::vector<unsigned char> toDer(X509 *x) {
    int n = i2d_X509(x, nullptr);
    if (n <= 0) return {};
    std::vector<unsigned char> der(static_cast<size_t>(n));
    unsigned char *p = der.data();
    i2d_X509(x, &p);
    return der;
}

} // namespace

struct TrustStore::Impl {
    // Roots keep their load order, which sets the order verifyChains tries them in.
    std::vector<std::pair<std::string, X509Ptr>> roots; // (domain, root)
};

TrustStore::TrustStore(const std::filesystem::path &trustDir) : impl_(std::make_unique<Impl>()) {
    std::error_code ec;
    for (const char *domain : kTrustedDomains) {
        std::filesystem::path dir = trustDir / domain;
        // A missing domain folder is skipped, and `ec` keeps filesystem errors from throwing.
        if (!std::filesystem::is_directory(dir, ec)) continue;
        std::vector<std::filesystem::path> files;
        for (const auto &entry : std::filesystem::directory_iterator(dir, ec))
            if (entry.path().extension() == ".pem") files.push_back(entry.path());
        // Sorting by path makes the root order independent of the directory listing order.
        std::sort(files.begin(), files.end());
        for (const auto &file : files) {
            FILE *f = std::fopen(file.c_str(), "rb");
            if (!f) continue;
            while (X509 *x = PEM_read_X509(f, nullptr, nullptr, nullptr)) impl_->roots.emplace_back(domain, X509Ptr(x));
            std::fclose(f);
        }
    }
}

TrustStore::~TrustStore() = default;

size_t TrustStore::rootCount() const { return impl_->roots.size(); }

ChainVerdict TrustStore::verifyChains(const Attributes &jad, std::time_t when) const {
    ChainVerdict out;
    bool hasSignature = jad.has("MIDlet-Jar-RSA-SHA1");
    std::vector<std::vector<X509Ptr>> parsed;
    // Chain numbers run from 1 and stop at the first n with no "-1" certificate. Within a chain, m
    // stops at its first gap, so "-1-3" is never read without "-1-2".
    for (int n = 1;; ++n) {
        std::vector<X509Ptr> chain;
        CertChain described;
        bool broken = false;
        for (int m = 1;; ++m) {
            auto text = jad.get("MIDlet-Certificate-" + std::to_string(n) + "-" + std::to_string(m));
            if (!text) break;
            std::vector<unsigned char> der;
            X509Ptr x;
            if (decodeBase64(*text, der)) x = fromDer(der);
            // An unreadable certificate still goes into `described`, with its decoded bytes
            // (possibly none) and an empty subject.
            if (!x) {
                broken = true;
                described.push_back({der, ""});
                continue;
            }
            described.push_back({toDer(x.get()), subjectOf(x.get())});
            chain.push_back(std::move(x));
        }
        if (described.empty()) break;
        out.chains.push_back(std::move(described));
        // The empty chain is kept rather than dropped, so `parsed[i]` stays aligned with
        // `out.chains[i]` and with chain numbers.
        if (broken) chain.clear(); // a chain with a garbage certificate never verifies
        parsed.push_back(std::move(chain));
    }
    out.signedSuite = hasSignature || !out.chains.empty();
    // An unsigned suite returns the default passing verdict, with chainIndex 0 and no domain.
    if (!out.signedSuite) return out;
    if (!hasSignature) {
        out.verdict = Verdict::fail(909, "certificates without a MIDlet-Jar-RSA-SHA1 signature");
        return out;
    }
    if (out.chains.empty()) {
        out.verdict = Verdict::fail(909, "a signature without MIDlet-Certificate attributes");
        return out;
    }
    // Only the last chain's reason survives. For example, if chain 1 is unreadable and chain 2 has
    // an unknown root, the verdict reports chain 2.
    std::string lastReason = "no certificate chain leads to a root of the device";
    for (size_t i = 0; i < parsed.size(); ++i) {
        auto &chain = parsed[i];
        const std::string chainName = "chain " + std::to_string(i + 1);
        if (chain.empty()) {
            lastReason = chainName + " holds a certificate that cannot be read";
            continue;
        }
        // Unless a root of the device turns it down for a reason of its own (an expired
        // certificate, a bad signature inside the chain), the chain fails for want of its root.
        std::string reason;
        bool rootNamedLikeOurs = false;
        for (const auto &[domain, root] : impl_->roots) {
            // A fresh store per root means a chain can end only at that root, so a success names
            // exactly one domain.
            std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
            // The deleter frees only the stack, not the certificates in it; `parsed` keeps
            // ownership of those.
            std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509) *)> untrusted(
                sk_X509_new_null(), [](STACK_OF(X509) * s) { sk_X509_free(s); });
            std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(),
                                                                                X509_STORE_CTX_free);
            if (!store || !untrusted || !ctx) continue;
            X509_STORE_add_cert(store.get(), root.get());
            for (size_t k = 1; k < chain.size(); ++k) sk_X509_push(untrusted.get(), chain[k].get());
            // chain[0], the signer, is verified as the leaf, and the rest of the chain serves as
            // untrusted intermediates.
            if (X509_STORE_CTX_init(ctx.get(), store.get(), chain[0].get(), untrusted.get()) != 1) continue;
            X509_VERIFY_PARAM *param = X509_STORE_CTX_get0_param(ctx.get());
            // Validity is judged at `when`, not at the host clock.
            X509_VERIFY_PARAM_set_time(param, when);
            if (X509_verify_cert(ctx.get()) == 1) {
                // The first chain by n that verifies with any root wins, and its domain is that
                // root's folder name.
                out.chainIndex = static_cast<int>(i + 1);
                out.domain = domain;
                return out;
            }
            // Errors that only mean this root did not issue the chain are ignored, because another
            // root may still match. Any other error becomes the chain's reason; when several roots
            // give one, the last root's reason is kept.
            int err = X509_STORE_CTX_get_error(ctx.get());
            X509 *failing = X509_STORE_CTX_get_current_cert(ctx.get());
            if (err == X509_V_ERR_CERT_SIGNATURE_FAILURE && failing &&
                X509_NAME_cmp(X509_get_issuer_name(failing), X509_get_subject_name(root.get())) == 0) {
                // Issued by a root that bears the name of one of ours but not its key: another root.
                rootNamedLikeOurs = true;
            } else if (err != X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY &&
                       err != X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT && err != X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT &&
                       err != X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN) {
                reason = chainName + ": " + X509_verify_cert_error_string(err);
            }
        }
        if (reason.empty()) {
            // The message names the issuer of the chain's last certificate, which is the root the
            // chain would need.
            reason = chainName + ": its root \"" + issuerOf(chain.back().get()) + "\" is unknown to the device";
            if (rootNamedLikeOurs) reason += " (a root of the device has that name, but another key)";
        }
        lastReason = reason;
    }
    out.verdict = Verdict::fail(909, lastReason);
    return out;
}

// The signer is the first certificate of `chain`; an entry holding undecodable bytes fails below
// as unreadable.
Verdict verifyJarSignature(const Attributes &jad, const std::vector<unsigned char> &jar, const CertChain &chain) {
    auto text = jad.get("MIDlet-Jar-RSA-SHA1");
    std::vector<unsigned char> signature;
    if (!text || !decodeBase64(*text, signature)) return Verdict::fail(909, "MIDlet-Jar-RSA-SHA1 is not base64");
    if (chain.empty()) return Verdict::fail(909, "no signer certificate");
    X509Ptr signer = fromDer(chain.front().der);
    if (!signer) return Verdict::fail(909, "the signer certificate cannot be read");
    EVP_PKEY *key = X509_get0_pubkey(signer.get());
    // Only RSA keys pass, because the attribute carries an RSA SHA-1 signature.
    if (!key || EVP_PKEY_base_id(key) != EVP_PKEY_RSA) return Verdict::fail(909, "the signer's key is not an RSA key");
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!md || EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha1(), nullptr, key) != 1)
        return Verdict::fail(909, "cannot check RSA-SHA1 signatures");
    // The signature covers the whole JAR byte for byte; any result other than 1, including an
    // error, counts as a mismatch.
    int ok = EVP_DigestVerify(md.get(), signature.data(), signature.size(), jar.data(), jar.size());
    if (ok != 1) return Verdict::fail(909, "the JAR's signature does not match");
    return Verdict::pass();
}

} // namespace moss::jams
