#include "foundation/NSLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "foundation/DeviceFiles.h"
#include "foundation/DeviceRoot.h"

namespace foundation {

namespace {

struct LogState {
    std::mutex mutex;  // orders entries and guards `captures` and every capture's messages
    std::vector<NSLogCapture*> captures;
    std::atomic<bool> echo{false};
};

LogState& state() {
    static LogState* s = new LogState;  // never destroyed: threads may log while the process exits
    return *s;
}

std::string prefix() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&t, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s.%03d %s[%d:%ld] ", date, static_cast<int>(ms), program_invocation_short_name,
                  static_cast<int>(::getpid()), static_cast<long>(::syscall(SYS_gettid)));
    return buf;
}

void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void appendToLogFile(std::string_view line) {
    // The log's folder is reached without links and the file opened without following one or
    // blocking: a link or FIFO in the log's place makes the entry go to standard error only.
    auto split = DeviceFiles::splitLast(kSystemLogPath);
    if (!split) return;
    auto folder = DeviceFolder::open(split->first, true);
    if (!folder) return;
    const std::string& name = split->second;
    FileDescriptor fd = folder->openForAppending(name, 0644);
    if (!fd) return;
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && st.st_size > 0 &&
        static_cast<std::size_t>(st.st_size) + line.size() > kSystemLogLimitBytes) {
        // The writers all hold the log's lock, so nothing is appended between the rename and the reopen.
        // Only the file just opened moves aside, never what another name came to stand for meanwhile;
        // where the rename fails the entry still goes to the full file.
        auto now = folder->status(name);
        if (now && now->st_ino == st.st_ino && now->st_dev == st.st_dev && folder->rename(name, name + ".1") == 0) {
            fd = folder->openForAppending(name, 0644);
            if (!fd) return;
        }
    }
    writeAll(fd.get(), line);
}

}  // namespace

void NSLogv(std::string_view format, std::span<const FormatArg> args) {
    std::string message = formatWithArguments(format, args);
    std::string line = prefix() + message;
    if (line.back() != '\n') line += '\n';

    LogState& s = state();
    std::lock_guard lock(s.mutex);
    // Without a device root the entry has nowhere else to go.
    if (s.echo.load(std::memory_order_relaxed) || DeviceRoot::current().empty()) writeAll(STDERR_FILENO, line);
    appendToLogFile(line);
    for (NSLogCapture* capture : s.captures) capture->messages_.push_back(message);
}

void setSystemLogEcho(bool echo) { state().echo.store(echo, std::memory_order_relaxed); }

bool systemLogEcho() { return state().echo.load(std::memory_order_relaxed); }

NSLogCapture::NSLogCapture() {
    std::lock_guard lock(state().mutex);
    state().captures.push_back(this);
}

NSLogCapture::~NSLogCapture() {
    std::lock_guard lock(state().mutex);
    auto& list = state().captures;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

std::vector<std::string> NSLogCapture::messages() const {
    std::lock_guard lock(state().mutex);
    return messages_;
}

bool NSLogCapture::contains(std::string_view text) const {
    std::lock_guard lock(state().mutex);
    return std::any_of(messages_.begin(), messages_.end(),
                       [&](const std::string& m) { return m.find(text) != std::string::npos; });
}

void NSLogCapture::clear() {
    std::lock_guard lock(state().mutex);
    messages_.clear();
}

}  // namespace foundation
