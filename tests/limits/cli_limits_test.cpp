// orlisk-cli against what a hostile or unlucky user can hand it: more beacons
// than the store holds, file names that a shell would take apart, inputs that
// are no regular files, and exports that fail half way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>

#include "run_cli.h"
#include "synth.h"
#include "test_util.h"

namespace orlisk {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
using test::runCli;
using test::TempDir;

std::string smallKissLog(int beacons = 3) {
    synth::KissOptions k;
    k.beacons = beacons;
    k.otherPerBeacon = 1;
    return synth::kissLog(k);
}

std::string smallCsv(int beacons = 3) {
    synth::CsvOptions c;
    c.beacons = beacons;
    c.otherLines = 2;
    return synth::satnogsCsv(c);
}

std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Every file below dir, for checks that nothing else was created.
std::vector<std::string> filesBelow(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        names.push_back(e.path().lexically_relative(dir));
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CliRecordLimit, BeaconsPastTheStoreAreCountedAndReported) {
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // name, content
    };
    synth::KissOptions k;
    k.beacons = 25000;
    k.otherPerBeacon = 0;
    const std::string big = synth::kissLog(k);
    k.beacons = 15000;
    const std::string kiss15k = synth::kissLog(k);
    synth::CsvOptions c;
    c.beacons = 10000;
    c.otherLines = 0;
    const std::string csv10k = synth::satnogsCsv(c);
    const Case cases[] = {
        {"one KISS log", {{"a.kss", big}}},
        {"a KISS log and a SatNOGS export", {{"a.kss", kiss15k}, {"b.csv", csv10k}}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        std::vector<std::string> args = {"-o", dir / "out.csv"};
        for (const auto& [name, content] : tc.files) {
            test::writeFile(dir / name, content);
            args.push_back(dir / name);
        }
        const CliRun r = runCli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("record limit of 20000 reached, 5000 beacon frames skipped"), std::string::npos)
            << r.err;
        EXPECT_EQ(lineCount(test::readFile(dir / "out.csv")), 20001u);
    }
}

// File names as a shell would misread them: none of them may run anything or
// be taken for an option, and every output lands beside its input.
TEST(CliHostilePaths, ReadAndWrittenAsGivenWithoutRunningAnything) {
    struct Case {
        std::string dir;   // below the test directory
        std::string name;  // the input file
        bool csv;
        std::vector<std::string> prefix;  // arguments before the path
        std::string argPath;              // how the path is passed; empty: absolute
    };
    const Case cases[] = {
        {"with space", "pass one.kss", false, {}, ""},
        {"q'uo\"te", "it's \"here\".kss", false, {}, ""},
        {"semi;colon", "a;b;c.csv", true, {}, ""},
        {"$(touch PWNED)", "$(touch PWNED2).kss", false, {}, ""},
        {"`touch PWNED3`", "x`touch PWNED4`|y>z&.csv", true, {}, ""},
        {"Ørlisk ñ", "pässe-日本.kss", false, {}, ""},
        {"d", "-leading.kss", false, {"--"}, "-leading.kss"},
        {"d2", "-o.csv", true, {}, "./-o.csv"},
        {"-dash dir", "--help.kss", false, {"--tlm", "1", "--"}, "--help.kss"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.dir + "/" + tc.name);
        TempDir top;
        const std::string dir = top / tc.dir;
        fs::create_directories(dir);
        const std::string input = dir + "/" + tc.name;
        test::writeFile(input, tc.csv ? smallCsv() : smallKissLog());
        std::vector<std::string> args = {"--tlm", "1", "--dump"};
        args.insert(args.end(), tc.prefix.begin(), tc.prefix.end());
        args.push_back(tc.argPath.empty() ? input : tc.argPath);
        test::CliRunOptions opt;
        opt.workDir = dir;
        const CliRun r = runCli(args, opt);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string stem = input.substr(0, input.find('.', input.rfind('/')));
        EXPECT_EQ(lineCount(test::readFile(stem + "_tlm.csv")), 4u);
        EXPECT_TRUE(fs::exists(stem + ".tlm"));
        EXPECT_TRUE(fs::exists(dir + "/orlisk_help.txt"));
        // The names hold shell commands that would create these files if run.
        for (const std::string& f : filesBelow(top.path())) {
            const std::string leaf = fs::path(f).filename();
            EXPECT_TRUE(leaf.rfind("PWNED", 0) != 0) << "created: " << f;
        }
    }
}

TEST(CliHostilePaths, LeadingDashWithoutSeparatorIsAUsageError) {
    TempDir dir;
    test::writeFile(dir / "-x.kss", smallKissLog());
    test::CliRunOptions opt;
    opt.workDir = dir.path();
    const CliRun r = runCli({"-x.kss"}, opt);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("unknown option '-x.kss'"), std::string::npos) << r.err;
    EXPECT_EQ(filesBelow(dir.path()), std::vector<std::string>{"-x.kss"});
}

