// orlisk-cli: decodes KISS logs and SatNOGS CSV exports in batch, on the same
// code paths as the window, and writes the CSV export (and on request the TLM
// report of one record and the decode dump).
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli_live.h"
#include "decode/decoder.h"
#include "export/atomic_file.h"
#include "export/exports.h"
#include "intake/intake.h"
#include "model/state.h"
#include "model/value_text.h"

#ifndef ORLISK_VERSION
#define ORLISK_VERSION "0.0.0"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: orlisk-cli [--kiss | --satnogs] [-o FILE] [--tlm N] [--dump] [--quiet] FILE...\n"
    "       orlisk-cli --kiss-tcp HOST:PORT | --kiss-serial DEVICE[:BAUD] [-o FILE|-]\n"
    "                  [--capture FILE] [--for SECONDS] [--quiet]     (live mode)\n"
    "\n"
    "Decodes Orlisk beacon frames from KISS log files and SatNOGS CSV exports and\n"
    "writes all records as a semicolon-separated CSV file.\n"
    "\n"
    "Files are read in ascending order, letter case ignored, their records\n"
    "accumulating as in one load run of the window.\n"
    "\n"
    "  --kiss        read every file as a KISS log\n"
    "  --satnogs     read every file as a SatNOGS CSV export\n"
    "                (default: a file ending in .csv is a SatNOGS export, anything\n"
    "                else a KISS log)\n"
    "  -o FILE       write the CSV export to FILE ('-' for standard output);\n"
    "                default: the path of the last file read up to the first '.'\n"
    "                of its name, followed by _tlm.csv\n"
    "  --tlm N       also write the TLM report of record N beside the last file read\n"
    "                (its path up to the first '.' of its name, followed by .tlm)\n"
    "  --dump        write the decode dump orlisk_help.txt in the working directory\n"
    "  --quiet       no summary on standard error\n"
    "  --help        show this text\n"
    "  --version     show the version\n"
    "\n"
    "The decimal separator follows the locale (LC_ALL, LC_NUMERIC, LANG).\n"
    "Exit status: 0 success, 1 an input or output failed, 2 usage error.\n";

int usageError(const std::string& message) {
    std::cerr << "orlisk-cli: " << message << "\nTry 'orlisk-cli --help' for more information.\n";
    return 2;
}

struct Options {
    enum class Kind { ByName, Kiss, Satnogs } kind = Kind::ByName;
    std::string output;
    int tlmRecord = 0;
    bool dump = false;
    bool quiet = false;
    std::vector<std::string> files;
};

