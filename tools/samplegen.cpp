// Writes synthetic Orlisk traffic: a KISS log or a SatNOGS CSV export.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "export/atomic_file.h"
#include "synth.h"

namespace {
// Printed to stderr on every argument error, after which the program exits with status 2.
constexpr const char* kUsage =
    "Usage: orlisk-samplegen kiss|csv FILE [--beacons N] [--other N] [--seed N]\n"
    "                        [--binary-timestamps] [--beacon-length N] [--random-payloads]\n"
    "                        [--oldest-first]\n"
    "Writes a synthetic KISS log or SatNOGS CSV export of Orlisk beacons with\n"
    "plausible values, among other stations' frames. A CSV export is newest line\n"
    "first, as SatNOGS writes them, unless --oldest-first is given.\n";
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string kind = argv[1];
    const std::string path = argv[2];
    orlisk::synth::KissOptions k;
    orlisk::synth::CsvOptions c;
    // CSV output defaults to newest line first here, the opposite of CsvOptions' own default;
    // --oldest-first turns it off again.
    c.newestFirst = true;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        // Reads the following argument as a base-10 number and moves i past it; text that is not a
        // number reads as 0, and a missing value exits at once with status 2.
        auto next = [&]() -> long {
            if (i + 1 >= argc) {
                std::cerr << a << " needs a number\n";
                std::exit(2);
            }
            return std::strtol(argv[++i], nullptr, 10);
        };
        // Options both formats share are written into both structs, because the kind is checked
        // only after parsing; --other means frames per beacon for KISS but a total count of lines
        // for CSV.
        if (a == "--beacons")
            k.beacons = c.beacons = static_cast<int>(next());
        else if (a == "--other")
            k.otherPerBeacon = c.otherLines = static_cast<int>(next());
        else if (a == "--seed")
            k.seed = c.seed = static_cast<std::uint32_t>(next());
        else if (a == "--beacon-length")
            k.beaconLength = c.beaconLength = static_cast<std::size_t>(next());
        else if (a == "--binary-timestamps")
            k.binaryTimestamps = true;
        else if (a == "--oldest-first")
            c.newestFirst = false;
        else if (a == "--random-payloads")
            k.randomPayloads = true;
        else {
            std::cerr << kUsage;
            return 2;
        }
    }
    // An unknown kind is rejected only here, after every option has been read.
    std::string content;
    if (kind == "kiss")
        content = orlisk::synth::kissLog(k);
    else if (kind == "csv")
        content = orlisk::synth::satnogsCsv(c);
    else {
        std::cerr << kUsage;
        return 2;
    }
    // An empty string means the write succeeded; otherwise it holds the error text.
    const std::string err = orlisk::writeFileAtomically(path, content);
    if (!err.empty()) {
        std::cerr << path << " could not be written: " << err << "\n";
        return 1;
    }
    return 0;
}
