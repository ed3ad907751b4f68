// The CSV export of a time range of the archive, streamed: memory stays the
// same however many records the range holds.
#pragma once

#include <cstdint>
#include <string>

#include "archive/archive.h"
#include "model/value_text.h"

namespace orlisk {

// Writes the range in time order as the CSV export of those records would be
// written after a load, byte for byte. path "-" is standard output; a file goes
// through the durable writer, so a failure leaves any earlier file of that name
// as it was, and a link or the file's mode is kept. records: the lines written.
bool exportArchiveCsv(MissionArchive& archive, const ArchiveRange& range, const NumberFormat& fmt,
                      const std::string& path, std::int64_t& records, std::string& error);

}  // namespace orlisk
