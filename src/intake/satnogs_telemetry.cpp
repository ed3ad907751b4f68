#include "intake/satnogs_telemetry.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "model/record_time.h"

namespace orlisk {

namespace {

using nlohmann::json;

bool digits(std::string_view t, std::size_t at, std::size_t n) {
    if (t.size() < at + n) return false;
    for (std::size_t i = at; i < at + n; ++i)
        if (t[i] < '0' || t[i] > '9') return false;
    return true;
}

// How deep the brackets of a JSON text nest, strings skipped; stops counting
// past limit.
int nestingDepth(std::string_view body, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const char c : body) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest && (deepest = depth) > limit) return deepest;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

std::optional<std::int64_t> integerMember(const json& o, const char* key) {
    const auto it = o.find(key);
    if (it == o.end()) return std::nullopt;
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_string()) {
        // Some servers write ids as text.
        const std::string& s = it->get_ref<const std::string&>();
        if (s.empty() || s.size() > 18 || !digits(s, 0, s.size())) return std::nullopt;
        return std::stoll(s);
    }
    return std::nullopt;
}

// The frame object's usable members, or false when frame or timestamp cannot be read.
bool readFrame(const json& o, TelemetryFrame& f) {
    if (!o.is_object()) return false;
    const auto frame = o.find("frame");
    const auto stamp = o.find("timestamp");
    if (frame == o.end() || stamp == o.end() || !frame->is_string() || !stamp->is_string()) return false;
    const std::string& hex = frame->get_ref<const std::string&>();
    if (!isFrameHex(hex)) return false;
    const auto ms = parseRecordTime(stamp->get_ref<const std::string&>());
    if (!ms) return false;
    f.hex = hex;
    f.timeMs = *ms;
    f.observer.clear();
    if (const auto obs = o.find("observer"); obs != o.end() && obs->is_string())
        f.observer = obs->get<std::string>();
    f.stationId = integerMember(o, "station_id").value_or(0);
    f.noradId = integerMember(o, "norad_cat_id");
    return true;
}

}  // namespace

bool isFrameHex(std::string_view text) {
    if (text.empty() || text.size() % 2 != 0) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string nextLinkFromHeader(std::string_view h) {
    std::size_t at = 0;
    while (at < h.size()) {
        const std::size_t open = h.find('<', at);
        if (open == std::string_view::npos) break;
        const std::size_t close = h.find('>', open + 1);
        if (close == std::string_view::npos) break;
        const std::string_view url = h.substr(open + 1, close - open - 1);
        // The parameters run to the next link; a comma inside a quoted value does not end them.
        std::size_t end = close + 1;
        bool quoted = false;
        while (end < h.size() && (quoted || h[end] != ',')) {
            if (h[end] == '"') quoted = !quoted;
            ++end;
        }
        std::string_view params = h.substr(close + 1, end - close - 1);
        // Each parameter: ;name=value, value maybe quoted; rel may list several space-separated types.
        std::size_t p = 0;
        while ((p = params.find(';', p)) != std::string_view::npos) {
            ++p;
            while (p < params.size() && (params[p] == ' ' || params[p] == '\t')) ++p;
            std::size_t eq = params.find('=', p);
            if (eq == std::string_view::npos) break;
            std::string_view name = params.substr(p, eq - p);
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
            std::size_t v = eq + 1;
            while (v < params.size() && (params[v] == ' ' || params[v] == '\t')) ++v;
            std::string_view value;
            if (v < params.size() && params[v] == '"') {
                const std::size_t q = params.find('"', v + 1);
                value = params.substr(v + 1, (q == std::string_view::npos ? params.size() : q) - v - 1);
            } else {
                const std::size_t semi = params.find(';', v);
                value = params.substr(v, (semi == std::string_view::npos ? params.size() : semi) - v);
                while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                    value.remove_suffix(1);
            }
            auto lower = [](std::string_view s) {
                std::string o(s);
                for (char& c : o)
                    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
                return o;
            };
            if (lower(name) == "rel") {
                const std::string rels = lower(value);
                std::size_t t = 0;
                while (t < rels.size()) {
                    const std::size_t space = std::min(rels.find(' ', t), rels.size());
                    if (std::string_view(rels).substr(t, space - t) == "next") return std::string(url);
                    t = space + 1;
                }
            }
        }
        at = end + 1;
    }
    return {};
}

bool parseTelemetryPage(std::string_view body, TelemetryPage& page, std::string& error) {
    page = TelemetryPage{};
    if (nestingDepth(body, kTelemetryMaxDepth) > kTelemetryMaxDepth) {
        error = "the answer nests deeper than a telemetry page does";
        return false;
    }
    const json doc = json::parse(body.begin(), body.end(), nullptr, false);
    if (doc.is_discarded()) {
        error = "the answer is not valid JSON";
        return false;
    }
    const json* list = &doc;
    if (doc.is_object()) {
        const auto results = doc.find("results");
        if (results == doc.end() || !results->is_array()) {
            error = "the answer is a JSON object without a \"results\" list";
            return false;
        }
        const auto next = doc.find("next");
        if (next != doc.end() && !next->is_null() && !next->is_string()) {
            error = "the answer's \"next\" is neither a URL nor null";
            return false;
        }
        page.objectForm = true;
        if (next != doc.end() && next->is_string()) page.next = next->get<std::string>();
        list = &*results;
    } else if (!doc.is_array()) {
        error = "the answer is neither a JSON list nor an object with \"results\"";
        return false;
    }
    page.frames.reserve(list->size());
    TelemetryFrame f;
    for (const json& o : *list) {
        if (readFrame(o, f))
            page.frames.push_back(std::move(f));
        else
            ++page.invalid;
    }
    return true;
}

}  // namespace orlisk
