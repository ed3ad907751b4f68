#pragma once

#include <string>

#include "intake/intake.h"

namespace orlisk {

// After a reader: the ID lists of the last decoded frame and, when asked for, its decode dump.
void finishRead(AppState& state, ReadResult& result, const std::string& dumpPath);

// Runs the hooks' begin and end around a read, whatever happens in between.
class ReadScope {
public:
    explicit ReadScope(IntakeHooks& hooks) : hooks_(hooks) { hooks_.beginRead(); }
    ~ReadScope() { hooks_.endRead(); }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

private:
    IntakeHooks& hooks_;
};

}  // namespace orlisk
