// The files written from the records: output names, the CSV export, the TLM
// report, and writing a file so that it replaces the old one whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "export/atomic_file.h"
#include "export/exports.h"
#include "intake/intake.h"
#include "model/state.h"
#include "synth.h"
#include "test_util.h"

namespace orlisk {
namespace {

using test::freshState;

namespace fs = std::filesystem;

struct NameCase {
    const char* input;
    const char* csv;
    const char* tlm;
};
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.input;
}

class OutputNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(OutputNames, CutAtTheFirstDotOfTheFileName) {
    // Only the file name's first dot counts: dots in folder names are skipped. A name with no dot
    // is kept whole.
    EXPECT_EQ(csvExportName(GetParam().input), GetParam().csv);
    EXPECT_EQ(tlmReportName(GetParam().input), GetParam().tlm);
}

// Spaces, semicolons and a leading "./" pass through unchanged. An input already ending in ".csv"
// still becomes "_tlm.csv".
INSTANTIATE_TEST_SUITE_P(
    Paths, OutputNames,
    ::testing::Values(
        NameCase{"/logs/pass1.kss", "/logs/pass1_tlm.csv", "/logs/pass1.tlm"},
        NameCase{"/logs/pass1.old.kss", "/logs/pass1_tlm.csv", "/logs/pass1.tlm"},
        NameCase{"/data/old.logs/pass1.old.kss", "/data/old.logs/pass1_tlm.csv", "/data/old.logs/pass1.tlm"},
        NameCase{"/data/old.logs/pass1", "/data/old.logs/pass1_tlm.csv", "/data/old.logs/pass1.tlm"},
        NameCase{"pass1", "pass1_tlm.csv", "pass1.tlm"}, NameCase{"pass7.csv", "pass7_tlm.csv", "pass7.tlm"},
        NameCase{"a.b/c", "a.b/c_tlm.csv", "a.b/c.tlm"},
        NameCase{"./x y;z.kss", "./x y;z_tlm.csv", "./x y;z.tlm"}));

// A store of known records for the exports.
void addRecord(AppState& state, const std::string& time,
               std::initializer_list<std::pair<int, double>> values) {
    // Grows the store by one record.
    state.store.resize(state.store.recordCount() + 1);
    BeaconRecord& rec = state.store.record(state.store.recordCount());
    // Clears all values, so only the listed fields are non-zero.
    rec.values.fill(0.0);
    rec.time = time;
    for (auto [f, v] : values) rec.values[static_cast<std::size_t>(f)] = v;
}

TEST(CsvExport, HeaderNames94CellsAndEndsWithCrLf) {
    auto state = freshState();
    const std::string out = buildCsvExport(*state, NumberFormat{});
    const auto lines = test::crlfLines(out);
    // With no records, the header is the only line.
    ASSERT_EQ(lines.size(), 1u);  // header only for an empty store
    const auto head = test::cells(lines[0]);
    // "time" followed by one caption per shown field. Cell k + 1 holds field k.
    ASSERT_EQ(head.size(), 94u);
    EXPECT_EQ(head[0], "time");
    EXPECT_EQ(head[1], "Runtime");
    EXPECT_EQ(head[34], "MCU Temperature");
    EXPECT_EQ(head[53], "5V ADCS Curr");
    // Both angular-rate groups share the caption, which is why the header is not used to look up
    // columns.
    EXPECT_EQ(head[68], "Angular Rate X");
    EXPECT_EQ(head[77], "Angular Rate X");
    EXPECT_EQ(head[92], "Busy Status");
    EXPECT_EQ(head[93], "Detection");
    // The header, like the data lines, ends with a separator before the CR LF.
    EXPECT_EQ(out.substr(out.size() - 24), "Busy Status;Detection;\r\n");
}

TEST(CsvExport, DataLinesHold202CellsInStoreOrder) {
    auto state = freshState();
    // Field 200 lies beyond the header's fields but still gets a data cell.
    addRecord(*state, "2026-06-09 10:00:00 UTC", {{0, 300}, {33, 23.456}, {1, 1}, {64, -12.5}, {200, 0.015}});
    addRecord(*state, "2026-06-09 10:00:10 UTC", {{0, 301}, {73, -0.0049}});
    // The same store is exported once with each decimal separator.
    for (const auto& [fmt, sep] : {std::pair{NumberFormat{'.'}, '.'}, std::pair{NumberFormat{','}, ','}}) {
        const auto lines = test::crlfLines(buildCsvExport(*state, fmt));
        ASSERT_EQ(lines.size(), 3u);
        const auto r1 = test::cells(lines[1]);
        // The time followed by 201 values, far more cells than the 94 of the header.
        ASSERT_EQ(r1.size(), 202u);
        const std::string d = std::string(1, sep);
        EXPECT_EQ(r1[0], "2026-06-09 10:00:00 UTC");
        // Every value has exactly two decimals, whole numbers included.
        EXPECT_EQ(r1[1], "300" + d + "00");
        EXPECT_EQ(r1[2], "1" + d + "00");
        EXPECT_EQ(r1[3], "0" + d + "00");
        EXPECT_EQ(r1[34], "23" + d + "46");
        EXPECT_EQ(r1[65], "-12" + d + "50");
        // 0.015 shows as 0.02.
        EXPECT_EQ(r1[201], "0" + d + "02");
        const auto r2 = test::cells(lines[2]);
        EXPECT_EQ(r2[1], "301" + d + "00");
        EXPECT_EQ(r2[74], "0" + d + "00");  // no sign on a value that rounds to zero
    }
    // The export holds the records there are.
    state->store.resize(1);
    EXPECT_EQ(test::crlfLines(buildCsvExport(*state, NumberFormat{})).size(), 2u);
}

ReportFields reportWith(const AppState& state, std::initializer_list<std::pair<int, std::string>> values) {
    ReportFields f;
    // Every shown field gets its caption and unit. Value text is set only for the listed ones and
    // otherwise stays default.
    for (int i = 0; i < kShownFieldCount; ++i) {
        f[static_cast<std::size_t>(i)].caption = state.catalogue.caption(i);
        f[static_cast<std::size_t>(i)].unit = state.catalogue.unit(i);
    }
    for (const auto& [i, v] : values) f[static_cast<std::size_t>(i)].value = v;
    return f;
}

TEST(TlmReport, LayoutOfTheLines) {
    auto state = freshState();
    const auto lines = test::crlfLines(
        buildTlmReport(reportWith(*state, {{0, "360"}, {1, "True"}, {52, "120"}, {53, "85"}, {92, "1"}})));
    // Three head lines, then 46 lines of two fields each, then field 92 alone, for 93 fields.
    ASSERT_EQ(lines.size(), 3u + 46u + 1u);
    // The title is padded to 52 characters, the width of one field's columns: 32 + 10 + 10.
    EXPECT_EQ(lines[0].size(), 52u);
    EXPECT_NE(lines[0].find("Orlisk"), std::string::npos);
    EXPECT_EQ(lines[1], std::string(52, '='));
    EXPECT_EQ(lines[2], "");
    // The left field takes caption 32, value 10 and unit 10, then " |  ". The right field takes
    // caption 32, value 10 and unit only 8: 52 + 4 + 50 = 106.
    const std::string fields01 = "Runtime" + std::string(25, ' ') + "360" + std::string(7, ' ') +
                                 std::string(10, ' ') + " |  " + "ADCS 5V enabled" + std::string(17, ' ') +
                                 "True" + std::string(6, ' ') + std::string(8, ' ');
    EXPECT_EQ(fields01.size(), 106u);
    EXPECT_EQ(lines[3], fields01);
    // Fields 52 and 53 stand on line 4 + 26.
    EXPECT_EQ(lines[3 + 26], "5V ADCS Curr" + std::string(20, ' ') + "120" + std::string(7, ' ') + "mA" +
                                 std::string(8, ' ') + " |  " + "3V3 ADCS Curr" + std::string(19, ' ') +
                                 "85" + std::string(8, ' ') + "mA" + std::string(6, ' '));
    // Field 92 alone on the last line, its three columns padded.
    EXPECT_EQ(lines.back(),
              "Detection" + std::string(23, ' ') + "1" + std::string(9, ' ') + std::string(10, ' '));
    // Every paired line is exactly 106 characters. The last line is shorter because it holds one
    // field.
    for (std::size_t i = 3; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 106u) << i;
}

TEST(TlmReport, LongValuesShiftTheLineAndEmptyValuesArePadded) {
    auto state = freshState();
    const auto lines = test::crlfLines(buildTlmReport(reportWith(*state, {{0, "123456789012"}})));
    // A 12-character value overflows its 10-wide column by 2, giving 108.
    EXPECT_EQ(lines[3].size(), 108u);
    EXPECT_EQ(lines[3].substr(32, 12), "123456789012");
    EXPECT_EQ(lines[3].substr(44, 10), std::string(10, ' '));  // the unit column follows at once
    EXPECT_EQ(lines[3].substr(54, 4), " |  ");
    // No values at all: every value column is 10 spaces.
    const auto empty = test::crlfLines(buildTlmReport(reportWith(*state, {})));
    // Both value columns are spaces, at 32 for the left field and within the right field's columns
    // at 90.
    EXPECT_EQ(empty[3].substr(32, 10), std::string(10, ' '));
    EXPECT_EQ(empty[3].substr(90, 10), std::string(10, ' '));
    EXPECT_EQ(empty[3].size(), 106u);
}

TEST(TlmReport, ReportFieldsOfARecordUseTheDisplayKinds) {
    auto state = freshState();
    addRecord(*state, "t", {{0, 360}, {1, 1}, {33, 23.456}, {61, 7400}, {73, 0.00001}});
    // ',' is the decimal separator here.
    const ReportFields f = reportFieldsOf(*state, state->store.record(1), NumberFormat{','});
    EXPECT_EQ(f[0].value, "360");
    EXPECT_EQ(f[1].value, "True");
    // Field 2 was never set, so its 0 shows as a flag text.
    EXPECT_EQ(f[2].value, "False");
    EXPECT_EQ(f[33].value, "23,46");
    EXPECT_EQ(f[61].value, "7400");
    EXPECT_EQ(f[61].unit, "mV");
    // A value this small is shown in exponent form, not with two decimals.
    EXPECT_EQ(f[73].value, "1E-05");
    EXPECT_EQ(f[76].unit, "deg/s");
}

TEST(PadRight, NeverCuts) {
    // Pads with spaces on the right up to the width.
    EXPECT_EQ(padRight("mA", 10), "mA" + std::string(8, ' '));
    EXPECT_EQ(padRight("", 8), std::string(8, ' '));
    const std::string forty(40, 'x');
    // A text longer than the width is returned unchanged. Zero or negative widths do the same.
    EXPECT_EQ(padRight(forty, 32), forty);
    EXPECT_EQ(padRight("abc", 3), "abc");
    EXPECT_EQ(padRight("abc", 0), "abc");
    EXPECT_EQ(padRight("abc", -4), "abc");
}

std::vector<std::string> entriesOf(const std::string& dir) {
    std::vector<std::string> names;
    // Includes hidden names, so a leftover temporary file starting with '.' shows up.
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AtomicFile, ReplacesAnExistingFileWhole) {
    test::TempDir dir;
    test::writeFile(dir / "out.csv", std::string(10000, 'o'));
    // An empty string means success. Any other text is the reason for the failure.
    EXPECT_EQ(writeFileAtomically(dir / "out.csv", "new"), "");
    EXPECT_EQ(test::readFile(dir / "out.csv"), "new");
    // Empty content still creates the file.
    EXPECT_EQ(writeFileAtomically(dir / "fresh.csv", ""), "");
    EXPECT_EQ(test::readFile(dir / "fresh.csv"), "");
    EXPECT_EQ(entriesOf(dir.path()),
              (std::vector<std::string>{"fresh.csv", "out.csv"}));  // no temp file left
}

TEST(AtomicFile, FailsWithoutLeavingAnythingBehind) {
    // Failures that hold for root too: the parent is a regular file, the target
    // is a directory, the directory does not exist, the name is empty.
    test::TempDir dir;
    test::writeFile(dir / "plain", "x");
    fs::create_directory(dir / "adir");
    // The reason is the system's own text, for the window and the CLI to show.
    EXPECT_EQ(writeFileAtomically(dir / "plain/out.csv", "data"), "Not a directory");
    EXPECT_EQ(writeFileAtomically(dir / "adir", "data"), "Is a directory");
    EXPECT_EQ(writeFileAtomically(dir / "missing/out.csv", "data"), "No such file or directory");
    EXPECT_EQ(writeFileAtomically("", "data"), "no file name");
    // The failed writes left the directory, the plain file and the folder listing exactly as they
    // were.
    EXPECT_TRUE(fs::is_directory(dir / "adir"));
    EXPECT_TRUE(fs::is_empty(dir / "adir"));
    EXPECT_EQ(test::readFile(dir / "plain"), "x");
    EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"adir", "plain"}));
}