// Inputs that are no regular files, or that cannot be opened or read, each get
// a message naming them; the readable files are still read, nothing hangs.
TEST(CliSpecialInputs, ClearMessageAndTheOtherFilesStillRead) {
    TempDir dir;
    const std::string good = dir / "a-good.kss";
    test::writeFile(good, smallKissLog());
    const std::string fifo = dir / "b-fifo.kss";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string sub = dir / "c-directory.kss";
    fs::create_directory(sub);
    const std::string gone = dir / "d-vanished.kss";  // listed, then removed before the read
    const std::string dangling = dir / "e-dangling.csv";
    fs::create_symlink(dir / "nowhere.csv", dangling);

    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {fifo, fifo + " is not a regular file"},
        {sub, sub + " is a directory, not a file"},
        {gone, gone + " could not be opened: No such file or directory"},
        {dangling, dangling + " could not be opened: No such file or directory"},
        {"/dev/zero", "/dev/zero is not a regular file"},
        // Fails for root too: reading a process's memory at address 0.
        {"/proc/self/mem", "/proc/self/mem could not be read: Input/output error"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.path);
        for (const char* kind : {"--kiss", "--satnogs"}) {
            const CliRun r = runCli({kind, "-o", dir / "out.csv", tc.path, good});
            EXPECT_FALSE(r.timedOut);
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find("orlisk-cli: " + tc.message), std::string::npos) << r.err;
            if (std::string(kind) == "--kiss") {
                EXPECT_EQ(lineCount(test::readFile(dir / "out.csv")), 4u) << "the good file was not read";
            }
        }
    }
}

TEST(CliSpecialInputs, UnreadableFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads files whatever their mode";
    TempDir dir;
    const std::string locked = dir / "locked.kss";
    test::writeFile(locked, smallKissLog());
    ::chmod(locked.c_str(), 0);
    const CliRun r = runCli({locked});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(locked + " could not be opened: Permission denied"), std::string::npos) << r.err;
}

// Outputs that are no regular files: a pipe nobody reads fails at once rather
// than hanging, one that is read gets the export, and a disk, even behind a
// link with the export's name, is never written into.
TEST(CliSpecialOutputs, PipesAndDevices) {
    TempDir dir;
    const std::string input = dir / "pass.kss";
    test::writeFile(input, smallKissLog());
    const std::string fifo = dir / "pipe.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    CliRun r = runCli({"-o", fifo, input});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(fifo + " could not be written: No such device or address"), std::string::npos)
        << r.err;

    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    r = runCli({"-o", fifo, input});  // the export is a few kB: it fits in the pipe
    EXPECT_EQ(r.status, 0) << r.err;
    std::string got(65536, '\0');
    const ssize_t n = ::read(reader, got.data(), got.size());
    ::close(reader);
    got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    EXPECT_EQ(lineCount(got), 4u);
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A block device node of a device that does not exist: nothing can be
    // harmed if the check fails, and the message tells it apart.
    const std::string disk = dir / "disk";
    if (::mknod(disk.c_str(), S_IFBLK | 0600, makedev(7, 250)) != 0) GTEST_SKIP() << "no mknod here";
    fs::create_symlink(disk, dir / "pass_tlm.csv");
    r = runCli({input});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.err.find(dir / "pass_tlm.csv" + " could not be written: not a regular file, terminal or pipe"),
        std::string::npos)
        << r.err;
}

// An export that fails half way never leaves a partial file under the real
// name, and a failure the program sees leaves no temporary file either.
TEST(CliInterruptedExport, RealNameKeepsItsOldContent) {
    TempDir dir;
    const std::string input = dir / "pass.kss";
    test::writeFile(input, smallKissLog(200));
    const std::string exportName = dir / "pass_tlm.csv";
    const std::string old = "an earlier export\r\n";

    struct Case {
        const char* name;
        bool ignoreSignal;  // true: the write fails with EFBIG; false: the process is killed
    };
    for (const Case tc : {Case{"write fails", true}, Case{"process killed", false}}) {
        SCOPED_TRACE(tc.name);
        test::writeFile(exportName, old);
        test::CliRunOptions opt;
        opt.fileSizeLimit = 4096;  // the export is about 200 kB
        opt.ignoreFileSizeSignal = tc.ignoreSignal;
        const CliRun r = runCli({input}, opt);
        EXPECT_EQ(test::readFile(exportName), old);
        std::vector<std::string> left = filesBelow(dir.path());
        if (tc.ignoreSignal) {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(exportName + " could not be written: File too large"), std::string::npos)
                << r.err;
            EXPECT_EQ(left, (std::vector<std::string>{"pass.kss", "pass_tlm.csv"}));
        } else {
            EXPECT_EQ(r.status, 128 + SIGXFSZ);
            // A killed process cannot clean up: what it leaves is its temporary file.
            for (const std::string& f : left)
                EXPECT_TRUE(f == "pass.kss" || f == "pass_tlm.csv" || f.ends_with(".part")) << f;
        }
    }
}

TEST(CliInterruptedExport, OutputThatCannotBeCreated) {
    TempDir dir;
    const std::string input = dir / "pass.kss";
    test::writeFile(input, smallKissLog());
    fs::create_directories(dir / "taken/inner");
    struct Case {
        std::string output;
        std::string message;
    };
    const Case cases[] = {
        {dir / "taken", dir / "taken could not be written: Is a directory"},
        {dir / "missing/out.csv", dir / "missing/out.csv could not be written: No such file or directory"},
        {input + "/out.csv", input + "/out.csv could not be written: Not a directory"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.output);
        const CliRun r = runCli({"-o", tc.output, input});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(tc.message), std::string::npos) << r.err;
        EXPECT_EQ(filesBelow(dir.path()), (std::vector<std::string>{"pass.kss", "taken", "taken/inner"}));
    }
}

}  // namespace
}  // namespace orlisk
