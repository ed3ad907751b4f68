// orlisk-cli --archive A --fetch-satnogs: Orlisk telemetry of every station
// from a SatNOGS DB server into the mission archive, once or every few minutes.
#pragma once

#include <string>
#include <vector>

namespace orlisk::cli {

// True when the arguments ask for a fetch (a --fetch-satnogs option).
bool wantsFetch(const std::vector<std::string>& args);

int runFetch(const std::vector<std::string>& args);

}  // namespace orlisk::cli
