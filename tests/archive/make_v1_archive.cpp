// Writes the version-1 archive fixture: three synthetic beacons, one of them
// heard twice, one without a time.
//   orlisk-make-v1-archive tests/archive/fixtures/archive-v1.sqlite
#include <cstdio>
#include <filesystem>

#include "archive_v1.h"
#include "v1_fixture_frames.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orlisk-make-v1-archive FILE\n");
        return 2;
    }
    std::error_code ec;
    std::filesystem::remove(argv[1], ec);
    orlisk::test::writeVersion1Archive(argv[1], orlisk::test::v1FixtureFrames());
    return 0;
}
