/*
 * Reads one SatNOGS DB telemetry page as a stream of JSON parser events, plus the Link header that
 * may name the next page. PageReader keeps a stack of levels, each tagged with a role (page
 * object, frame list, frame object or skipped), and routes each scalar by the role and the key of
 * the level it lands in. A frame object's members collect in item_ and are committed or counted as
 * invalid when that object closes. parseTelemetryPage clears the page before parsing and again on
 * any failure, so a caller never sees half a page.
 */
#include "intake/satnogs_telemetry.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/record_time.h"

namespace orlisk {

namespace {

using nlohmann::json;

// True only when the n characters from at are all ASCII digits; text too short for them gives
// false.
bool digits(std::string_view t, std::size_t at, std::size_t n) {
    if (t.size() < at + n) return false;
    for (std::size_t i = at; i < at + n; ++i)
        if (t[i] < '0' || t[i] > '9') return false;
    return true;
}

// A page is read as a stream of JSON events, never as a document tree: the
// tree of a megabyte of tiny objects costs hundreds of times the page, while
// what is kept here (the frames and their texts) costs about what their text
// does in the page, and anything else in the page costs nothing.
class PageReader : public nlohmann::json_sax<json> {
public:
    explicit PageReader(TelemetryPage& page) : page_(page) {}

    bool null() override { return value(Value::Null); }
    bool boolean(bool) override { return value(Value::Other); }
    // Both integer callbacks leave the value in integer_ for value() to pick up in the same call.
    bool number_integer(number_integer_t v) override {
        integer_ = v;
        return value(Value::Integer);
    }
    bool number_unsigned(number_unsigned_t v) override {
        // An unsigned value above INT64_MAX counts as no number, so such a station_id ends as 0
        // and such a norad_cat_id stays unset.
        if (v > static_cast<number_unsigned_t>(INT64_MAX)) return value(Value::Other);
        integer_ = static_cast<std::int64_t>(v);
        return value(Value::Integer);
    }
    bool number_float(number_float_t, const string_t&) override { return value(Value::Other); }
    bool string(string_t& v) override {
        // The pointer is to the parser's own string and is good only during this callback; value()
        // uses it at once, and for "frame" moves the text out rather than copying it.
        text_ = &v;
        return value(Value::Text);
    }
    bool binary(binary_t&) override { return value(Value::Other); }

    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool key(string_t& k) override {
        Level& l = stack_.back();
        // Keys matter only in the page object and in a frame object; keys inside skipped or list
        // levels are dropped. Each key replaces the last, so a repeated member ends with its last
        // value.
        if (l.role == Role::Page || l.role == Role::Item) l.key = k;
        return true;
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return fail("the answer is not valid JSON");
    }

    const std::string& error() const { return error_; }

private:
    // Page: the object form's outer object; List: the frame objects' list
    // (the bare list, or the object form's "results"); Item: one frame
    // object; Skip: anything within that is not read.
    enum class Role { Page, List, Item, Skip };
    enum class Value { Null, Text, Integer, Other };
    struct Level {
        Role role;
        std::string key;  // the member being read, in Page and Item
    };
    struct Item {
        std::optional<std::string> frame, timestamp;
        std::string observer;
        std::optional<std::int64_t> stationId, noradId;
    };

    // Keeps the first message only, and returns false so the parser stops at the first refusal.
    bool fail(const char* why) {
        if (error_.empty()) error_ = why;
        return false;
    }

    bool open(bool object) {
        // Counted before the push, so at most kTelemetryMaxDepth levels are ever open.
        if (stack_.size() >= static_cast<std::size_t>(kTelemetryMaxDepth))
            return fail("the answer nests deeper than a telemetry page does");
        Role role = Role::Skip;
        if (stack_.empty()) {
            // The root decides the form: an object is the page form, an array is the bare list.
            role = object ? Role::Page : Role::List;
        } else if (stack_.back().role == Role::List) {
            if (object) {
                role = Role::Item;
                // Each new frame object starts from an empty Item, so nothing carries over from
                // the one before.
                item_ = Item{};
            } else {
                ++page_.invalid;  // a list where a frame object belongs
            }
        } else if (stack_.back().role == Role::Page) {
            const std::string& k = stack_.back().key;
            if (k == "results") {
                // "results" must be a list and may appear only once; a second one refuses the
                // whole page.
                if (object || sawResults_) return fail(kNoResults);
                sawResults_ = true;
                role = Role::List;
            } else if (k == "next") {
                return fail(kBadNext);
            }
        }
        // Anything not matched above, such as a list or object inside a frame object or under
        // another page key, is pushed as Skip, and everything inside it is ignored.
        stack_.push_back(Level{role, {}});
        return true;
    }

