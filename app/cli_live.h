// orlisk-cli's live mode: --kiss-tcp HOST:PORT or --kiss-serial DEVICE[:BAUD].
#pragma once

namespace orlisk::cli {

// True when the arguments ask for the live mode.
bool wantsLiveMode(int argc, char** argv);
int runLiveMode(int argc, char** argv);

}  // namespace orlisk::cli
