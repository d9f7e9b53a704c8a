/*
 * Converts bytes to and from Base64 with the standard alphabet. Encoding packs each group of three
 * bytes into a 24-bit number and writes four 6-bit symbols, with '=' for the symbols a short last
 * group lacks. Decoding runs the other way: it shifts 6 bits at a time into an accumulator, takes
 * a byte out whenever eight are held, and at the end checks the symbol and padding counts.
 */
#include "support/Base64.h"

#include <cstdint>

namespace moss::support {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverse of kAlphabet; -1 for anything outside it, '=' included, which the decoder handles before
// calling this.
int valueOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace

std::string base64Encode(std::string_view bytes) {
    std::string out;
    // Four symbols for every started group of three bytes: 4 input bytes reserve (4 + 2) / 3 * 4 =
    // 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // For "f" (0x66), n is 0x660000, so the first two symbols are 25 ('Z') and 32 ('g'),
        // followed by two '='.
        uint32_t n = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    uint32_t bits = 0;
    int held = 0;
    size_t symbols = 0, padding = 0;
    for (char c : text) {
        if (isBlank(c)) continue;
        if (c == '=') {
            ++padding;
            ++symbols;
            continue;
        }
        if (padding > 0) return std::nullopt; // data after padding
        int v = valueOf(c);
        if (v < 0) return std::nullopt;
        ++symbols;
        // Bits above the low 32 fall off, which does no harm: at most the low 12 bits are ever
        // read.
        bits = (bits << 6) | static_cast<uint32_t>(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out.push_back(static_cast<char>((bits >> held) & 0xFF));
        }
    }
    // A count of 1 mod 4 leaves a lone symbol holding 6 bits, which is less than a byte, so "Z" is
    // refused.
    if (padding > 2 || symbols % 4 == 1) return std::nullopt;
    // Padding, when written, must complete a group of four: "Zg=" is refused and "Zg==" is
    // accepted.
    if (padding > 0 && symbols % 4 != 0) return std::nullopt;
    return out;
}

} // namespace moss::support
