// printf-style formatting for newer-kind modules: flags, width, precision and the conversions the
// modules use, always bounded by the buffer and always terminated when the buffer has room.
#include <mod/ModString.h>

namespace {

// Writes into the caller's buffer while counting the full length of the text.
struct Sink {
    char *buf;
    size_t size;
    size_t length = 0;

    // Writes only while one byte remains for the terminator, but always counts. With size 4 and
    // "hello", it stores "hel" and length ends at 5.
    void put(char c)
    {
        if (size > 0 && length < size - 1) buf[length] = c;
        ++length;
    }
    void repeat(char c, int n)
    {
        for (int i = 0; i < n; ++i)
            put(c);
    }
    // Terminates at length, or at the last byte when the text was cut; a size of 0 writes nothing.
    void finish()
    {
        if (size == 0) return;
        buf[length < size ? length : size - 1] = '\0';
    }
};

struct Conversion {
    bool left = false, plus = false, space = false, zero = false, alt = false;
    int width = 0;
    int precision = -1; // -1: none given
};

// Digits of `value` in `base`, most significant first, into `digits` (no terminator); answers count.
int toDigits(unsigned long long value, unsigned base, bool upper, char *digits)
{
    const char *set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // 24 bytes cover any 64-bit value in base 10 (20 digits) or base 16 (16 digits).
    char reversed[24];
    int n = 0;
    // The do-while gives the value 0 a single "0" digit.
    do {
        reversed[n++] = set[value % base];
        value /= base;
    } while (value);
    for (int i = 0; i < n; ++i)
        digits[i] = reversed[n - 1 - i];
    return n;
}

// Lays out, in order: leading spaces, sign, "0x" prefix, zero padding, precision zeros, digits,
// trailing spaces. For "%#08x" with 255: count 2, prefix 2, body 4, pad 4, so the output is
// "0x0000ff".
void emitNumber(Sink &out, const Conversion &conv, unsigned long long magnitude, bool negative, unsigned base,
                bool upper, bool isSigned)
{
    char digits[24];
    int count = toDigits(magnitude, base, upper, digits);
    // A precision of 0 prints nothing for the value 0, as the standard formatter does.
    if (conv.precision == 0 && magnitude == 0) count = 0;
    char sign = 0;
    // Only signed conversions get a sign: '-' first, then '+', then a space.
    if (isSigned) sign = negative ? '-' : conv.plus ? '+' : conv.space ? ' ' : 0;
    const char *prefix = (conv.alt && base == 16 && magnitude != 0) ? (upper ? "0X" : "0x") : "";
    int prefixLength = prefix[0] ? 2 : 0;
    int zeros = conv.precision > count ? conv.precision - count : 0;
    int body = (sign ? 1 : 0) + prefixLength + zeros + count;
    int pad = conv.width > body ? conv.width - body : 0;
    // The '0' flag is dropped under '-' or when a precision is given. For "%05.2d" with 7: zeros
    // 1, body 2, pad 3, so the output is "   07".
    bool padWithZeros = conv.zero && !conv.left && conv.precision < 0;
    if (!conv.left && !padWithZeros) out.repeat(' ', pad);
    if (sign) out.put(sign);
    for (int i = 0; i < prefixLength; ++i)
        out.put(prefix[i]);
    if (padWithZeros) out.repeat('0', pad);
    out.repeat('0', zeros);
    for (int i = 0; i < count; ++i)
        out.put(digits[i]);
    if (conv.left) out.repeat(' ', pad);
}

void emitText(Sink &out, const Conversion &conv, const char *text)
{
    // A precision bounds the read through mod_strnlen, so at most that many bytes of text are
    // looked at.
    if (!text) text = "(null)";
    size_t length = conv.precision >= 0 ? mod_strnlen(text, static_cast<size_t>(conv.precision)) : mod_strlen(text);
    int pad = conv.width > static_cast<int>(length) ? conv.width - static_cast<int>(length) : 0;
    if (!conv.left) out.repeat(' ', pad);
    for (size_t i = 0; i < length; ++i)
        out.put(text[i]);
    if (conv.left) out.repeat(' ', pad);
}

int readNumber(const char *&p)
{
    int n = 0;
    while (*p >= '0' && *p <= '9') {
        if (n < 100000) n = n * 10 + (*p - '0'); // widths beyond this are nonsense; stop growing
        ++p;
    }
    return n;
}

} // namespace

