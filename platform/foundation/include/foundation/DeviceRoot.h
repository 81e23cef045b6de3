#pragma once
// The device root: the host folder that stands for the phone's whole file system. The system's code
// uses the phone's absolute paths ("/User/Media/...", "/private/var/mobile/..."); every platform
// operation that touches a file resolves its path here first, so nothing reaches outside the root.
//
// Resolution follows the phone's rules inside the root: ".." stops at "/", and symbolic links are
// followed component by component, an absolute link target being a device path ("/var" -> "/private/var"),
// a relative one relative to the link's folder. No link or ".." can lead outside the root.
//
// Thread-safety: setCurrent() is called at start-up (or by a test) before other threads use the root;
// the other operations are safe from any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

class DeviceRoot {
public:
    // REQUIRES: hostFolder is an existing folder. Replaces the process-wide root.
    static void setCurrent(const std::filesystem::path& hostFolder);
    // Forgets the root: afterwards every resolution gives none (tests restore this state).
    static void clearCurrent();
    // The current root's host folder (canonical), empty when none was set.
    static std::filesystem::path current();

    // The host path for a device path, with every link inside it followed and confined to the root;
    // the last component is followed too unless followLastLink is false (for lstat-like operations and
    // for removing or reading a link itself); a trailing "/" always follows it, as on the phone.
    // Missing components are fine (the path of a file still to create). None when the path is not
    // absolute, no root is set, or a link loop is met (more than 40 links on the way).
    static std::optional<std::filesystem::path> resolve(std::string_view devicePath, bool followLastLink = true);

    // The device path of a host path that lies inside the root ("/" for the root itself); none outside
    // it or when no root is set. The answer is normalised ("/a/./b/../c" -> "/a/c") but not resolved.
    static std::optional<std::string> devicePathOf(const std::filesystem::path& hostPath);

    // What NSString's stringByResolvingSymlinksInPath gives: the device path with every link resolved
    // and "." / ".." applied; a leading "/private" is then dropped when the shorter path names the same
    // existing item (so "/var/stash/x" stays "/var/stash/x" although "/var" is a link). A path that is
    // not absolute, or that cannot be resolved, comes back unchanged.
    static std::string devicePathResolvingLinks(std::string_view devicePath);
};

}  // namespace foundation
