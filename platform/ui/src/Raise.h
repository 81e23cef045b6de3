#pragma once
// The one place where the toolkit raises, as the phone does for a row that does not exist.

#include <string>

#include "foundation/NSException.h"

namespace ui::detail {

[[noreturn]] inline void raiseRangeException(const std::string& reason) {
    throw foundation::NSException(foundation::NSRangeException, reason);
}

}  // namespace ui::detail
