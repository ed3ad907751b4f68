// The memory one telemetry page costs to read: a page of BYTES bytes (default
// 16 MiB, the largest answer the fetch once took) made of the smallest
// objects a hostile server could send ({} each), read as the fetch reads it,
// or with --tree as a whole JSON document tree (as the fetch read pages
// before). Prints the peak resident memory of the process, page included.
//   orlisk_page_parse_bench [--tree] [BYTES]
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "intake/satnogs_telemetry.h"

int main(int argc, char** argv) {
    bool tree = false;
    std::size_t bytes = 16u << 20;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tree") == 0)
            tree = true;
        else
            bytes = std::strtoull(argv[i], nullptr, 10);
    }
    std::string page = "[";
    page.reserve(bytes + 2);
    while (page.size() + 3 < bytes) page += "{},";
    page += "{}]";

    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    std::size_t objects = 0;
    if (tree) {
        const nlohmann::json doc = nlohmann::json::parse(page);
        objects = doc.size();
    } else {
        orlisk::TelemetryPage parsed;
        std::string error;
        if (!orlisk::parseTelemetryPage(page, parsed, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        objects = parsed.invalid + parsed.frames.size();
    }
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    std::printf("%s: %zu bytes, %zu objects; peak resident memory %ld MB (%ld MB before reading)\n",
                tree ? "document tree" : "telemetry page reader", page.size(), objects,
                after.ru_maxrss / 1024, before.ru_maxrss / 1024);
    return 0;
}
