// orlisk-cli --archive A --fetch-satnogs: Orlisk telemetry of every station
// from a SatNOGS DB server into the mission archive, once or every few minutes.
#pragma once

#include <string>
#include <vector>

#include "cli_options.h"

namespace orlisk::cli {

// The mode's options over options nobody reads: for choosing the mode.
OptionTable fetchOptionTable();

int runFetch(const std::vector<std::string>& args);

}  // namespace orlisk::cli
