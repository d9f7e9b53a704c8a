// The access token (see AccessToken.h).
#include "serve/AccessToken.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>

namespace moss::serve {

// Each of the 32 bytes becomes two lowercase hex digits, high nibble first (byte 0xa5 gives "a5"),
// so the token is 64 characters long.
std::optional<AccessToken> AccessToken::generate(std::string &error) {
    std::array<unsigned char, 32> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        error = "no random bytes for the access token";
        return std::nullopt;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return AccessToken(std::move(text));
}

bool AccessToken::matches(std::string_view candidate) const {
    // CRYPTO_memcmp compares a fixed length, so the lengths are checked first. An empty token
    // matches no candidate at all.
    if (candidate.size() != text_.size() || text_.empty()) return false;
    return CRYPTO_memcmp(candidate.data(), text_.data(), text_.size()) == 0;
}

std::string AccessToken::fromCookieHeader(std::string_view header) {
    // "a=1; mossim_token=...; b=2"
    size_t at = 0;
    // Walks the ';'-separated pairs, dropping the leading spaces of each, and answers the value of
    // the first pair named kCookieName. For "a=1; mossim_token=ab; b=2" that is "ab". Pairs
    // without '=' are skipped, and trailing spaces are kept in the value.
    while (at < header.size()) {
        size_t end = header.find(';', at);
        if (end == std::string_view::npos) end = header.size();
        std::string_view pair = header.substr(at, end - at);
        while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
        const size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == kCookieName) return std::string(pair.substr(eq + 1));
        at = end + 1;
    }
    return {};
}

std::string AccessToken::setCookieValue() const {
    return std::string(kCookieName) + "=" + text_ + "; Path=/; HttpOnly; SameSite=Strict";
}

} // namespace moss::serve