TEST(AtomicFile, WritesIntoAFifoInsteadOfReplacingIt) {
    // A target that is not a regular file (a FIFO here; /dev/null or a terminal
    // for a user) is written into: renaming over it would put a plain file in
    // place of the device node.
    test::TempDir dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Holding both ends keeps the writer from blocking and the test from hanging.
    const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(writeFileAtomically(fifo, "through the pipe"), "");
    char buf[64];
    const ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    // A failed read returns -1, and the guard turns it into an empty string instead of a huge
    // length.
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "through the pipe");
    struct stat st {};
    // lstat checks the node itself, so a plain file put in its place would fail this.
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // No temporary file was made beside the FIFO.
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"pipe"});
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    // Keeps the setuid, setgid and sticky bits as well as the permissions. A failed stat gives
    // 07777, which no test expects, so a missing file fails the check.
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 07777;
}

// Sets the umask for one test and puts the old one back.
struct UmaskSwap {
    // umask returns the previous mask, which the destructor puts back.
    explicit UmaskSwap(mode_t mask) : saved(umask(mask)) {}
    ~UmaskSwap() { umask(saved); }
    mode_t saved;
};

TEST(AtomicFile, ReplacedFileKeepsItsPermissionBits) {
    test::TempDir dir;
    // Any mode other than 0600 shows that the mode was copied from the old file, not made by the
    // umask.
    const UmaskSwap mask(077);  // would make any new file 0600
    // 0444 is included: a read-only file is still replaced, because the new content arrives by
    // rename, not by writing into it.
    for (const mode_t mode : {0600, 0640, 0644, 0664, 0755, 0444}) {
        SCOPED_TRACE(mode);
        const std::string path = dir / "out.csv";
        test::writeFile(path, "old");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        EXPECT_EQ(writeFileAtomically(path, "new"), "");
        EXPECT_EQ(test::readFile(path), "new");
        EXPECT_EQ(modeOf(path), mode);
    }
}

