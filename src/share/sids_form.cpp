/*
 * Checks a SiDS station's settings, turns them and one received frame into a URL-encoded form
 * body, and prepares texts for display. sidsFieldProblems checks each field on its own;
 * sidsNotReadyReason first lists the missing ones, then gives the first field problem.
 * sidsFormBody runs every value through formEncode after formatting it with the degree, timestamp
 * and hex helpers. userInfoSpan serves two callers: urlProblem, to refuse a password that would
 * split the authority, and sidsUrlForDisplay, to hide the user info.
 */
#include "share/sids_form.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <vector>

#include "intake/conf_ini.h"

namespace orlisk {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// upperB is given in upper case at every call here; an `a` shorter than it never matches.
bool startsWithIgnoringCase(std::string_view a, std::string_view upperB) {
    return a.size() >= upperB.size() && equalsIgnoringCase(a.substr(0, upperB.size()), upperB);
}

std::string_view trimSpaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Degrees with four decimals, whatever the process's locale says.
std::string degreesText(double degrees, char positive, char negative) {
    char buf[32];
    // std::to_chars ignores the locale, so the decimal point is always '.'. The sign becomes a
    // letter: -12.345678 gives "12.3457W", and -0.0 also takes the negative letter because signbit
    // is set.
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(degrees), std::chars_format::fixed, 4);
    std::string out(buf, r.ptr);
    out += std::signbit(degrees) ? negative : positive;
    return out;
}

// The space itself (0x20) counts, so any blank inside a URL or call sign is refused.
bool hasControlOrSpace(std::string_view s) {
    for (unsigned char c : s)
        if (c <= 0x20 || c == 0x7F) return true;
    return false;
}

// A host as it may stand in a URL's authority, with an optional port: a
// name or an address ([...] for IPv6), then ':' and digits.
bool hostAndPort(std::string_view s) {
    if (!s.empty() && s.front() == '[') {
        const std::size_t close = s.find(']');
        // "[]" is refused: at least one character must stand between the brackets.
        if (close == std::string_view::npos || close < 2) return false;
        s.remove_prefix(close + 1);
        if (s.empty()) return true;
        if (s.front() != ':') return false;
        s.remove_prefix(1);
        // The port may be empty, so "[::1]:" passes.
        for (char c : s)
            if (!isDigit(c)) return false;
        return true;
    }
    // Only the first ':' splits host from port; a second ':' lands in the port and fails the digit
    // test.
    const std::size_t colon = s.find(':');
    const std::string_view host = s.substr(0, colon);
    if (host.empty()) return false;
    for (char c : host) {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) ||
                                std::string_view("-._~%!$&'()*+,;=").find(c) != std::string_view::npos;
        if (!unreserved) return false;
    }
    if (colon == std::string_view::npos) return true;
    for (char c : s.substr(colon + 1))
        if (!isDigit(c)) return false;
    return true;
}

// Where a URL's user info ("user:secret@") lies, as [begin, end) with the '@'
// included; begin == end when it has none. A password may hold '/', '?' or
// '#' that were not percent-encoded, and then the authority does not end at
// the first of those: the user info runs to the last '@' that a host
// follows. Only a URL whose part up to the first '/', '?' or '#' is a host
// and port without '@' is read as having none (an '@' further on is in its
// path or query): a password of digits followed by '/' cannot be told from a
// port and a path.
struct UserInfoSpan {
    std::size_t begin = 0, end = 0;
    bool pastAuthority = false;  // it holds a '/', '?' or '#'
};

UserInfoSpan userInfoSpan(std::string_view url) {
    const std::size_t scheme = url.find("://");
    const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    const std::string_view rest = url.substr(start);
    const std::size_t firstEnd = std::min(rest.find_first_of("/?#"), rest.size());
    const std::string_view authority = rest.substr(0, firstEnd);
    // A plain host and port up to the first '/', '?' or '#' means no user info, even when an '@'
    // appears later in the path or query.
    if (authority.find('@') == std::string_view::npos && hostAndPort(authority)) return {start, start};
    std::size_t at = std::string_view::npos;
    // Every '@' is tried; the last one followed by a valid host wins.
    for (std::size_t i = rest.find('@'); i != std::string_view::npos; i = rest.find('@', i + 1)) {
        const std::string_view after = rest.substr(i + 1);
        if (hostAndPort(after.substr(0, std::min(after.find_first_of("/?#"), after.size())))) at = i;
    }
    // No host after any '@': all up to the last one in the authority is user info.
    if (at == std::string_view::npos) at = authority.rfind('@');
    if (at == std::string_view::npos) return {start, start};
    // pastAuthority is set only when the chosen '@' lies beyond the first '/', '?' or '#'.
    return {start, start + at + 1, at > firstEnd};
}

