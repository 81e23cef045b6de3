#pragma once
// An error report, as the phone's NSError carries it: a domain, a code and a description, plus user
// information (the file path concerned, for file errors). Platform operations hand it back through an
// optional out-value (`std::optional<NSError>* error`, may be null); their result says whether they failed.

#include <string>

#include "foundation/PlistValue.h"

namespace foundation {

inline constexpr const char* NSCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr const char* NSPOSIXErrorDomain = "NSPOSIXErrorDomain";
inline constexpr const char* NSFilePathErrorKey = "NSFilePath";
inline constexpr const char* NSUnderlyingErrorKey = "NSUnderlyingError";  // the POSIX errno, as an integer

// The file-system codes of NSCocoaErrorDomain that the file operations report.
enum NSFileErrorCode : long {
    NSFileNoSuchFileError = 4,
    NSFileReadUnknownError = 256,
    NSFileReadNoPermissionError = 257,
    NSFileReadNoSuchFileError = 260,
    NSFileWriteUnknownError = 512,
    NSFileWriteNoPermissionError = 513,
    NSFileWriteFileExistsError = 516,
    NSFileWriteOutOfSpaceError = 640,
};

struct NSError {
    std::string domain;
    long code = 0;
    std::string localizedDescription;
    PlistValue::Dictionary userInfo;

    // The user-information dictionary as "%@" shows it.
    std::string userInfoDescription() const;
    // What "%@" shows: Error Domain=D Code=C "description" UserInfo={...}
    std::string description() const;
};

}  // namespace foundation