TEST(AtomicFile, NewFileTakesTheUmask) {
    test::TempDir dir;
    for (const mode_t m : {022, 027, 002}) {
        const UmaskSwap mask(m);
        const std::string path = dir / ("new" + std::to_string(m));
        EXPECT_EQ(writeFileAtomically(path, "x"), "");
        // For example, 022 gives 0644, 027 gives 0640 and 002 gives 0664.
        EXPECT_EQ(modeOf(path), 0666 & ~m) << m;
    }
}

TEST(AtomicFile, UserOnlyFileIs0600NewOrReplacedAndNeverGoesIntoAPipe) {
    test::TempDir dir;
    const UmaskSwap mask(002);  // would make a new file 0664
    const std::string path = dir / "token";
    EXPECT_EQ(writeFileAtomically(path, "first", FileAccess::UserOnly), "");
    // UserOnly gives 0600 even though the umask would allow 0664.
    EXPECT_EQ(modeOf(path), 0600u);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);  // a file someone opened up
    EXPECT_EQ(writeFileAtomically(path, "second", FileAccess::UserOnly), "");
    // The loosened mode of the old file is not carried over when the access is UserOnly.
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(test::readFile(path), "second");

    const std::string fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    // With UserOnly, a target that is not a regular file is refused instead of written into.
    EXPECT_EQ(writeFileAtomically(fifo, "secret", FileAccess::UserOnly), "not a regular file");
    char buf[16];
    // A non-blocking read of an empty FIFO fails instead of waiting.
    EXPECT_EQ(read(fd, buf, sizeof buf), -1);  // nothing went into it
    close(fd);
    EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"pipe", "token"}));
}