// http or https, a host, and nothing that could split a request line or a
// queue file line.
std::string urlProblem(std::string_view url) {
    if (url.empty()) return "the server URL is empty";
    if (hasControlOrSpace(url)) return "the server URL holds spaces or control characters";
    std::string_view rest;
    if (startsWithIgnoringCase(url, "HTTPS://"))
        rest = url.substr(8);
    else if (startsWithIgnoringCase(url, "HTTP://"))
        rest = url.substr(7);
    else
        return "the server URL must begin with https:// or http://";
    if (rest.empty() || rest.front() == '/' || rest.front() == ':' || rest.front() == '?')
        return "the server URL names no host";
    // Sent as it is, such a URL would go to the wrong host, or to none.
    if (userInfoSpan(url).pastAuthority)
        return "the server URL's user name or password holds '/', '?' or '#': write them as %2F, %3F and %23";
    return {};
}

// {"a","b","c"} gives "a, b and c"; a single name stands alone; an empty list gives "".
std::string joinNames(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
        out += names[i];
    }
    return out;
}

}  // namespace

// Every field gets its own text, left empty when it is fine, so a form can mark each one. The call
// sign's length is measured before trimming, but its blanks are checked after. NaN and infinities
// fail the coordinate checks through isfinite.
SidsFieldProblems sidsFieldProblems(const SidsStation& s) {
    SidsFieldProblems p;
    if (s.noradId.empty())
        p.noradId = "the NORAD ID is missing";
    else if (!isNoradCatalogueNumber(s.noradId))
        p.noradId = "the NORAD ID '" + s.noradId + "' is not a catalogue number (digits, not 0)";
    if (trimSpaces(s.callsign).empty())
        p.callsign = "the call sign is missing";
    else if (s.callsign.size() > 64 || hasControlOrSpace(trimSpaces(s.callsign)))
        p.callsign = "the call sign must be one word of at most 64 characters";
    if (!s.latitude)
        p.latitude = "the latitude is missing";
    else if (!std::isfinite(*s.latitude) || std::fabs(*s.latitude) > 90.0)
        p.latitude = "the latitude must lie between -90 and 90 degrees";
    if (!s.longitude)
        p.longitude = "the longitude is missing";
    else if (!std::isfinite(*s.longitude) || std::fabs(*s.longitude) > 180.0)
        p.longitude = "the longitude must lie between -180 and 180 degrees";
    p.url = urlProblem(s.url);
    return p;
}

// The checks run in a fixed order: sharing off first, then all missing fields in one sentence,
// then the first problem among NORAD ID, call sign, latitude, longitude and URL. An empty URL is
// not in the missing list; urlProblem reports it instead.
std::string sidsNotReadyReason(const SidsStation& s) {
    if (!s.enabled) return "SatNOGS sharing is off";
    std::vector<std::string> missing;
    if (s.noradId.empty()) missing.emplace_back("the NORAD ID");
    if (trimSpaces(s.callsign).empty()) missing.emplace_back("the call sign");
    if (!s.latitude) missing.emplace_back("the latitude");
    if (!s.longitude) missing.emplace_back("the longitude");
    if (!missing.empty()) return "SatNOGS sharing needs " + joinNames(missing) + "; nothing is sent";
    const SidsFieldProblems p = sidsFieldProblems(s);
    for (const std::string* why : {&p.noradId, &p.callsign, &p.latitude, &p.longitude, &p.url})
        if (!why->empty()) return *why + "; nothing is sent";
    return {};
}

std::string sidsUrlForDisplay(std::string_view url) {
    const UserInfoSpan u = userInfoSpan(url);
    return std::string(url.substr(0, u.begin)) + std::string(url.substr(u.end));
}

