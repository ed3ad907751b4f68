// A large text written at its end, for an export of many records. Its room is
// reserved at once but taken from the system only as it is written, in huge
// pages where the system offers them: a 20 MB export then costs a dozen page
// faults instead of thousands, and no copy when it grows.
#pragma once

#include <cstddef>
#include <string_view>

namespace orlisk {

class TextBuffer {
public:
    // Reserves room for `capacity` characters (address space only).
    explicit TextBuffer(std::size_t capacity);
    ~TextBuffer();
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    // Room for at least n more characters at the end; write them there and
    // call commit with their end. Throws std::bad_alloc when there is none.
    char* room(std::size_t n);
    void commit(char* end) { size_ = static_cast<std::size_t>(end - data_); }

    void append(std::string_view text);
    std::string_view view() const { return {data_, size_}; }
    std::size_t size() const { return size_; }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace orlisk
