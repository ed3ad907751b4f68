// orlisk-cli's live mode: --kiss-tcp HOST:PORT or --kiss-serial DEVICE[:BAUD].
#pragma once

#include <string>
#include <vector>

#include "cli_options.h"

namespace orlisk::cli {

// The mode's options over options nobody reads: for choosing the mode.
OptionTable liveOptionTable();

int runLiveMode(const std::vector<std::string>& args);

}  // namespace orlisk::cli
