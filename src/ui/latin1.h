// The catalogue's and the limits file's texts are Latin-1 bytes.
#pragma once

#include <QString>

#include <string_view>

namespace orlisk::ui {

inline QString latin1(std::string_view s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace orlisk::ui
