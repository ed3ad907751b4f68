// The SatNOGS decoder description (orlisk.ksy): the copy in the tree is what
// the field table makes, orlisk-cli --write-ksy writes it, and the parser the
// Kaitai Struct compiler makes of it takes and refuses frames as the decoder
// does and reads every field to the decoder's number.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "decode/decoder.h"
#include "intake/intake.h"
#include "intake/kiss_deframer.h"
#include "intake/satnogs_ksy.h"
#include "model/beacon_layout.h"
#include "run_cli.h"
#include "synth.h"
#include "test_util.h"

namespace orlisk {
namespace {

using test::readFile;
using test::runCli;
using test::TempDir;

const std::string kTreeCopy = std::string(ORLISK_SOURCE_DIR) + "/packaging/satnogs/orlisk.ksy";

TEST(SatnogsKsy, TheCopyInTheTreeIsWhatTheFieldTableMakes) {
    EXPECT_TRUE(readFile(kTreeCopy) == satnogsKsy()) << "packaging/satnogs/orlisk.ksy is out of date: run "
                                                        "orlisk-cli --write-ksy packaging/satnogs/orlisk.ksy";
}

TEST(SatnogsKsy, WriteKsyWritesItWholeOrSaysWhyNot) {
    TempDir dir;
    const auto ok = runCli({"--write-ksy", dir / "orlisk.ksy"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.err, "");
    EXPECT_TRUE(readFile(dir / "orlisk.ksy") == satnogsKsy());

    const auto out = runCli({"--write-ksy", "-"});
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_TRUE(out.out == satnogsKsy());

    // An existing file is replaced whole; a folder that is not there is a
    // write failure with its reason, and leaves nothing behind.
    test::writeFile(dir / "old.ksy", "meta:\n  id: old\n");
    EXPECT_EQ(runCli({"--write-ksy", dir / "old.ksy"}).status, 0);
    EXPECT_TRUE(readFile(dir / "old.ksy") == satnogsKsy());
    const auto failed = runCli({"--write-ksy", dir / "missing/orlisk.ksy"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("missing/orlisk.ksy could not be written: No such file or directory"),
              std::string::npos)
        << failed.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

// ---------------------------------------------------------------------------
// The round trip through the Kaitai Struct compiler.

std::vector<std::uint8_t> fromHex(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

// The frames of both samples: every line of the SatNOGS export and every
// data frame of the KISS log (beacons, other stations, time stamps).
std::vector<std::vector<std::uint8_t>> sampleFrames() {
    std::vector<std::vector<std::uint8_t>> frames;
    std::istringstream csv(readFile(std::string(ORLISK_SOURCE_DIR) + "/samples/satnogs-2026-06-09.csv"));
    for (std::string line; std::getline(csv, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 20) frames.push_back(fromHex(std::string_view(line).substr(20)));
    }
    const std::string kss = readFile(std::string(ORLISK_SOURCE_DIR) + "/samples/pass-2026-06-09.kss");
    KissDeframer deframer;
    auto take = [&frames](const KissFrame& f) {
        if (f.bytes.size() > 1 && f.bytes[0] == 0) frames.emplace_back(f.bytes.begin() + 1, f.bytes.end());
    };
    deframer.push(std::span(reinterpret_cast<const std::uint8_t*>(kss.data()), kss.size()), take);
    deframer.finish(take);
    return frames;
}

// Beacons whose bytes after the header are random and whose length runs from
// the bare header to past the last field, so that a field may lie wholly or
// half beyond the frame's end; beacons with one header byte changed; and
// frames cut inside the header.
std::vector<std::vector<std::uint8_t>> randomFrames(std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> anyByte(0, 255);
    const std::size_t header = kSatnogsBeaconHeaderBytes.size();
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::uint32_t i = 0; i < 400; ++i) {
        std::vector<std::uint8_t> f = synth::beaconAx25(synth::plausibleBeacon(rng, 10U * i), 170);
        for (std::size_t k = header; k < f.size(); ++k) f[k] = static_cast<std::uint8_t>(anyByte(rng));
        f.resize(std::uniform_int_distribution<std::size_t>(header, 170)(rng));
        frames.push_back(f);
    }
    for (std::uint32_t i = 0; i < 150; ++i) {
        std::vector<std::uint8_t> f = synth::beaconAx25(synth::plausibleBeacon(rng, 10U * i));
        std::uint8_t& b = f[std::uniform_int_distribution<std::size_t>(0, header - 1)(rng)];
        b = static_cast<std::uint8_t>(b ^ std::uniform_int_distribution<int>(1, 255)(rng));
        frames.push_back(f);
    }
    const std::vector<std::uint8_t> whole = synth::beaconAx25({});
    for (std::size_t n = 0; n < header; ++n) frames.emplace_back(whole.begin(), whole.begin() + n);
    return frames;
}

// What the decoder makes of a frame that comes from SatNOGS: the record, or
// nothing for a frame it refuses.
std::optional<BeaconRecord> decoded(const std::vector<std::uint8_t>& ax25) {
    SatnogsFrameBytes bytes{};
    const std::size_t n = satnogsBeaconBytes(test::hexText(ax25), bytes);
    if (n == 0) return std::nullopt;
    return decodeBeacon(std::span(bytes.data(), n), "");
}

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
    return cells;
}

TEST(SatnogsKsy, KaitaiParsesEveryFrameAsTheDecoderDoes) {
    std::vector<std::vector<std::uint8_t>> frames = sampleFrames();
    const std::size_t samples = frames.size();
    const std::uint32_t seed = 2812;
    for (auto& f : randomFrames(seed)) frames.push_back(std::move(f));

    TempDir dir;
    std::string hexLines;
    for (const auto& f : frames) hexLines += test::hexText(f) + "\n";
    test::writeFile(dir / "frames.txt", hexLines);
    test::CliRunOptions opt;
    opt.program = std::string(ORLISK_SOURCE_DIR) + "/tests/kaitai/ksy_fields.sh";
    opt.timeoutSeconds = 400;  // a first run installs the compiler from npm
    const auto run = runCli({kTreeCopy, dir / "frames.txt", dir.path(), ORLISK_KAITAI_DIR}, opt);
    if (run.status == 77) GTEST_SKIP() << run.err;
    ASSERT_EQ(run.status, 0) << run.err;

    std::istringstream out(run.out);
    std::string line;
    ASSERT_TRUE(std::getline(out, line));
    const std::vector<std::string> head = split(line);
    // The dashboard's names: every field of the table by its stable key, once, in table order.
    std::vector<std::string> keys(head.begin() + 1, head.end());
    std::vector<std::string> tableKeys;
    for (const FieldLayout& f : kBeaconFields) tableKeys.emplace_back(f.key);
    ASSERT_EQ(keys, tableKeys);

    int parsed = 0, refused = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_TRUE(std::getline(out, line)) << "no line for frame " << i;
        const std::vector<std::string> cells = split(line);
        const std::optional<BeaconRecord> record = decoded(frames[i]);
        const std::string where =
            (i < samples ? "sample frame " : "random frame (seed " + std::to_string(seed) + ") ") +
            std::to_string(i) + ": " + test::hexText(frames[i]);
        if (!record) {
            ++refused;
            EXPECT_EQ(cells.at(0), "refused") << where;
            // Refused by its own checks: a `valid` or `contents` of the header,
            // the end of a frame cut short, or a call sign that is no text.
            static const std::set<std::string> kRefusals = {"ValidationNotEqualError", "EOFError",
                                                            "UnicodeDecodeError"};
            EXPECT_TRUE(cells.size() < 2 || kRefusals.count(cells[1]) == 1) << where << "\n" << line;
            continue;
        }
        ++parsed;
        ASSERT_EQ(cells.at(0), "parsed") << where << "\n" << line;
        ASSERT_EQ(cells.size(), keys.size() + 1) << where;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const std::string& cell = cells[k + 1];
            const std::string prefix = keys[k] + "=";
            ASSERT_EQ(cell.rfind(prefix, 0), 0U) << where;
            char* end = nullptr;
            const double v = std::strtod(cell.c_str() + prefix.size(), &end);
            ASSERT_EQ(*end, '\0') << where << ": " << cell;
            // The same double: the description does the decoder's arithmetic.
            EXPECT_EQ(v, record->values[k]) << where << ": " << keys[k];
        }
    }
    // Both kinds of frame came by in numbers.
    EXPECT_GT(parsed, 400);
    EXPECT_GT(refused, 150);
}

}  // namespace
}  // namespace orlisk