extern "C" {

int mod_vsnprintf(char *buf, size_t size, const char *fmt, va_list args)
{
    // A null buffer counts as size 0, so the call only measures.
    Sink out{buf, buf ? size : 0};
    // A null format gives empty text and returns 0.
    if (!fmt) {
        out.finish();
        return 0;
    }
    for (const char *p = fmt; *p; ++p) {
        if (*p != '%') {
            out.put(*p);
            continue;
        }
        // start keeps the '%' so an unknown conversion can be copied back whole.
        const char *start = p++;
        Conversion conv;
        for (;; ++p) {
            if (*p == '-')
                conv.left = true;
            else if (*p == '+')
                conv.plus = true;
            else if (*p == ' ')
                conv.space = true;
            else if (*p == '0')
                conv.zero = true;
            else if (*p == '#')
                conv.alt = true;
            else
                break;
        }
        // A negative width from '*' means left-justify with its magnitude. The minimum int cannot
        // be negated, so it becomes 0.
        if (*p == '*') {
            conv.width = va_arg(args, int);
            if (conv.width < 0) {
                conv.left = true;
                conv.width = conv.width == -2147483647 - 1 ? 0 : -conv.width;
            }
            ++p;
        } else {
            conv.width = readNumber(p);
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                conv.precision = va_arg(args, int);
                if (conv.precision < 0) conv.precision = -1; // a negative precision counts as none
                ++p;
            } else {
                conv.precision = readNumber(p);
            }
        }
        // One 'l' reads a long and two or more read a long long. 'z' reads a size_t or ptrdiff_t
        // and wins over 'l'; 'h' is passed over with no effect.
        int longs = 0;
        bool sizeT = false;
        while (*p == 'l' || *p == 'h' || *p == 'z') {
            if (*p == 'l') ++longs;
            if (*p == 'z') sizeT = true;
            ++p;
        }
        switch (*p) {
        case 'd':
        case 'i': {
            long long v = sizeT        ? static_cast<long long>(va_arg(args, ptrdiff_t))
                          : longs >= 2 ? va_arg(args, long long)
                          : longs == 1 ? va_arg(args, long)
                                       : va_arg(args, int);
            // The magnitude is taken in unsigned arithmetic, so the most negative long long
            // negates without overflow: 0 - 2^63 wraps to 2^63.
            unsigned long long magnitude =
                v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
            emitNumber(out, conv, magnitude, v < 0, 10, false, true);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            unsigned long long v = sizeT        ? va_arg(args, size_t)
                                   : longs >= 2 ? va_arg(args, unsigned long long)
                                   : longs == 1 ? va_arg(args, unsigned long)
                                                : va_arg(args, unsigned int);
            emitNumber(out, conv, v, false, *p == 'u' ? 10 : 16, *p == 'X', false);
            break;
        }
        // A nonzero pointer gets "0x"; a null pointer prints "0", because a zero magnitude gets no
        // prefix.
        case 'p': {
            Conversion pointer = conv;
            pointer.alt = true;
            emitNumber(out, pointer, reinterpret_cast<uintptr_t>(va_arg(args, void *)), false, 16, false, false);
            break;
        }
        case 'c': {
            char c = static_cast<char>(va_arg(args, int));
            int pad = conv.width > 1 ? conv.width - 1 : 0;
            if (!conv.left) out.repeat(' ', pad);
            out.put(c);
            if (conv.left) out.repeat(' ', pad);
            break;
        }
        case 's':
            emitText(out, conv, va_arg(args, const char *));
            break;
        // Any flags or width before the second '%' are read and dropped, so "%5%" writes a single
        // '%'.
        case '%':
            out.put('%');
            break;
        default:
            // An unknown conversion is copied as it stands; a format ending in "%" stops here.
            for (const char *q = start; q <= p && *q; ++q)
                out.put(*q);
            // At the terminator, stepping back keeps the loop's ++p from passing the end.
            if (!*p) --p;
            break;
        }
    }
    out.finish();
    // Returns the untruncated length, capped at INT_MAX, so a result of size or more means the
    // text was cut; "hello" into 4 bytes returns 5.
    return out.length > 0x7fffffff ? 0x7fffffff : static_cast<int>(out.length);
}

int mod_snprintf(char *buf, size_t size, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int n = mod_vsnprintf(buf, size, fmt, args);
    va_end(args);
    return n;
}

} // extern "C"