    bool close() {
        const Role role = stack_.back().role;
        stack_.pop_back();
        // A frame object is judged only when it closes, once all its members are known.
        if (role == Role::Item) takeItem();
        if (role == Role::Page) {
            page_.objectForm = true;
            // An object page is refused here when it had no "results" list; a bare list never
            // reaches this.
            if (!sawResults_) return fail(kNoResults);
        }
        return true;
    }

    bool value(Value kind) {
        // Reached by a bare scalar at the root, such as the body 42.
        if (stack_.empty()) return fail("the answer is neither a JSON list nor an object with \"results\"");
        Level& l = stack_.back();
        if (l.role == Role::List) {
            ++page_.invalid;  // a frame object that is no object
        } else if (l.role == Role::Page) {
            // A scalar where the list belongs refuses the page; a null "next" leaves page_.next
            // empty.
            if (l.key == "results") return fail(kNoResults);
            if (l.key == "next") {
                if (kind == Value::Text)
                    page_.next = *text_;
                else if (kind != Value::Null)
                    return fail(kBadNext);
            }
        } else if (l.role == Role::Item) {
            // Text ids of at most 18 digits stay below INT64_MAX, so stoll cannot overflow; a
            // 19-digit text id or a fraction leaves number unset.
            std::optional<std::int64_t> number;
            if (kind == Value::Integer) number = integer_;
            // Some servers write ids as text.
            if (kind == Value::Text && !text_->empty() && text_->size() <= 18 &&
                digits(*text_, 0, text_->size()))
                number = std::stoll(*text_);
            const std::string& k = l.key;
            if (k == "frame")
                item_.frame =
                    kind == Value::Text ? std::optional<std::string>(std::move(*text_)) : std::nullopt;
            else if (k == "timestamp")
                item_.timestamp = kind == Value::Text ? std::optional<std::string>(*text_) : std::nullopt;
            else if (k == "observer")
                item_.observer = kind == Value::Text ? *text_ : std::string();
            else if (k == "station_id")
                item_.stationId = number;
            else if (k == "norad_cat_id")
                item_.noradId = number;
        }
        return true;
    }

    // The frame object's usable members, or one more unreadable object.
    void takeItem() {
        // Needs text in both frame and timestamp, hex that isFrameHex accepts, and a timestamp
        // parseRecordTime reads. An odd-length frame such as "ABC" fails and counts as invalid.
        std::optional<std::int64_t> ms;
        if (item_.frame && item_.timestamp && isFrameHex(*item_.frame))
            ms = parseRecordTime(*item_.timestamp);
        if (!ms) {
            ++page_.invalid;
            return;
        }
        TelemetryFrame& f = page_.frames.emplace_back();
        f.hex = std::move(*item_.frame);
        f.timeMs = *ms;
        f.observer = std::move(item_.observer);
        // A missing or unreadable station id reads as 0; a missing observer stays empty.
        f.stationId = item_.stationId.value_or(0);
        f.noradId = item_.noradId;
    }

    static constexpr const char* kNoResults = "the answer is a JSON object without a \"results\" list";
    static constexpr const char* kBadNext = "the answer's \"next\" is neither a URL nor null";

    TelemetryPage& page_;
    std::vector<Level> stack_;
    Item item_;
    // Set by the first "results" list; both a second one and an object page without one are
    // refused.
    bool sawResults_ = false;
    std::int64_t integer_ = 0;
    string_t* text_ = nullptr;
    std::string error_;
};

}  // namespace

bool isFrameHex(std::string_view text) {
    // The empty text and odd lengths are refused, so "0A1" fails while "0a1f" passes.
    if (text.empty() || text.size() % 2 != 0) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Takes each <URL> in turn; its parameters run to the next comma outside quotes. Parameter names
// and rel types compare without regard to case, and the first link with rel type "next" wins. For
// `<a>; rel="prev", <b>; rel="next"` the first link fails, at moves past its comma, and b is
// returned.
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
            // A quoted value ends at its closing quote, or at the end of the parameters when there
            // is none. An unquoted value ends at the next ';' and loses trailing blanks.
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
                    // Splits on single spaces; the empty token between two spaces never equals
                    // "next" and is passed over.
                    const std::size_t space = std::min(rels.find(' ', t), rels.size());
                    if (std::string_view(rels).substr(t, space - t) == "next") return std::string(url);
                    t = space + 1;
                }
            }
        }
        // Skips the comma that ended this link's parameters.
        at = end + 1;
    }
    return {};
}

bool parseTelemetryPage(std::string_view body, TelemetryPage& page, std::string& error) {
    page = TelemetryPage{};
    PageReader reader(page);
    // Either a false return from the parser or a message left by the reader means failure. The
    // page is cleared again so the caller is not left with the frames read before the fault.
    if (!json::sax_parse(body.begin(), body.end(), &reader) || !reader.error().empty()) {
        page = TelemetryPage{};
        error = reader.error().empty() ? "the answer is not valid JSON" : reader.error();
        return false;
    }
    return true;
}

}  // namespace orlisk
