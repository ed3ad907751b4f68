// orlisk-cli: a small dispatcher over its modes. A mode that takes its own
// options lives in its own app/cli_*.cpp file and gets one line here.
#include <string>
#include <vector>

#include "cli_archive.h"
#include "cli_common.h"
#include "cli_fetch.h"
#include "cli_live.h"
#include "cli_options.h"

int main(int argc, char** argv) {
    if (orlisk::cli::wantsLiveMode(argc, argv)) return orlisk::cli::runLiveMode(argc, argv);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (orlisk::cli::wantsWriteKsy(args)) return orlisk::cli::runWriteKsy(args);
    if (orlisk::cli::wantsFetch(args)) return orlisk::cli::runFetch(args);
    if (orlisk::cli::wantsArchive(args)) return orlisk::cli::runArchive(args);
    return orlisk::cli::runDecode(args);
}
