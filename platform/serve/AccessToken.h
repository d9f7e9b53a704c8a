// The access token of mossim serve: 32 random bytes (OpenSSL's generator) as hex, printed in the
// address to open. Every request must carry it, as the query parameter "token" (the first one, from
// the printed address) or as the cookie the server sets in answer to that ("mossim_token",
// HttpOnly, SameSite=Strict, so that no other site's page can send it along).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace moss::serve {

class AccessToken {
public:
    static constexpr std::string_view kCookieName = "mossim_token";

    // A fresh token; nullopt with `error` set when the system has no randomness to give.
    static std::optional<AccessToken> generate(std::string &error);
    // A given token (tests).
    explicit AccessToken(std::string text) : text_(std::move(text)) {}

    const std::string &text() const { return text_; }
    // Compares in constant time, so that the answer's timing tells nothing of the token.
    bool matches(std::string_view candidate) const;
    // The token a Cookie header carries; empty when none.
    static std::string fromCookieHeader(std::string_view header);
    // The Set-Cookie value that hands the token to the browser.
    std::string setCookieValue() const;

private:
    std::string text_;
};

} // namespace moss::serve
