#pragma once
// The system log (NSLog): each message becomes one entry, written as one line (the message's own line
// breaks stay inside it) and appended to the device's log file, kSystemLogPath in the current device
// root, as the phone keeps its system log. Standard error belongs to the front ends' own messages: an
// entry is echoed there only while setSystemLogEcho(true) is in force (the program's --verbose), or when
// there is no device root to hold it. The file is
// kept to kSystemLogLimitBytes, as the phone's system log is: an entry that would take it past that
// first moves it to the same name with ".1" added (replacing the one before) and starts a new file.
//
// An entry reads "2015-06-01 12:00:00.123 lumarc[pid:thread] message", the way the phone's console
// shows it. Formatting follows Format.h.
//
// Thread-safety: NSLog may be called from any thread; entries never interleave.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Format.h"

namespace foundation {

inline constexpr std::string_view kSystemLogPath = "/private/var/log/lumarc.log";
inline constexpr std::size_t kSystemLogLimitBytes = 1u << 20;

void NSLogv(std::string_view format, std::span<const FormatArg> args);

// Whether entries are echoed on standard error as well (off by default). Any thread.
void setSystemLogEcho(bool echo);
bool systemLogEcho();

template <class... Args>
void NSLog(std::string_view format, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        NSLogv(format, {});
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        NSLogv(format, list);
    }
}

// For tests: collects the messages (without the date and process prefix) logged from any thread while it
// lives. Several captures may be alive at once; each sees every message. The messages are still written.
class NSLogCapture {
public:
    NSLogCapture();
    ~NSLogCapture();
    NSLogCapture(const NSLogCapture&) = delete;
    NSLogCapture& operator=(const NSLogCapture&) = delete;

    std::vector<std::string> messages() const;
    // Whether some message contains text.
    bool contains(std::string_view text) const;
    void clear();

private:
    friend void NSLogv(std::string_view, std::span<const FormatArg>);
    std::vector<std::string> messages_;  // guarded by the log's own lock
};

}  // namespace foundation