TEST(AtomicFile, SymbolicLinkKeepsTheLinkAndReplacesItsTarget) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link, what it points to
        std::string written;                                     // the path given to the write
        std::string target;                                      // the file that must hold the text
    };
    const std::vector<Case> cases = {
        {"absolute", {{"out.csv", "@/data/real.csv"}}, "out.csv", "data/real.csv"},
        {"relative", {{"out.csv", "data/real.csv"}}, "out.csv", "data/real.csv"},
        {"relative to the link's folder",
         {{"data/link.csv", "../other/real.csv"}},
         "data/link.csv",
         "other/real.csv"},
        {"chain", {{"a.csv", "b.csv"}, {"b.csv", "data/real.csv"}}, "a.csv", "data/real.csv"},
        {"dangling", {{"out.csv", "data/missing.csv"}}, "out.csv", "data/missing.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        fs::create_directory(dir / "data");
        fs::create_directory(dir / "other");
        for (const char* real : {"data/real.csv", "other/real.csv"}) {
            test::writeFile(dir / real, "old");
            ASSERT_EQ(chmod((dir / real).c_str(), 0640), 0);
        }
        for (const auto& [link, to] : c.links) {
            // A leading '@' marks an absolute target made from the temporary folder's path. Other
            // targets are relative to the link's own folder.
            const std::string dest = to.front() == '@' ? dir.path() + to.substr(1) : to;
            ASSERT_EQ(symlink(dest.c_str(), (dir / link).c_str()), 0);
        }
        // The write goes through the link, or through each link of a chain, to the file it finally
        // names.
        EXPECT_EQ(writeFileAtomically(dir / c.written, "new"), "");
        EXPECT_EQ(test::readFile(dir / c.target), "new");
        // Each link is still a link, so the link itself was not replaced by a plain file.
        for (const auto& l : c.links) EXPECT_TRUE(fs::is_symlink(dir / l.first)) << l.first;
        if (std::string(c.name) != "dangling") {
            // A dangling target did not exist before the write, so its mode comes from the umask
            // and is not checked.
            EXPECT_EQ(modeOf(dir / c.target), 0640u);
        }
        // Nothing else was touched and no temporary file is left.
        for (const char* real : {"data/real.csv", "other/real.csv"})
            if (c.target != real) {
                EXPECT_EQ(test::readFile(dir / real), "old") << real;
            }
        // Temporary names start with '.', so no dotted name in any folder means none was left
        // behind.
        for (const std::string& folder : {dir.path(), dir / "data", dir / "other"})
            for (const std::string& name : entriesOf(folder)) EXPECT_NE(name.front(), '.') << name;
    }
}

