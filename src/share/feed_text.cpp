#include "share/feed_text.h"

#include <cmath>

#include "decode/decoder.h"
#include "model/beacon_layout.h"
#include "model/record_time.h"
#include "model/value_text.h"

namespace orlisk {

namespace {

// Escapes each byte of `special` (and the backslash before one) with a
// backslash; control bytes become spaces, which the caller escapes as well
// where a space is special.
std::string escaped(std::string_view text, std::string_view special) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
        if (special.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

void appendTag(std::string& out, std::string_view key, std::string_view value) {
    if (value.empty()) return;
    out += ',';
    out += key;
    out += '=';
    std::string v = escapeTagOrKey(value);
    // Line protocol has no form for a value that ends in a backslash (it
    // would escape the separator after it): that backslash becomes a space.
    if (!v.empty() && v.back() == '\\') v += ' ';
    out += v;
}

// The length of the UTF-8 sequence starting at text[i], 0 when it is none.
std::size_t utf8Length(std::string_view text, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = b(i);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4, cp = c & 0x07;
    else
        return 0;
    if (i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return n;
}

void appendJsonNumber(std::string& out, double v) {
    if (std::isfinite(v))
        appendShortestNumber(out, v);
    else
        out += "null";
}

void appendTimeMember(std::string& out, const FeedBeacon& b) {
    out += "{\"time\":";
    if (b.timeMs)
        appendJsonString(out, isoTimeMs(*b.timeMs));
    else
        out += "null";
}

}  // namespace

std::string escapeMeasurement(std::string_view text) {
    return escaped(text, ", ");
}

std::string escapeTagOrKey(std::string_view text) {
    return escaped(text, ",= ");
}

std::string escapeStringField(std::string_view text) {
    return escaped(text, "\"\\");
}

std::string influxLine(const FeedBeacon& b, const FeedTags& tags) {
    if (!b.timeMs) return {};
    std::string out = escapeMeasurement(tags.measurement);
    appendTag(out, "satellite", tags.satellite);
    appendTag(out, "decoder", tags.decoder);
    appendTag(out, "station", tags.station);
    appendTag(out, "observer", b.observer);
    appendTag(out, "source", b.source);
    appendTag(out, "version", tags.version);
    char sep = ' ';
    for (std::size_t i = 0; i < kBeaconFields.size(); ++i) {
        const double v = b.record.values[i];
        if (!std::isfinite(v)) continue;
        out += sep;
        sep = ',';
        out += escapeTagOrKey(kBeaconFields[i].key);
        out += '=';
        appendShortestNumber(out, v);
        // A whole number would read as an integer field type only with an
        // "i"; plain digits are a float, the one type every value has.
    }
    if (sep == ' ') return {};  // a point needs a field
    out += ' ';
    out += std::to_string(*b.timeMs);
    return out;
}

std::string isoTimeMs(std::int64_t ms) {
    const std::int64_t frac = (ms % 1000 + 1000) % 1000;
    // The record's form for the date and clock: the calendar lives in one place.
    std::string s = formatRecordTime(ms - frac);
    if (s.size() != kRecordTimeLength) return {};
    s[10] = 'T';
    s += '.';
    s += static_cast<char>('0' + frac / 100);
    s += static_cast<char>('0' + frac / 10 % 10);
    s += static_cast<char>('0' + frac % 10);
    s += 'Z';
    return s;
}

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
            ++i;
        } else if (u < 0x20 || u == 0x7F) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
            ++i;
        } else if (const std::size_t n = utf8Length(text, i); n > 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            out += "\xEF\xBF\xBD";  // U+FFFD for a byte that is no UTF-8
            ++i;
        }
    }
    out += '"';
}

std::string beaconJson(const FeedBeacon& b) {
    std::string out;
    out.reserve(4096);
    appendTimeMember(out, b);
    out += ",\"source\":";
    appendJsonString(out, b.source);
    if (!b.observer.empty()) {
        out += ",\"observer\":";
        appendJsonString(out, b.observer);
    }
    out += ",\"frame\":\"";
    appendHex(out, b.ax25.data(), b.ax25.size());
    out += '"';
    for (std::size_t i = 0; i < kBeaconFields.size(); ++i) {
        out += ',';
        appendJsonString(out, kBeaconFields[i].key);
        out += ':';
        appendJsonNumber(out, b.record.values[i]);
    }
    out += '}';
    return out;
}

std::string alarmJson(const FeedBeacon& b, int field, double value, const LimitHit& hit) {
    std::string out;
    appendTimeMember(out, b);
    out += ",\"field\":";
    appendJsonString(out, kBeaconFields[static_cast<std::size_t>(field)].key);
    out += ",\"value\":";
    appendJsonNumber(out, value);
    out += ",\"level\":";
    appendJsonString(out, levelName(hit.level));
    out += ",\"side\":";
    appendJsonString(out, hit.side == LimitHit::Side::Below   ? "below"
                          : hit.side == LimitHit::Side::Above ? "above"
                                                              : "equal");
    out += ",\"limit\":";
    appendJsonNumber(out, hit.bound);
    out += '}';
    return out;
}

}  // namespace orlisk
