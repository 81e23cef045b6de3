#pragma once
// The one exception type of the platform layer. Thrown only where the phone's frameworks raise (a row
// that does not exist, an undefined key, a failed save or insertion in the object store), and caught by
// the system's code exactly where it catches the phone's exceptions. Every other failure is a result.

#include <stdexcept>
#include <string>

namespace foundation {

class NSException : public std::runtime_error {
public:
    NSException(std::string name, std::string reason)
        : std::runtime_error(name + ": " + reason), name_(std::move(name)), reason_(std::move(reason)) {}

    const std::string& name() const { return name_; }      // "NSRangeException", ...
    const std::string& reason() const { return reason_; }
    // What "%@" shows for a caught exception.
    std::string description() const { return reason_; }

private:
    std::string name_;
    std::string reason_;
};

inline constexpr const char* NSRangeException = "NSRangeException";
inline constexpr const char* NSInternalInconsistencyException = "NSInternalInconsistencyException";
inline constexpr const char* NSUndefinedKeyException = "NSUnknownKeyException";

}  // namespace foundation
