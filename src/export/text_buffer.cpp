/*
 * Keeps the text in an anonymous private mapping whose size is always a multiple of 2 MiB. `room`
 * grows the mapping with mremap, which may move it, so a pointer from `room` lasts only until the
 * next growth. `append` is `room`, copy and `commit` in turn.
 */
#include "export/text_buffer.h"

#include <sys/mman.h>

#include <cstring>
#include <new>

namespace orlisk {

namespace {

// 2 << 20 bytes, that is 2 MiB.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t roundUp(std::size_t n) {
    return (n + kHugePage - 1) / kHugePage * kHugePage;
}

char* mapRoom(std::size_t bytes) {
    void* p =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    ::madvise(p, bytes, MADV_HUGEPAGE);  // a hint: without huge pages all works the same
#endif
    return static_cast<char*>(p);
}

}  // namespace

// A capacity of 0 becomes 1 and then 2 MiB, so the first mapping is never empty.
TextBuffer::TextBuffer(std::size_t capacity) : capacity_(roundUp(capacity < 1 ? 1 : capacity)) {
    data_ = mapRoom(capacity_);
}

TextBuffer::~TextBuffer() {
    if (data_ != nullptr) ::munmap(data_, capacity_);
}

char* TextBuffer::room(std::size_t n) {
    if (capacity_ - size_ < n) {
        // Grows to double the capacity, or to what is needed if that is more: a full 2 MiB buffer
        // asked for 5 MiB more becomes roundUp(7 MiB), which is 8 MiB.
        const std::size_t wanted = roundUp(size_ + n > 2 * capacity_ ? size_ + n : 2 * capacity_);
        void* p = ::mremap(data_, capacity_, wanted, MREMAP_MAYMOVE);
        if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
        ::madvise(p, wanted, MADV_HUGEPAGE);
#endif
        data_ = static_cast<char*>(p);
        capacity_ = wanted;
    }
    return data_ + size_;
}

void TextBuffer::append(std::string_view text) {
    char* p = room(text.size());
    std::memcpy(p, text.data(), text.size());
    commit(p + text.size());
}

}  // namespace orlisk