TEST(AtomicFile, LinkLoopIsAnError) {
    test::TempDir dir;
    ASSERT_EQ(symlink("b.csv", (dir / "a.csv").c_str()), 0);
    ASSERT_EQ(symlink("a.csv", (dir / "b.csv").c_str()), 0);
    // Two links that point at each other give the system's text for a link loop. Nothing new is
    // created.
    EXPECT_EQ(writeFileAtomically(dir / "a.csv", "x"), "Too many levels of symbolic links");
    EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"a.csv", "b.csv"}));
}

// Records the durable steps as they happen, with what the disk holds then.
class RecordingSteps : public detail::DurableSteps {
public:
    // The steps in the order they ran, with the size of the file at each sync.
    std::vector<std::string> log;
    // The path of each temporary file, taken at its sync.
    std::vector<std::string> tempNames;
    // When this is non-zero, syncFile fails with this errno instead of syncing.
    int failSyncWith = 0;

    int syncFile(int fd) override {
        struct stat st {};
        fstat(fd, &st);
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        // On Linux, the descriptor's /proc link names the file it has open, which is the temporary
        // file.
        const std::string tmp = fs::read_symlink(link).string();
        tempNames.push_back(tmp);
        // Records whether the descriptor closes on exec.
        const bool cloexec = (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
        log.push_back("syncFile " + std::to_string(st.st_size) + (cloexec ? " cloexec" : ""));
        if (failSyncWith != 0) {
            errno = failSyncWith;
            return -1;
        }
        // Without a forced failure, the real sync runs.
        return detail::DurableSteps::syncFile(fd);
    }
    int rename(const char* from, const char* to) override {
        // The random temporary name is logged as "temp" so the log can be compared. This needs
        // syncFile to have run first for this file.
        log.push_back(std::string("rename ") + (from == tempNames.back() ? "temp" : from) + " " + to);
        return detail::DurableSteps::rename(from, to);
    }
    int syncDirectory(int fd) override {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        log.push_back("syncDirectory " + fs::read_symlink(link).string());
        return detail::DurableSteps::syncDirectory(fd);
    }
};

TEST(AtomicFile, FileIsOnDiskBeforeItsRenameAndTheFolderAfter) {
    test::TempDir dir;
    // The canonical path makes it match the /proc links, which always show resolved paths.
    const std::string path = fs::canonical(dir.path()).string() + "/out.csv";
    RecordingSteps steps;
    EXPECT_EQ(detail::writeFileAtomically(path, "twelve bytes", steps), "");
    EXPECT_EQ(detail::writeFileAtomically(path, "again", steps), "");
    const std::string folder = fs::path(path).parent_path().string();
    // For each write: the file is synced with its full size, then renamed over the target, then
    // the folder is synced.
    EXPECT_EQ(steps.log, (std::vector<std::string>{"syncFile 12 cloexec", "rename temp " + path,
                                                   "syncDirectory " + folder, "syncFile 5 cloexec",
                                                   "rename temp " + path, "syncDirectory " + folder}));
    // mkostemps' names: beside the target, hidden, six characters nobody can
    // guess, a different one each time, and ".part" at the end.
    ASSERT_EQ(steps.tempNames.size(), 2u);
    for (const std::string& tmp : steps.tempNames) {
        EXPECT_EQ(fs::path(tmp).parent_path().string(), folder);
        const std::string name = fs::path(tmp).filename().string();
        EXPECT_EQ(name.substr(0, 9), ".out.csv.") << name;
        // ".out.csv." takes 9 characters, then six random characters, then ".part" takes 5.
        EXPECT_EQ(name.size(), 9u + 6u + 5u) << name;
        EXPECT_TRUE(name.ends_with(".part")) << name;
    }
    EXPECT_NE(steps.tempNames[0], steps.tempNames[1]);
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"out.csv"});
}

