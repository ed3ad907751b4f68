// Number and flag texts as the value boxes, the report and the CSV export show them.
#pragma once

#include <cstddef>
#include <string>

namespace orlisk {

struct NumberFormat {
    char decimalSeparator = '.';
};

// The decimal separator of the user's locale (LC_ALL, LC_NUMERIC, LANG), '.'
// when the locale is unknown or its separator is not a single byte.
char decimalSeparatorFromEnvironment();

// "True" for any value other than 0, else "False".
const char* flagText(double value);

// Rounded to 15 significant digits, trailing zeros dropped, exponent form
// (1E-05, 1.5E+15) below 1E-4 and from 1E+15 on, as C's %.15G.
std::string plainText(double value, const NumberFormat& fmt);
void appendPlainText(std::string& out, double value, const NumberFormat& fmt);

// The "0.00" pattern: the number as it reads with 15 significant digits,
// rounded half away from zero to two decimals; a result of zero has no sign.
std::string twoDecimalsText(double value, const NumberFormat& fmt);
void appendTwoDecimals(std::string& out, double value, const NumberFormat& fmt);
// The same text written at p, which has room for kTwoDecimalsMax characters;
// returns its end.
inline constexpr std::size_t kTwoDecimalsMax = 344;
char* writeTwoDecimals(char* p, double value, char separator);

// The shortest text that reads back as the same double, '.' whatever the
// locale ("12.5", "-3", "1e-05"): for files and peers that read numbers back.
void appendShortestNumber(std::string& out, double value);

// The text of field 0..92 by its display kind.
std::string valueText(int field, double value, const NumberFormat& fmt);

}  // namespace orlisk
