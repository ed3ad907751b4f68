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

int lastNonZero(const char* d, int from, int to) {  // index of last digit != '0' in [from,to), or from-1
    int last = from - 1;
    for (int i = from; i < to; ++i)
        if (d[i] != '0') last = i;
    return last;
}

void appendNonFinite(std::string& out, double value) {
    if (std::isnan(value))
        out += "NaN";
    else
        out += value < 0 ? "-INF" : "INF";
}

// The digits of a finite value; NaN and the infinities are written as text instead.
bool digitsOrNonFinite(std::string& out, double value, Digits15& g) {
    if (!std::isfinite(value)) {
        appendNonFinite(out, value);
        return false;
    }
    return toDigits15(value, g);
}

}  // namespace

void appendPlainText(std::string& out, double value, const NumberFormat& fmt) {
    if (value == 0.0) {
        out += '0';
        return;
    }
    Digits15 g;
    if (!digitsOrNonFinite(out, value, g)) return;
    if (g.negative) out += '-';
    const int e = g.exp10;
    if (e < -4 || e >= 15) {
        out += g.d[0];
        const int last = lastNonZero(g.d, 1, 15);
        if (last >= 1) {
            out += fmt.decimalSeparator;
            out.append(g.d + 1, static_cast<std::size_t>(last));
        }
        out += 'E';
        out += e < 0 ? '-' : '+';
        const int a = e < 0 ? -e : e;
        if (a < 10) out += '0';
        char eb[8];
        auto r = std::to_chars(eb, eb + sizeof eb, a);
        out.append(eb, r.ptr);
        return;
    }
    if (e >= 0) {
        out.append(g.d, static_cast<std::size_t>(e + 1));
        const int last = lastNonZero(g.d, e + 1, 15);
        if (last >= e + 1) {
            out += fmt.decimalSeparator;
            out.append(g.d + e + 1, static_cast<std::size_t>(last - e));
        }
    } else {
        out += '0';
        out += fmt.decimalSeparator;
        out.append(static_cast<std::size_t>(-e - 1), '0');
        const int last = lastNonZero(g.d, 0, 15);
        out.append(g.d, static_cast<std::size_t>(last + 1));
    }
}

std::string plainText(double value, const NumberFormat& fmt) {
    std::string s;
    appendPlainText(s, value, fmt);
    return s;
}

void appendTwoDecimals(std::string& out, double value, const NumberFormat& fmt) {
    // Whole numbers are by far the most common values (counters, flags, unused
    // slots): they need no digit rounding.
    if (value > -1e15 && value < 1e15) {
        const double whole = static_cast<double>(static_cast<long long>(value));
        if (whole == value) {
            char buf[24];
            auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value));
            out.append(buf, r.ptr);
            out += fmt.decimalSeparator;
            out += "00";
            return;
        }
    }
    Digits15 g;
    if (!digitsOrNonFinite(out, value, g)) return;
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
    if (start == len) {  // rounds to zero: no sign
        out += '0';
        out += fmt.decimalSeparator;
        out += "00";
        return;
    }
    if (g.negative) out += '-';
    const int digits = len - start;
    if (digits <= 2) {
        out += '0';
        out += fmt.decimalSeparator;
        if (digits == 1) out += '0';
        out.append(n + start, static_cast<std::size_t>(digits));
        return;
    }
    out.append(n + start, static_cast<std::size_t>(digits - 2));
    out += fmt.decimalSeparator;
    out.append(n + len - 2, 2);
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

}  // namespace orlisk
