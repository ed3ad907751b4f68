#include "cli_common.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "export/atomic_file.h"

namespace orlisk::cli {

int usageError(const std::string& message) {
    std::cerr << "orlisk-cli: " << message << "\nTry 'orlisk-cli --help' for more information.\n";
    return 2;
}

bool writeOutput(const std::string& path, std::string_view content, bool& failed) {
    if (path == "-") {
        if (std::fwrite(content.data(), 1, content.size(), stdout) != content.size() ||
            std::fflush(stdout) != 0) {
            std::cerr << "orlisk-cli: standard output could not be written: " << std::strerror(errno) << "\n";
            failed = true;
            return false;
        }
        return true;
    }
    const std::string err = writeFileAtomically(path, content);
    if (!err.empty()) {
        std::cerr << "orlisk-cli: " << path << " could not be written: " << err << "\n";
        failed = true;
        return false;
    }
    return true;
}

bool hasOption(const std::vector<std::string>& args, std::string_view name) {
    for (const std::string& a : args) {
        if (a == "--") return false;
        if (a == name) return true;
    }
    return false;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace orlisk::cli
