// orlisk-cli --archive: importing into the mission archive and exporting a
// time range of it.
#pragma once

#include <string>
#include <vector>

namespace orlisk::cli {

// True when the arguments ask for the archive mode (an --archive option).
bool wantsArchive(const std::vector<std::string>& args);

int runArchive(const std::vector<std::string>& args);

}  // namespace orlisk::cli
