#pragma once
// AppList's list of installed applications (the class ALApplicationList of "/usr/lib/libapplist.dylib").
// Callers find the class first (foundation::NSClassFromString("ALApplicationList"), available once the
// library is loaded from the device root) and only then ask for the shared list.
//
// The list's contents (applications, display names, icons) are not here yet: for now the class gives
// its shared object only.
//
// Thread-safety: sharedApplicationList may be called from any thread.

#include <memory>

namespace apps {

class ALApplicationList {
public:
    // sharedApplicationList — one object for the process.
    static std::shared_ptr<ALApplicationList> sharedApplicationList();
};

}  // namespace apps
