#pragma once
// The graphics library's log lines (bad images, contexts that cannot be made) go to the system log.

#include <string_view>

#include "foundation/NSLog.h"

namespace graphics::detail {

inline void logLine(std::string_view text) { foundation::NSLog("%@", text); }

}  // namespace graphics::detail
