#include "intake/kiss_deframer.h"

namespace orlisk {

// Undoes the escapes of a run of bytes that holds no FEND. FESC TFEND is one
// FEND, FESC TFESC one FESC; after any other byte the FESC stays and that byte
// is read as usual (it may itself start a pair).
void KissDeframer::collect(const std::uint8_t* p, const std::uint8_t* end) {
    if (p == end) return;
    if (escape_) {
        escape_ = false;
        if (*p == TFEND || *p == TFESC) {
            putByte(*p == TFEND ? FEND : FESC);
            ++p;
        } else {
            putByte(FESC);
        }
    }
    while (p < end) {
        const auto* e =
            static_cast<const std::uint8_t*>(std::memchr(p, FESC, static_cast<std::size_t>(end - p)));
        if (e == nullptr) {
            append(p, static_cast<std::size_t>(end - p));
            return;
        }
        append(p, static_cast<std::size_t>(e - p));
        p = e + 1;
        if (p == end) {
            escape_ = true;  // the pair may continue in the next chunk
            return;
        }
        if (*p == TFEND || *p == TFESC) {
            putByte(*p == TFEND ? FEND : FESC);
            ++p;
        } else {
            putByte(FESC);
        }
    }
}

}  // namespace orlisk
