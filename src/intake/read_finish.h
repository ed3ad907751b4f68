#pragma once

#include "intake/intake.h"

namespace orlisk {

// After a reader: the ID lists of the last decoded frame.
void finishRead(AppState& state, const ReadResult& result);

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