TEST(AtomicFile, FailedSyncLeavesTheOldFile) {
    test::TempDir dir;
    test::writeFile(dir / "out.csv", "old");
    RecordingSteps steps;
    steps.failSyncWith = EIO;
    EXPECT_EQ(detail::writeFileAtomically(dir / "out.csv", "new", steps), "Input/output error");
    // Only the sync ran, for the 3 bytes of "new". A failed sync means no rename.
    EXPECT_EQ(steps.log, std::vector<std::string>{"syncFile 3 cloexec"});  // never renamed
    EXPECT_EQ(test::readFile(dir / "out.csv"), "old");
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"out.csv"});
}

// The streaming form: pieces make the file only on commit; a writer dropped
// half way, or one whose disk failed, leaves the old file and no temporary.
TEST(AtomicFile, StreamedPiecesTakeTheNameOnlyOnCommit) {
    test::TempDir dir;
    const std::string path = dir / "out.csv";
    test::writeFile(path, "old");
    {
        DurableFile file;
        // Opening makes the temporary file beside the target. The target is not touched.
        ASSERT_EQ(file.open(path), "");
        EXPECT_EQ(file.write("half "), "");
        EXPECT_EQ(file.write("written"), "");
        EXPECT_EQ(entriesOf(dir.path()).size(), 2u);  // the temporary beside it
        // The pieces are not visible under the target name before commit.
        EXPECT_EQ(test::readFile(path), "old");
    }
    // Leaving the scope without commit removes the temporary file and keeps the old content.
    EXPECT_EQ(test::readFile(path), "old");
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"out.csv"});

    RecordingSteps failing;
    failing.failSyncWith = ENOSPC;
    // This file uses the steps that fail the sync.
    DurableFile broken(failing);
    ASSERT_EQ(broken.open(path), "");
    EXPECT_EQ(broken.write("new"), "");
    // Writes succeed until commit, where the sync fails with ENOSPC.
    EXPECT_EQ(broken.commit(), "No space left on device");
    EXPECT_EQ(broken.write("more"), "No space left on device");  // the first failure stays
    EXPECT_EQ(test::readFile(path), "old");
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"out.csv"});

    DurableFile file;
    ASSERT_EQ(file.open(path), "");
    for (const char* piece : {"a;", "b;", "c\r\n"}) EXPECT_EQ(file.write(piece), "");
    // Commit syncs and renames, so the target holds the pieces joined in order.
    EXPECT_EQ(file.commit(), "");
    EXPECT_EQ(test::readFile(path), "a;b;c\r\n");
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"out.csv"});
}

}  // namespace
}  // namespace orlisk
