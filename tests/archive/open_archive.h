// Opens the archive at `path` for a test, failing the test with the reason
// when it cannot.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "archive/archive.h"

namespace orlisk::test {

inline std::unique_ptr<MissionArchive> openArchive(const std::string& path,
                                                   ArchiveAccess access = ArchiveAccess::Write) {
    std::string error;
    auto a = MissionArchive::open(path, access, error);
    EXPECT_TRUE(a) << error;
    return a;
}

}  // namespace orlisk::test
