// The SiDS form body and the readiness checks, byte for byte.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <vector>

#include "share/sids_form.h"

namespace orlisk {
namespace {

SidsStation readyStation() {
    SidsStation s;
    s.enabled = true;
    s.noradId = "99999";
    s.callsign = "PA3ABC";
    s.latitude = 52.1;
    s.longitude = 4.3;
    return s;
}

TEST(SidsForm, BodyHoldsEveryFieldInOrderEncoded) {
    const std::vector<std::uint8_t> frame{0xA2, 0x00, 0xFF, 0x0F, 0xC0};
    // 2026-12-01T10:00:02.123Z
    const std::int64_t ms = 1796119202123LL;
    EXPECT_EQ(sidsFormBody(readyStation(), ms, frame, "1.0.0"),
              "noradID=99999&source=PA3ABC&timestamp=2026-12-01T10%3A00%3A02.123Z&frame=A200FF0FC0"
              "&locator=longLat&longitude=4.3000E&latitude=52.1000N&version=1.0.0");

    SidsStation odd = readyStation();
    odd.callsign = "  DL1X/P&x=1 ";  // outer spaces go, the rest is encoded, never a field of its own
    odd.latitude = -1.2;
    odd.longitude = -3.5;
    const std::string body = sidsFormBody(odd, 0, frame, "1.0.0 beta");
    EXPECT_NE(body.find("&source=DL1X%2FP%26x%3D1&timestamp=1970-01-01T00%3A00%3A00.000Z&"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("&longitude=3.5000W&latitude=1.2000S&version=1.0.0+beta"), std::string::npos) << body;
}

TEST(SidsForm, TimestampsAndCoordinateTexts) {
    EXPECT_EQ(sidsTimestamp(1796119202123LL), "2026-12-01T10:00:02.123Z");
    EXPECT_EQ(sidsTimestamp(951782400005LL), "2000-02-29T00:00:00.005Z");
    EXPECT_EQ(sidsTimestamp(253402300799999LL), "9999-12-31T23:59:59.999Z");
    EXPECT_EQ(sidsTimestamp(253402300800000LL), "");
    EXPECT_EQ(sidsTimestamp(-1), "");

    struct Case {
        double deg;
        const char* lon;
        const char* lat;
    };
    for (const Case& c :
         {Case{4.3, "4.3000E", "4.3000N"}, Case{-3.5, "3.5000W", "3.5000S"}, Case{0.0, "0.0000E", "0.0000N"},
          Case{-179.99995, "180.0000W", "180.0000S"}, Case{52.123456, "52.1235E", "52.1235N"}}) {
        EXPECT_EQ(sidsLongitudeText(c.deg), c.lon) << c.deg;
        EXPECT_EQ(sidsLatitudeText(c.deg), c.lat) << c.deg;
    }
    // The window's locale may use a decimal comma; the form never does.
    const char* old = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(sidsLatitudeText(52.1), "52.1000N");
    if (old != nullptr) std::setlocale(LC_NUMERIC, "C");
}

TEST(SidsForm, NothingIsReadyUntilEverythingIsSet) {
    EXPECT_EQ(sidsNotReadyReason(readyStation()), "");

    SidsStation off = readyStation();
    off.enabled = false;
    EXPECT_EQ(sidsNotReadyReason(off), "SatNOGS sharing is off");

    SidsStation empty;
    empty.enabled = true;
    EXPECT_EQ(sidsNotReadyReason(empty),
              "SatNOGS sharing needs the NORAD ID, the call sign, the latitude and the longitude; nothing is "
              "sent");
    SidsStation noPos = readyStation();
    noPos.latitude.reset();
    noPos.callsign = "   ";
    EXPECT_EQ(sidsNotReadyReason(noPos),
              "SatNOGS sharing needs the call sign and the latitude; nothing is sent");

    struct Case {
        void (*change)(SidsStation&);
        const char* starts;
    };
    const Case wrong[] = {
        {[](SidsStation& s) { s.noradId = "12a"; }, "the NORAD ID '12a'"},
        {[](SidsStation& s) { s.noradId = "000"; }, "the NORAD ID '000'"},
        {[](SidsStation& s) { s.callsign = "PA3 ABC"; }, "the call sign"},
        {[](SidsStation& s) { s.latitude = 90.5; }, "the latitude"},
        {[](SidsStation& s) { s.longitude = std::numeric_limits<double>::quiet_NaN(); }, "the longitude"},
        {[](SidsStation& s) { s.url = "ftp://db.example/"; }, "the server URL must begin"},
        {[](SidsStation& s) { s.url = "https:///api"; }, "the server URL names no host"},
        {[](SidsStation& s) { s.url = "https://a.example/x\ny"; }, "the server URL holds"},
        {[](SidsStation& s) { s.url.clear(); }, "the server URL is empty"},
        {[](SidsStation& s) { s.url = "https://u:pa/ss@db.example/api/"; }, "the server URL's user name"},
    };
    for (const Case& c : wrong) {
        SidsStation s = readyStation();
        c.change(s);
        const std::string why = sidsNotReadyReason(s);
        EXPECT_EQ(why.rfind(c.starts, 0), 0u) << why;
    }
    SidsStation http = readyStation();
    http.url = "HTTP://127.0.0.1:8080/api/telemetry/";
    EXPECT_EQ(sidsNotReadyReason(http), "");
}

TEST(SidsForm, DegreesAsTyped) {
    struct Case {
        const char* text;
        bool lon;
        std::optional<double> deg;
    };
    const Case cases[] = {
        {"52.1", false, 52.1},         {" -1.2 ", false, -1.2},        {"1.2S", false, -1.2},
        {"52.1 n", false, 52.1},       {"3.5W", true, -3.5},           {"4.3e", true, 4.3},
        {"180", true, 180.0},          {"180.01", true, std::nullopt}, {"91", false, std::nullopt},
        {"3.5W", false, std::nullopt}, {"-3.5W", true, std::nullopt},  {"52,1", false, std::nullopt},
        {"", false, std::nullopt},     {"N", false, std::nullopt},     {"1e1", false, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseDegrees(c.text, c.lon), c.deg) << c.text;
}

TEST(SidsForm, UrlShownWithoutItsUserInfo) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://user:secret@db.example.org/api/telemetry/", "https://db.example.org/api/telemetry/"},
        {"https://u:p@ss@host", "https://host"},
        {"https://db.satnogs.org/api/telemetry/", "https://db.satnogs.org/api/telemetry/"},
        {"https://host/path@not-user-info", "https://host/path@not-user-info"},
        {"https://host:8080/a?b=c@d", "https://host:8080/a?b=c@d"},
        // Passwords with '#', '?' or '/' as typed: QUrl would take part of
        // them for the host, port, path or fragment.
        {"https://user:pa#ss@db.example.org/api/", "https://db.example.org/api/"},
        {"https://user:pa?ss@db.example.org/api/", "https://db.example.org/api/"},
        {"https://user:pa/ss@db.example.org/api/", "https://db.example.org/api/"},
        {"https://user:a/b?c#d@[::1]:8080/x", "https://[::1]:8080/x"},
        {"https://u:p@ss/x@host:443/api/", "https://host:443/api/"},
        // An '@' past user info may still be the password's: hidden too.
        {"http://secret@127.0.0.1:8080/x?a=b@c", "http://c"},
        {"https://u:secret@", "https://"},
    };
    for (const auto& [url, shown] : cases) EXPECT_EQ(sidsUrlForDisplay(url), shown) << url;
}

TEST(SidsForm, ConfIniKeys) {
    SidsStation s;
    std::string problems;
    applyShareConf(
        "\xEF\xBB\xBF# station\r\n"
        "sids = yes\r\n"
        "Sids_Url = http://Example.org/API/\r\n"
        "NORAD_ID=99999\r\n"
        "callsign = pa3abc\r\n"
        "LATITUDE = 52.1N\r\n"
        "longitude = 3.5 W\r\n"
        "IMAGE_PATH = /tmp/\r\n",
        s, problems);
    EXPECT_EQ(problems, "");
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.url, "http://Example.org/API/");
    EXPECT_EQ(s.noradId, "99999");
    EXPECT_EQ(s.callsign, "pa3abc");  // sent as the operator wrote it
    EXPECT_EQ(s.latitude, 52.1);
    EXPECT_EQ(s.longitude, -3.5);

    applyShareConf("SIDS = maybe\nNORAD_ID = x1\nLATITUDE = 100\nLONGITUDE=\n", s, problems);
    EXPECT_EQ(problems,
              "conf.ini: SIDS = maybe: YES or NO expected\n"
              "conf.ini: NORAD_ID = x1: not a NORAD catalogue number\n"
              "conf.ini: LATITUDE = 100: not a latitude (-90 to 90, or N/S)\n"
              "conf.ini: LONGITUDE = : not a longitude (-180 to 180, or E/W)\n");
    EXPECT_TRUE(s.enabled);  // a value that cannot be read changes nothing
    EXPECT_EQ(s.noradId, "99999");
    EXPECT_EQ(s.latitude, 52.1);
}

}  // namespace
}  // namespace orlisk
