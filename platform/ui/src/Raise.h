#pragma once
// The one place where the toolkit raises, as the phone does for a row that does not exist.

#include <stdexcept>
#include <string>

namespace ui::detail {

// Thrown where the phone raises an NSRangeException / NSInternalInconsistencyException.
[[noreturn]] inline void raiseRangeException(const std::string& reason) { throw std::out_of_range(reason); }

}  // namespace ui::detail
