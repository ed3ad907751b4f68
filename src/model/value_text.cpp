#include "model/value_text.h"

#include <langinfo.h>
#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "model/beacon_layout.h"

namespace orlisk {

char decimalSeparatorFromEnvironment() {
    // A private locale object: the process-wide locale stays as it is.
    locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return '.';
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    char sep = '.';
    if (radix != nullptr && radix[0] != '\0' && radix[1] == '\0') sep = radix[0];
    freelocale(loc);
    return sep;
}

const char* flagText(double value) {
    return value != 0.0 ? "True" : "False";
}

namespace {

// A nonzero finite value as 15 significant decimal digits and the power of ten
// of the first one: value = 0d.dddddddddddddd * 10^exp10.
struct Digits15 {
    bool negative = false;
    char d[15];
    int exp10 = 0;
};

bool toDigits15(double value, Digits15& out) {
    char buf[40];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    if (res.ec != std::errc()) return false;
    const char* p = buf;
    out.negative = (*p == '-');
    if (out.negative) ++p;
    // d.dddddddddddddde[+-]XX
    out.d[0] = p[0];
    std::memcpy(out.d + 1, p + 2, 14);
    p += 16;  // at 'e'
    ++p;
    const bool expNeg = (*p == '-');
    ++p;
    int e = 0;
    for (; p < res.ptr; ++p) e = e * 10 + (*p - '0');
    out.exp10 = expNeg ? -e : e;
    return true;
}

void appendNonFinite(std::string& out, double value) {
    if (std::isnan(value))
        out += "NaN";
    else
        out += value < 0 ? "-INF" : "INF";
}

}  // namespace

void appendPlainText(std::string& out, double value, const NumberFormat& fmt) {
    if (!std::isfinite(value)) {
        appendNonFinite(out, value);
        return;
    }
    // to_chars' general form with 15 digits is C's %.15G but for the letter
    // case of the exponent: the same rounding, the same switch to the
    // exponent form, trailing zeros dropped, two exponent digits at least.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    for (char* p = buf; p < r.ptr; ++p) {
        if (*p == '.')
            *p = fmt.decimalSeparator;
        else if (*p == 'e')
            *p = 'E';
    }
    if (value == 0.0) {  // also -0: no sign
        out += '0';
        return;
    }
    out.append(buf, r.ptr);
}

std::string plainText(double value, const NumberFormat& fmt) {
    std::string s;
    appendPlainText(s, value, fmt);
    return s;
}

namespace {

// Writes "<sign><int><sep><2 digits>" of hundredths h (h != 0 or the caller
// wants "0.00"); returns the end.
char* writeHundredths(char* p, long long h, char sep) {
    if (h < 0) {
        *p++ = '-';
        h = -h;
    }
    const auto r = std::to_chars(p, p + 24, h / 100);
    p = r.ptr;
    *p++ = sep;
    const auto frac = static_cast<unsigned>(h % 100);
    p[0] = static_cast<char>('0' + frac / 10);
    p[1] = static_cast<char>('0' + frac % 10);
    return p + 2;
}

}  // namespace

char* writeTwoDecimals(char* p, double value, char sep) {
    if (value == 0.0) {  // most cells of a record: the unused slots and the flags that are off
        p[0] = '0';
        p[1] = sep;
        p[2] = '0';
        p[3] = '0';
        return p + 4;
    }
    // Values of a few significant digits are by far the most common (counters,
    // flags, unused slots, raw x 0.01). When 100 x value lies within 1e-6 of
    // an integer h, and |value| < 1e7, the text is h in hundredths: the 15
    // digits of value then lie within 1e-6 + 5e-7 of h / 100, so rounding to
    // hundredths gives h and never meets a tie.
    if (value > -1e7 && value < 1e7) {
        const double scaled = value * 100.0;
        const auto h =
            static_cast<long long>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);  // the nearest integer
        const double off = scaled - static_cast<double>(h);
        if (off <= 1e-6 && off >= -1e-6) return writeHundredths(p, h, sep);
    }
    Digits15 g;
    if (!std::isfinite(value)) {
        const char* t = std::isnan(value) ? "NaN" : (value < 0 ? "-INF" : "INF");
        const std::size_t n = std::strlen(t);
        std::memcpy(p, t, n);
        return p + n;
    }
    if (!toDigits15(value, g)) return p;
    // Keep the digits worth at least 0.01: that integer is the value times 100.
    const int keep = g.exp10 + 3;
    char n[340];  // the hundredths as decimal digits, most significant first
    int len = 0;
    if (keep >= 15) {
        std::memcpy(n, g.d, 15);
        len = keep;
        std::memset(n + 15, '0', static_cast<std::size_t>(keep - 15));
    } else if (keep >= 0) {
        n[0] = '0';  // room for a carry
        std::memcpy(n + 1, g.d, static_cast<std::size_t>(keep));
        len = keep + 1;
        if (g.d[keep] >= '5') {
            int i = len - 1;
            while (i >= 0 && n[i] == '9') n[i--] = '0';
            if (i >= 0) ++n[i];
        }
    }
    int start = 0;
    while (start < len && n[start] == '0') ++start;
    if (start == len) return writeHundredths(p, 0, sep);  // rounds to zero: no sign
    if (g.negative) *p++ = '-';
    const int digits = len - start;
    if (digits <= 2) {
        *p++ = '0';
        *p++ = sep;
        if (digits == 1) *p++ = '0';
        std::memcpy(p, n + start, static_cast<std::size_t>(digits));
        return p + digits;
    }
    std::memcpy(p, n + start, static_cast<std::size_t>(digits - 2));
    p += digits - 2;
    *p++ = sep;
    *p++ = n[len - 2];
    *p++ = n[len - 1];
    return p;
}

void appendTwoDecimals(std::string& out, double value, const NumberFormat& fmt) {
    char buf[kTwoDecimalsMax];
    out.append(buf, writeTwoDecimals(buf, value, fmt.decimalSeparator));
}

std::string twoDecimalsText(double value, const NumberFormat& fmt) {
    std::string s;
    appendTwoDecimals(s, value, fmt);
    return s;
}

std::string valueText(int field, double value, const NumberFormat& fmt) {
    switch (kBeaconFields[static_cast<std::size_t>(field)].kind) {
        case FieldDisplayKind::Flag:
            return flagText(value);
        case FieldDisplayKind::TwoDecimals:
            return twoDecimalsText(value, fmt);
        case FieldDisplayKind::Plain:
            break;
    }
    return plainText(value, fmt);
}

void appendShortestNumber(std::string& out, double value) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

}  // namespace orlisk
