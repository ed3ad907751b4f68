#include "archive/archive_export.h"

#include <unistd.h>

#include "export/atomic_file.h"
#include "export/exports.h"

namespace orlisk {

namespace {

// Lines go to the file in blocks of this size: large enough that the write
// calls cost nothing, small enough that a million records never sit in memory.
constexpr std::size_t kBlock = std::size_t{1} << 20;

}  // namespace

bool exportArchiveCsv(MissionArchive& archive, const ArchiveRange& range, const NumberFormat& fmt,
                      const std::string& path, std::int64_t& records, std::string& error) {
    records = 0;
    if (path.empty()) {
        error = "no output file name";
        return false;
    }
    DurableFile out;
    if (path == "-") {
        out.openDescriptor(STDOUT_FILENO);
    } else if (std::string err = out.open(path); !err.empty()) {
        error = path + " could not be written: " + err;
        return false;
    }

    std::string buf;
    buf.reserve(kBlock + 4096);
    buf += "time;";
    for (const FieldLayout& f : kBeaconFields) {
        buf += f.caption;
        buf += ';';
    }
    buf += "\r\n";
    std::string writeError;
    auto flush = [&] {
        writeError = out.write(buf);
        buf.clear();
        return writeError.empty();
    };
    BeaconRecord rec;
    std::string readError;
    const bool read = archive.forEachFrame(
        range, 0, false,
        [&](const ArchivedFrame& f) {
            decodeArchivedFrame(f.ax25, f.timeText, rec);
            appendCsvRecord(buf, rec, fmt);
            ++records;
            return buf.size() < kBlock || flush();
        },
        readError);
    // An export cut short by a read or write failure never takes the name.
    if (read && writeError.empty() && flush()) writeError = out.commit();
    if (!read || !writeError.empty()) {
        out.abandon();
        error = !read ? readError
                      : (path == "-" ? std::string("standard output") : path) +
                            " could not be written: " + writeError;
        return false;
    }
    return true;
}

}  // namespace orlisk
