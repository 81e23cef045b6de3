#include "foundation/Runtime.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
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

// What stands in for a device-path library: the project's compiled-in classes, or a host library
// loaded by its fixed name.
struct Counterpart {
    enum class Kind { BuiltIn, Host } kind;
    std::string hostName;  // Host: the name handed to the host's loader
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
    // The fixed list; registerClass() adds its library paths as compiled-in ones.
    std::map<std::string, Counterpart, std::less<>> counterparts{
        {Runtime::kAppListLibrary, {Counterpart::Kind::BuiltIn, {}}},
        {Runtime::kMusicLibraryFramework, {Counterpart::Kind::BuiltIn, {}}},
        {Runtime::kMobileCoreServicesFramework, {Counterpart::Kind::BuiltIn, {}}},
        {Runtime::kLibmagicLibrary, {Counterpart::Kind::Host, "libmagic.so.1"}},
    };
    std::set<FileKey> loaded;
    std::map<FileKey, std::unique_ptr<LibraryHandle>> markerHandles;
    std::map<void*, std::unique_ptr<LibraryHandle>> realHandles;  // by host handle
    // One reference of the host loader's kept for each host library once loaded: the library stays
    // mapped, so a caller that loads and unloads it for every use pays only for the count.
    std::set<void*> resident;
};

State& state() {
    static State s;
    return s;
}

thread_local std::optional<std::string> lastError;

void fail(std::string text) { lastError = std::move(text); }

// The file or link at a device path that marks a library present, with its key; none when there is
// none. Only the name is looked at (lstat): what it holds or points to is the device's business.
std::optional<std::pair<std::string, FileKey>> libraryFile(std::string_view devicePath) {
    auto host = DeviceRoot::resolve(devicePath, false);
    struct stat st {};
    if (!host || ::lstat(host->c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
        return std::nullopt;
    }
    return std::pair{host->string(), FileKey{host->string(), st.st_ino}};
}

// The counterpart for the library at hostPath (already resolved): its list entry is found by
// resolving each listed path the same way, so "/usr/./lib//x" and aliases name the same entry.
// REQUIRES: s.mutex held.
std::optional<Counterpart> counterpartFor(const State& s, std::string_view devicePath, const std::string& hostPath) {
    // A listed path given as it stands resolves as the entry does.
    if (auto it = s.counterparts.find(devicePath); it != s.counterparts.end()) return it->second;
    for (const auto& [path, counterpart] : s.counterparts) {
        auto listed = DeviceRoot::resolve(path, false);
        if (listed && listed->string() == hostPath) return counterpart;
    }
    return std::nullopt;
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
    if (!libraryPath.empty()) s.counterparts.try_emplace(libraryPath, Counterpart{Counterpart::Kind::BuiltIn, {}});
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
    auto& s = state();
    std::optional<Counterpart> counterpart;
    {
        std::lock_guard lock(s.mutex);
        counterpart = counterpartFor(s, devicePath, hostPath);
    }
    if (!counterpart) {
        fail("dlopen(" + std::string(devicePath) + ", " + std::to_string(mode) + "): not a library of this platform");
        return nullptr;
    }
    if (counterpart->kind == Counterpart::Kind::BuiltIn) {
        std::lock_guard lock(s.mutex);
        auto& h = s.markerHandles[key];
        if (!h) h = std::make_unique<LibraryHandle>(LibraryHandle{LibraryHandle::Kind::Marker});
        ++h->opens;
        s.loaded.insert(key);
        return h.get();
    }
    void* host = ::dlopen(counterpart->hostName.c_str(), hostMode(mode));
    if (!host) {
        const char* why = ::dlerror();
        fail("dlopen(" + std::string(devicePath) + ", " + std::to_string(mode) + "): " + (why ? why : "failed"));
        return nullptr;
    }
    std::lock_guard lock(s.mutex);
    if (s.resident.insert(host).second) (void)::dlopen(counterpart->hostName.c_str(), RTLD_LAZY | RTLD_NOLOAD);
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
