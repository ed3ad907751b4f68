// The catalogue's and the limits file's texts are Latin-1 bytes.
#pragma once

#include <QString>

#include <string_view>

#include "model/count_text.h"

namespace orlisk::ui {

inline QString latin1(std::string_view s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// "1 frame", "2 frames".
inline QString countText(qulonglong n, std::string_view one, std::string_view many) {
    return latin1(orlisk::countText(n, one, many));
}

}  // namespace orlisk::ui
