// orlisk-cli: a small dispatcher over its modes. A mode that takes its own
// options lives in its own app/cli_*.cpp file and gets one line here.
#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli_archive.h"
#include "cli_common.h"
#include "cli_fetch.h"
#include "cli_live.h"
#include "cli_options.h"

namespace orlisk::cli {
namespace {

enum class Mode { Decode, Archive, Fetch, Live, WriteKsy, WriteGrafana };

// The mode follows from the options the arguments give, walked as the modes'
// own tables walk them: the value of an option ("-o --archive") is never
// taken for the option that chooses a mode.
Mode chooseMode(const std::vector<std::string>& args) {
    bool live = false, fetch = false, archive = false, ksy = false, grafana = false;
    OptionTable all;
    for (const OptionTable& mode : {decodeOptionTable(), archiveOptionTable(), fetchOptionTable(),
                                    liveOptionTable(), writeKsyOptionTable(), writeGrafanaOptionTable()}) {
        for (const OptionRow& row : mode.rows) {
            const bool known = std::any_of(all.rows.begin(), all.rows.end(), [&row](const OptionRow& r) {
                return std::find_first_of(r.names.begin(), r.names.end(), row.names.begin(),
                                          row.names.end()) != r.names.end();
            });
            if (known) continue;
            all.rows.push_back({row.names, row.value, [&](const std::string& name, const std::string&) {
                                    live = live || name == "--kiss-tcp" || name == "--kiss-serial";
                                    fetch = fetch || name == "--fetch-satnogs";
                                    archive = archive || name == "--archive";
                                    ksy = ksy || name == "--write-ksy";
                                    grafana = grafana || name == "--write-grafana";
                                    return OptionStatus{};
                                }});
            all.rows.back().emptyValue = true;
        }
    }
    all.operand = [](const std::string&) { return OptionStatus{}; };
    all.lenient = true;
    parseOptions(args, all);
    return ksy       ? Mode::WriteKsy
           : grafana ? Mode::WriteGrafana
           : live    ? Mode::Live
           : fetch   ? Mode::Fetch
           : archive ? Mode::Archive
                     : Mode::Decode;
}

}  // namespace
}  // namespace orlisk::cli

int main(int argc, char** argv) {
    using namespace orlisk::cli;
    const std::vector<std::string> args(argv + 1, argv + argc);
    // A reader that goes away (a closed pipe on standard output) makes a write
    // fail, to be reported with the run's summary and status, in every mode.
    ::signal(SIGPIPE, SIG_IGN);
    guardStandardError();
    switch (chooseMode(args)) {
        case Mode::WriteKsy:
            return runWriteKsy(args);
        case Mode::WriteGrafana:
            return runWriteGrafana(args);
        case Mode::Live:
            return runLiveMode(args);
        case Mode::Fetch:
            return runFetch(args);
        case Mode::Archive:
            return runArchive(args);
        case Mode::Decode:
            break;
    }
    return runDecode(args);
}