std::string sidsLongitudeText(double degrees) {
    return degreesText(degrees, 'E', 'W');
}
std::string sidsLatitudeText(double degrees) {
    return degreesText(degrees, 'N', 'S');
}

std::string sidsTimestamp(std::int64_t ms) {
    using namespace std::chrono;
    constexpr std::int64_t kYear10000 = 253402300800000LL;
    // The range check keeps the year at four digits; outside it the result is empty. Example: 0
    // gives "1970-01-01T00:00:00.000Z".
    if (ms < 0 || ms >= kYear10000) return {};
    const sys_time<milliseconds> tp{milliseconds{ms}};
    // Because ms is never negative, floor to days lands on that day's midnight in UTC.
    const auto day = floor<days>(tp);
    const year_month_day ymd{day};
    const hh_mm_ss hms{tp - day};
    char buf[32];
    auto put = [](char* p, unsigned v, int width) {
        for (int i = width - 1; i >= 0; --i) {
            p[i] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
    };
    put(buf, static_cast<unsigned>(static_cast<int>(ymd.year())), 4);
    buf[4] = '-';
    put(buf + 5, static_cast<unsigned>(ymd.month()), 2);
    buf[7] = '-';
    put(buf + 8, static_cast<unsigned>(ymd.day()), 2);
    buf[10] = 'T';
    put(buf + 11, static_cast<unsigned>(hms.hours().count()), 2);
    buf[13] = ':';
    put(buf + 14, static_cast<unsigned>(hms.minutes().count()), 2);
    buf[16] = ':';
    put(buf + 17, static_cast<unsigned>(hms.seconds().count()), 2);
    buf[19] = '.';
    put(buf + 20, static_cast<unsigned>(hms.subseconds().count()), 3);
    buf[23] = 'Z';
    return std::string(buf, 24);
}

std::string upperHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Each byte becomes two upper-case digits: {0x0A, 0xFF} gives "0AFF".
    std::string out(bytes.size() * 2, '0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    return out;
}

// Form encoding keeps letters, digits and "-._~", writes a space as '+', and turns every other
// byte into %XX in upper case: "a b/c" becomes "a+b%2Fc".
std::string formEncode(std::string_view value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 0x0F];
        }
    }
    return out;
}

std::string sidsFormBody(const SidsStation& s, std::int64_t ms, std::span<const std::uint8_t> ax25,
                         std::string_view version) {
    // The field order is fixed and the call sign is sent trimmed. A missing coordinate goes out as
    // 0, for example "0.0000E"; sidsNotReadyReason is what keeps such a station from sending.
    const std::pair<std::string_view, std::string> fields[] = {
        {"noradID", s.noradId},
        {"source", std::string(trimSpaces(s.callsign))},
        {"timestamp", sidsTimestamp(ms)},
        {"frame", upperHex(ax25)},
        {"locator", "longLat"},
        {"longitude", sidsLongitudeText(s.longitude.value_or(0.0))},
        {"latitude", sidsLatitudeText(s.latitude.value_or(0.0))},
        {"version", std::string(version)},
    };
    std::string body;
    // The reserve is an estimate; the two hex digits per frame byte dominate the size.
    body.reserve(160 + 2 * ax25.size());
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        body += name;
        body += '=';
        body += formEncode(value);
    }
    return body;
}

// Only settings the configuration actually gives overwrite the station; all others keep their
// current values.
void applyShareConf(const ConfSettings& conf, SidsStation& s) {
    if (conf.sids) s.enabled = *conf.sids;
    if (conf.sidsUrl) s.url = *conf.sidsUrl;
    if (conf.noradId) s.noradId = *conf.noradId;
    if (conf.callsign) s.callsign = *conf.callsign;
    if (conf.latitude) s.latitude = conf.latitude;
    if (conf.longitude) s.longitude = conf.longitude;
}

void applyShareConf(std::string_view content, SidsStation& s, std::string& problems) {
    const ConfSettings conf = parseConfSettings(content);
    applyShareConf(conf, s);
    // Problems are appended, one per line, to whatever the caller's text already holds.
    for (const std::string& p : conf.valueProblems) problems += p + '\n';
}

}  // namespace orlisk
