// The sharing code's readers under arbitrary bytes: the queue file as it may
// be found after a crash or by hand-editing, the conf.ini sharing keys, and a
// recording's time text. A queue file read once and rewritten reads back the
// same, without a warning; a time from 1970 on that reads becomes a SiDS time
// stamp that reads back to the same millisecond.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "fuzz_check.h"
#include "model/record_time.h"
#include "share/share_queue.h"
#include "share/sids_form.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);

    // A recording's time as sharing reads it: the time stamp in force may go on after its time.
    if (const auto ms = orlisk::parseRecordTime(in, orlisk::TimeTextEnd::Leading); ms && *ms >= 0) {
        const std::string stamp = orlisk::sidsTimestamp(*ms);
        FUZZ_CHECK_MSG(stamp.size() == 24, stamp);
        FUZZ_CHECK(orlisk::parseRecordTime(stamp) == ms);
    }
    orlisk::SidsStation station;
    std::string problems;
    orlisk::applyShareConf(in, station, problems);
    if (station.latitude) FUZZ_CHECK(*station.latitude >= -90.0 && *station.latitude <= 90.0);
    if (station.longitude) FUZZ_CHECK(*station.longitude >= -180.0 && *station.longitude <= 180.0);

    char dir[] = "/tmp/orlisk-fuzz-share-XXXXXX";
    if (::mkdtemp(dir) == nullptr) return 0;
    const std::string path = std::string(dir) + "/q.txt";
    std::ofstream(path, std::ios::binary).write(in.data(), static_cast<std::streamsize>(in.size()));
    std::size_t pending = 0;
    {
        orlisk::ShareQueue q;
        if (q.open(path).empty()) {
            pending = q.pendingCount();
            for (const auto& [seq, e] : q.pending()) {
                FUZZ_CHECK(e.key.size() == 16 && !e.url.empty() && !e.body.empty());
                FUZZ_CHECK(e.url.find_first_of("\t\n") == std::string::npos);
                FUZZ_CHECK(!q.isDone(e.key));
            }
        }
    }
    {
        orlisk::ShareQueue q;
        if (q.open(path).empty()) {
            FUZZ_CHECK_MSG(q.warning().empty(), q.warning());
            FUZZ_CHECK(q.pendingCount() == pending);
        }
    }
    std::remove(path.c_str());
    std::remove((path + ".damaged").c_str());
    ::rmdir(dir);
    return 0;
}
