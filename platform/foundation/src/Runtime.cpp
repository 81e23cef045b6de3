#include "foundation/Runtime.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "foundation/DeviceRoot.h"

namespace foundation {

struct LibraryHandle {
    enum class Kind { Real, Marker } kind;
    void* host = nullptr;  // the host loader's handle (Real)
    int opens = 0;         // outstanding dlopen calls; 0 = closed
};

namespace {

constexpr const char* kMarker = "LUMARC-STATIC-LIBRARY";

struct ClassEntry {
    std::string libraryPath;
    LibraryLoading loading;
};

// A library file is known by its host path and inode, so a new device root (or a replaced file) at
// the same place does not inherit an earlier load.
using FileKey = std::pair<std::string, ino_t>;

struct State {
    std::mutex mutex;  // guards everything below
    std::map<std::string, ClassEntry, std::less<>> classes{
        {"ALApplicationList", {Runtime::kAppListLibrary, LibraryLoading::OnDlopen}},
        {"ML3MusicLibrary", {Runtime::kMusicLibraryFramework, LibraryLoading::Linked}},
        {"ML3DatabaseConnection", {Runtime::kMusicLibraryFramework, LibraryLoading::Linked}},
        {"LSApplicationProxy", {Runtime::kMobileCoreServicesFramework, LibraryLoading::Linked}},
    };
    std::set<FileKey> loaded;
    std::map<FileKey, std::unique_ptr<LibraryHandle>> markerHandles;
    std::map<void*, std::unique_ptr<LibraryHandle>> realHandles;  // by host handle
};

State& state() {
    static State s;
    return s;
}

thread_local std::optional<std::string> lastError;

void fail(std::string text) { lastError = std::move(text); }

// The resolved regular file behind a device path, with its key; none when there is none.
std::optional<std::pair<std::string, FileKey>> libraryFile(std::string_view devicePath) {
    auto host = DeviceRoot::resolve(devicePath);
    struct stat st {};
    if (!host || ::lstat(host->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return std::pair{host->string(), FileKey{host->string(), st.st_ino}};
}

std::string firstBytes(const std::string& hostPath, size_t n) {
    std::ifstream in(hostPath, std::ios::binary);
    std::string buf(n, '\0');
    in.read(buf.data(), static_cast<std::streamsize>(n));
    buf.resize(static_cast<size_t>(in.gcount()));
    return buf;
}

int hostMode(int mode) {
    int m = (mode & 2) ? RTLD_NOW : RTLD_LAZY;
    m |= (mode & 8) ? RTLD_GLOBAL : RTLD_LOCAL;
    return m;
}

}  // namespace

void Runtime::registerClass(std::string name, std::string libraryPath, LibraryLoading loading) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.classes[std::move(name)] = ClassEntry{std::move(libraryPath), loading};
}

std::string Runtime::staticLibraryMarker() { return kMarker; }

std::optional<RuntimeClass> NSClassFromString(std::string_view name) {
    auto& s = state();
    ClassEntry entry;
    {
        std::lock_guard lock(s.mutex);
        auto it = s.classes.find(name);
        if (it == s.classes.end()) return std::nullopt;
        entry = it->second;
    }
    RuntimeClass cls{std::string(name), entry.libraryPath};
    if (entry.libraryPath.empty()) return cls;
    auto file = libraryFile(entry.libraryPath);
    if (!file) return std::nullopt;
    if (entry.loading == LibraryLoading::Linked) return cls;
    std::lock_guard lock(s.mutex);
    if (s.loaded.count(file->second) == 0) return std::nullopt;
    return cls;
}

LibraryHandle* dlopen(std::string_view devicePath, int mode) {
    auto file = libraryFile(devicePath);
    if (!file) {
        fail("dlopen(" + std::string(devicePath) + ", " + std::to_string(mode) + "): image not found");
        return nullptr;
    }
    const auto& [hostPath, key] = *file;
    const std::string markerLine = kMarker;
    const std::string head = firstBytes(hostPath, std::max<size_t>(markerLine.size(), 4));
    auto& s = state();
    if (head.compare(0, markerLine.size(), markerLine) == 0) {
        std::lock_guard lock(s.mutex);
        auto& h = s.markerHandles[key];
        if (!h) h = std::make_unique<LibraryHandle>(LibraryHandle{LibraryHandle::Kind::Marker});
        ++h->opens;
        s.loaded.insert(key);
        return h.get();
    }
    if (head.compare(0, 4, "\x7f" "ELF") != 0) {
        fail("dlopen(" + std::string(devicePath) + ", " + std::to_string(mode) + "): not a library");
        return nullptr;
    }
    void* host = ::dlopen(hostPath.c_str(), hostMode(mode));
    if (!host) {
        const char* why = ::dlerror();
        fail("dlopen(" + std::string(devicePath) + ", " + std::to_string(mode) + "): " + (why ? why : "failed"));
        return nullptr;
    }
    std::lock_guard lock(s.mutex);
    auto& h = s.realHandles[host];
    if (!h) h = std::make_unique<LibraryHandle>(LibraryHandle{LibraryHandle::Kind::Real, host});
    ++h->opens;
    s.loaded.insert(key);
    return h.get();
}

void* dlsym(LibraryHandle* handle, std::string_view symbol) {
    if (!handle || handle->opens == 0) {
        fail("dlsym: invalid handle");
        return nullptr;
    }
    if (handle->kind == LibraryHandle::Kind::Marker) {
        fail("dlsym: symbol not found: " + std::string(symbol));
        return nullptr;
    }
    const std::string name(symbol);
    ::dlerror();
    void* p = ::dlsym(handle->host, name.c_str());
    if (!p) fail("dlsym: symbol not found: " + name);
    return p;
}

int dlclose(LibraryHandle* handle) {
    auto& s = state();
    std::unique_lock lock(s.mutex);
    if (!handle || handle->opens == 0) {
        fail("dlclose: invalid handle");
        return -1;
    }
    --handle->opens;
    if (handle->kind == LibraryHandle::Kind::Real) {
        void* host = handle->host;
        lock.unlock();
        ::dlclose(host);  // the host loader counts its own references, one per dlopen above
    }
    return 0;
}

std::optional<std::string> dlerror() { return std::exchange(lastError, std::nullopt); }

}  // namespace foundation