bool writeTo(const std::string& path, const std::string& content, bool& failed) {
    if (path == "-") {
        if (std::fwrite(content.data(), 1, content.size(), stdout) != content.size() ||
            std::fflush(stdout) != 0) {
            std::cerr << "orlisk-cli: standard output could not be written: " << std::strerror(errno) << "\n";
            failed = true;
            return false;
        }
        return true;
    }
    const std::string err = orlisk::writeFileAtomically(path, content);
    if (!err.empty()) {
        std::cerr << "orlisk-cli: " << path << " could not be written: " << err << "\n";
        failed = true;
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (orlisk::cli::wantsLiveMode(argc, argv)) return orlisk::cli::runLiveMode(argc, argv);
    Options opt;
    bool kindSeen = false;
    bool endOfOptions = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (endOfOptions || a.empty() || a[0] != '-' || a == "-") {
            opt.files.push_back(a);
        } else if (a == "--") {
            endOfOptions = true;
        } else if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--version") {
            std::cout << "orlisk-cli " ORLISK_VERSION "\n";
            return 0;
        } else if (a == "--kiss" || a == "--satnogs") {
            const auto k = a == "--kiss" ? Options::Kind::Kiss : Options::Kind::Satnogs;
            if (kindSeen && opt.kind != k) return usageError("--kiss and --satnogs exclude each other");
            kindSeen = true;
            opt.kind = k;
        } else if (a == "-o" || a == "--output") {
            if (i + 1 >= argc) return usageError(a + " needs a file name");
            opt.output = argv[++i];
            if (opt.output.empty()) return usageError(a + " needs a file name");
        } else if (a == "--tlm") {
            if (i + 1 >= argc) return usageError("--tlm needs a record number");
            const std::string n = argv[++i];
            int v = 0;
            auto r = std::from_chars(n.data(), n.data() + n.size(), v);
            if (r.ec != std::errc() || r.ptr != n.data() + n.size() || v < 1 ||
                v > orlisk::RecordStore::kCapacity)
                return usageError("--tlm needs a record number from 1 to 20000, not '" + n + "'");
            opt.tlmRecord = v;
        } else if (a == "--dump") {
            opt.dump = true;
        } else if (a == "--quiet" || a == "-q") {
            opt.quiet = true;
        } else {
            return usageError("unknown option '" + a + "'");
        }
    }
    if (opt.files.empty()) return usageError("no input file");

    const orlisk::NumberFormat fmt{orlisk::decimalSeparatorFromEnvironment()};
    auto state = std::make_unique<orlisk::AppState>();
    orlisk::initCatalogue(*state);
    orlisk::sortLoadOrder(opt.files);

    orlisk::IntakeHooks hooks;
    bool failed = false;
    // The outputs are named after the last file that could be read: a missing
    // last file must not name an export that holds the other files' records.
    std::string lastRead;
    const std::string dumpPath = opt.dump ? orlisk::kDecodeDumpName : "";
    for (const std::string& path : opt.files) {
        state->load.currentInputPath = path;
        const bool csv = opt.kind == Options::Kind::Satnogs ||
                         (opt.kind == Options::Kind::ByName &&
                          orlisk::loadKindForPath(path) == orlisk::LoadKind::SatnogsCsv);
        const orlisk::ReadResult r = csv ? orlisk::readSatnogsCsv(*state, path, hooks, dumpPath)
                                         : orlisk::readKissLog(*state, path, hooks, dumpPath);
        if (!r.error.empty()) {
            std::cerr << "orlisk-cli: " << r.error << "\n";
            failed = true;
        }
        if (!r.dumpError.empty()) {
            std::cerr << "orlisk-cli: " << orlisk::kDecodeDumpName << " could not be written: " << r.dumpError
                      << "\n";
            failed = true;
        }
        if (r.opened) lastRead = path;
        if (!opt.quiet && r.opened)
            std::cerr << path << ": " << r.frames << (csv ? " lines read, " : " frames read, ") << r.beacons
                      << " beacons decoded\n";
    }
    if (state->store.skippedBeacons > 0)
        std::cerr << "orlisk-cli: record limit of " << orlisk::RecordStore::kCapacity << " reached, "
                  << state->store.skippedBeacons << " beacon frames skipped\n";

    // Nothing could be read: no export named after a file that is not there.
    if (lastRead.empty()) return 1;

    const std::string& last = lastRead;
    const std::string out = opt.output.empty() ? orlisk::csvExportName(last) : opt.output;
    if (writeTo(out, orlisk::buildCsvExport(*state, fmt), failed) && !opt.quiet && out != "-")
        std::cerr << out << " has been written (" << state->store.recordCount << " records)\n";

    if (opt.tlmRecord > 0) {
        if (opt.tlmRecord > state->store.recordCount) {
            std::cerr << "orlisk-cli: there is no record " << opt.tlmRecord << " ("
                      << state->store.recordCount << " records decoded); no TLM report written\n";
            failed = true;
        } else {
            const std::string name = orlisk::tlmReportName(last);
            const auto fields = orlisk::reportFieldsOf(*state, state->store.record(opt.tlmRecord), fmt);
            if (writeTo(name, orlisk::buildTlmReport(fields), failed) && !opt.quiet)
                std::cerr << name << " has been written\n";
        }
    }
    return failed ? 1 : 0;
}
