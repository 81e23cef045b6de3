#pragma once
// Run-time lookup of classes by name and loading of libraries by device path, in place of the phone's
// Objective-C run time and dyld.
//
// The model. Every class that the system's code looks up by name belongs to a library that lives at a
// device path ("/usr/lib/libapplist.dylib",
// "/System/Library/PrivateFrameworks/MusicLibrary.framework/MusicLibrary"). The project compiles those
// classes in; what the device root decides is whether the phone would have them:
// - a class of a library that the program links (LibraryLoading::Linked) is available exactly when the
//   library's file exists in the device root;
// - a class of a library that the program must dlopen first (LibraryLoading::OnDlopen) is available
//   once dlopen() has loaded the library for that file of the current device root, and as long as the
//   file exists;
// - a class registered without a library path is part of the base platform and always available.
// The known platform classes are registered from the start (ALApplicationList, OnDlopen from
// "/usr/lib/libapplist.dylib"; ML3MusicLibrary and ML3DatabaseConnection, Linked, from the MusicLibrary
// framework; LSApplicationProxy, Linked, from MobileCoreServices); registerClass() adds or replaces one.
//
// No code ever comes from the device root. A library counts as present when the device root holds a
// file, or a link (dangling or not), at its path; nothing at that path is opened or read. dlopen() then
// loads the platform's own counterpart from a fixed list, never the file in the root:
// - the libraries this project compiles in (AppList, the MusicLibrary and MobileCoreServices
//   frameworks, and every library path given to registerClass()): dlopen() answers a handle and marks
//   the library loaded; dlsym() finds nothing in it;
// - libmagic ("/usr/lib/libmagic.dylib"): the host's "libmagic.so.1", loaded by the host's loader by
//   that name; dlsym() finds its symbols.
// A path in neither list, a missing file, a folder or another special file fails to load.
//
// The dl* functions share their names with the host's <dlfcn.h>: call them as foundation::dlopen etc.
//
// Thread-safety: all operations may be called from any thread.

#include <optional>
#include <string>
#include <string_view>

namespace foundation {

enum class LibraryLoading { Linked, OnDlopen };

// What NSClassFromString finds: the class's name and the device path of its library ("" for the base
// platform). The class itself is the compiled-in C++ class of that name.
struct RuntimeClass {
    std::string name;
    std::string libraryPath;
    bool operator==(const RuntimeClass&) const = default;
};

class Runtime {
public:
    static constexpr const char* kAppListLibrary = "/usr/lib/libapplist.dylib";
    static constexpr const char* kMusicLibraryFramework =
        "/System/Library/PrivateFrameworks/MusicLibrary.framework/MusicLibrary";
    static constexpr const char* kMobileCoreServicesFramework =
        "/System/Library/Frameworks/MobileCoreServices.framework/MobileCoreServices";
    static constexpr const char* kLibmagicLibrary = "/usr/lib/libmagic.dylib";

    // Adds or replaces the class called name. libraryPath is a device path, or "" for the base platform.
    static void registerClass(std::string name, std::string libraryPath, LibraryLoading loading);
    // What the device generator writes into the file that marks a compiled-in library present (the
    // contents are never looked at: any file or link marks the library present).
    static std::string staticLibraryMarker();
};

// The class called name when it is registered and available on this device (see above); none otherwise.
std::optional<RuntimeClass> NSClassFromString(std::string_view name);

// Opaque; handles live as long as the process (a closed one is still safe to pass back: it fails).
struct LibraryHandle;

// Mode bits as on the phone: 1 lazy, 2 now, 4 local, 8 global (the system's code passes 1).
// Null when the library cannot be loaded; dlerror() then says why.
LibraryHandle* dlopen(std::string_view devicePath, int mode);
// The address of a symbol of a real library; null for a marker library, an unknown symbol or a closed
// handle.
void* dlsym(LibraryHandle* handle, std::string_view symbol);
// 0 on success. A real library stays mapped in the host once loaded (the platform keeps one reference
// of its own, so loading it again costs only a count); a marker library stays loaded, as Objective-C
// libraries do on the phone.
int dlclose(LibraryHandle* handle);
// The last failure of this thread's dlopen/dlsym/dlclose, cleared by the call; none when there was none.
std::optional<std::string> dlerror();

}  // namespace foundation
