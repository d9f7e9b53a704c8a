// Text and memory routines of newer-kind modules: bounded copies, comparisons, searches, decimal
// conversion and record copies by layout descriptor. Written here because a newer-kind image links
// no platform helper.
#include <mod/ModString.h>

#include <limits.h>

namespace {

// Folds only ASCII A to Z; every other value, bytes above 127 included, passes through unchanged.
int lowerAscii(int c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

// The six characters that C's isspace accepts in the default locale.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

extern "C" {

// s must be non-null and terminated; the count excludes the terminator.
size_t mod_strlen(const char *s)
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

// Reads at most max bytes, so s needs no terminator within that bound.
size_t mod_strnlen(const char *s, size_t max)
{
    size_t n = 0;
    while (n < max && s[n])
        ++n;
    return n;
}

// Answers the full source length, so a result of size or more means the copy was truncated; with
// size 0 nothing is written.
size_t mod_strlcpy(char *dst, const char *src, size_t size)
{
    size_t length = mod_strlen(src);
    if (size > 0) {
        // Keeps room for the terminator: "cde" into size 4 copies 3 bytes, while into size 1 it
        // copies none and writes only the terminator.
        size_t n = length < size - 1 ? length : size - 1;
        mod_memmove(dst, src, n);
        dst[n] = '\0';
    }
    return length;
}

size_t mod_strlcat(char *dst, const char *src, size_t size)
{
    // A destination without a terminator inside `size` is left alone, as the standard routine does.
    size_t used = mod_strnlen(dst, size);
    if (used == size) return size + mod_strlen(src);
    // Appends into the space left after the existing text: "ab" plus "cde" with size 4 copies one
    // byte into the remaining 2, giving "abc", and answers 2+3=5.
    return used + mod_strlcpy(dst + used, src, size - used);
}

int mod_strcmp(const char *a, const char *b)
{
    // Stops at a's terminator or at the first mismatch; a shorter b mismatches at its own
    // terminator.
    while (*a && *a == *b)
        ++a, ++b;
    // Bytes compare as unsigned, so 0xff sorts after 'a'.
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

int mod_strncmp(const char *a, const char *b, size_t n)
{
    for (; n > 0; --n, ++a, ++b) {
        // A shared terminator ends the comparison early with 0, and an n of 0 compares nothing and
        // answers 0.
        if (*a != *b || !*a) return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
    }
    return 0;
}

int mod_stricmp(const char *a, const char *b)
{
    // The largest size_t acts as no bound, so the loop ends only at a mismatch or a shared
    // terminator.
    return mod_strnicmp(a, b, static_cast<size_t>(-1));
}

int mod_strnicmp(const char *a, const char *b, size_t n)
{
    for (; n > 0; --n, ++a, ++b) {
        int ca = lowerAscii(static_cast<unsigned char>(*a));
        int cb = lowerAscii(static_cast<unsigned char>(*b));
        // Answers the difference of the folded values, so the sign follows lowercase order.
        if (ca != cb || !ca) return ca - cb;
    }
    return 0;
}

char *mod_strchr(const char *s, int c)
{
    char wanted = static_cast<char>(c);
    for (;; ++s) {
        // Testing for the match before the terminator lets a c of 0 find the terminator itself.
        if (*s == wanted) return const_cast<char *>(s);
        if (!*s) return nullptr;
    }
}

char *mod_strstr(const char *haystack, const char *needle)
{
    size_t n = mod_strlen(needle);
    // An empty needle matches at the start of haystack.
    if (n == 0) return const_cast<char *>(haystack);
    for (; *haystack; ++haystack) {
        // The first-byte test skips most positions before the bounded comparison, which stops at
        // haystack's terminator.
        if (*haystack == *needle && mod_strncmp(haystack, needle, n) == 0) return const_cast<char *>(haystack);
    }
    return nullptr;
}

int mod_startswith(const char *s, const char *prefix)
{
    // An empty prefix always matches.
    return mod_strncmp(s, prefix, mod_strlen(prefix)) == 0;
}

int mod_endswith(const char *s, const char *suffix)
{
    size_t ls = mod_strlen(s), lx = mod_strlen(suffix);
    // The length check keeps s + ls - lx from pointing before s.
    return lx <= ls && mod_strcmp(s + ls - lx, suffix) == 0;
}

void *mod_memcpy(void *dst, const void *src, size_t n)
{
    // Delegates to memmove, so overlapping ranges are handled as well.
    return mod_memmove(dst, src, n);
}

void *mod_memmove(void *dst, const void *src, size_t n)
{
    unsigned char *d = static_cast<unsigned char *>(dst);
    const unsigned char *s = static_cast<const unsigned char *>(src);
    if (d == s || n == 0) return dst;
    // Copying forward when the destination is lower and backward otherwise reads each overlapping
    // source byte before it is overwritten.
    if (d < s) {
        for (size_t i = 0; i < n; ++i)
            d[i] = s[i];
    } else {
        for (size_t i = n; i > 0; --i)
            d[i - 1] = s[i - 1];
    }
    return dst;
}

void *mod_memset(void *dst, int c, size_t n)
{
    unsigned char *d = static_cast<unsigned char *>(dst);
    for (size_t i = 0; i < n; ++i)
        d[i] = static_cast<unsigned char>(c);
    return dst;
}

int32_t mod_strtoi32(const char *text, const char **end, int *overflow)
{
    // Cleared first, so every path, null and digit-less text included, reports no overflow.
    if (overflow) *overflow = 0;
    if (!text) {
        if (end) *end = text;
        return 0;
    }
    const char *p = text;
    while (isSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Whitespace and a sign do not count as converted when no digit follows, so "-" leaves end at
    // text.
    if (*p < '0' || *p > '9') {
        if (end) *end = text; // no digits: nothing converted
        return 0;
    }
    // Accumulate as a negative number: its range holds INT32_MIN, the positive one does not.
    int32_t value = 0;
    bool clamped = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        int digit = *p - '0';
        // value*10-digit passes INT32_MIN exactly when value < (INT32_MIN+digit)/10: value
        // -214748364 with digit 8 gives -214748364, not less, so value becomes INT32_MIN; digit 9
        // gives -214748363, so it clamps.
        if (!clamped && value < (INT32_MIN + digit) / 10) clamped = true;
        // After clamping, the remaining digits are still consumed, so end lands past all of them.
        if (!clamped) value = value * 10 - digit;
    }
    if (end) *end = p;
    // Positive text that reaches INT32_MIN is 2147483648, which has no positive counterpart.
    if (!clamped && !negative && value == INT32_MIN) clamped = true;
    if (clamped) {
        if (overflow) *overflow = 1;
        return negative ? INT32_MIN : INT32_MAX;
    }
    return negative ? value : -value;
}

int32_t mod_atoi(const char *text)
{
    // Overflow clamps without any report to INT32_MIN or INT32_MAX.
    return mod_strtoi32(text, nullptr, nullptr);
}

int32_t mod_layout_copy(void *dst, const void *src, const char *layout, int32_t order)
{
    if (!dst || !src || !layout) return -1;
    // Validate first, so an unknown letter copies nothing at all.
    for (const char *l = layout; *l; ++l) {
        // Only L, S and B are accepted; any other letter fails before a byte is written.
        if (*l != 'L' && *l != 'S' && *l != 'B') return -1;
    }
    unsigned char *d = static_cast<unsigned char *>(dst);
    const unsigned char *s = static_cast<const unsigned char *>(src);
    int32_t offset = 0;
    for (const char *l = layout; *l; ++l) {
        // L is 4 bytes, S is 2 and B is 1; fields follow one another with no padding.
        int32_t width = *l == 'L' ? 4 : *l == 'S' ? 2 : 1;
        for (int32_t i = 0; i < width; ++i) {
            // The swap order reverses the bytes inside each field, and any other order value
            // copies them straight.
            int32_t from = order == MOD_LAYOUT_SWAP_ORDER ? width - 1 - i : i;
            d[offset + i] = s[offset + from];
        }
        offset += width;
    }
    // Total bytes copied: "LSB" gives 7, and an empty layout gives 0.
    return offset;
}

} // extern "C"
