#pragma once
// The one place that opens, replaces and removes files of the device root for the system. A device root
// is outside input, so every file operation stands on these rules:
// - reads follow links only inside the root (DeviceRoot::resolve) and open nothing but a regular file,
//   without ever blocking: a FIFO, socket or device at the name fails at once (EINVAL), a folder with
//   EISDIR;
// - writes, renames and deletions reach their folder without following any link on the way: a link where
//   a folder should be fails the operation (ELOOP) before anything is touched. The root's own aliases
//   ("/var", "/User", "/tmp") are the one exception, and only while each points where the phone's does
//   ("/private/var", "/var/mobile", "/private/var/tmp");
// - a replacement writes a new file, created exclusively under a name nobody can guess, in the target's
//   own folder, and renames it over the name: an existing file or link at the name is never opened or
//   followed, only replaced;
// - a deletion removes the name itself (a link included), never what a link points to.
// Errors are errno values (0 for success).
//
// Thread-safety: every operation may be called from any thread; a DeviceFolder is used by one thread
// at a time.

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

// An open host file descriptor, closed when it goes.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release();

private:
    int fd_ = -1;
};

// A folder of the device root, reached without following links (see above) and held open, so that what
// is done inside it stays there even if names on the way change meanwhile. Names passed to its members
// are single components: "", ".", ".." and names holding "/" fail with EINVAL.
class DeviceFolder {
public:
    // The folder at devicePath; with create, missing folders on the way are made (mode 0755, or exactly
    // createMode when given). ENOTDIR when something else stands there, ELOOP for a link.
    [[nodiscard]] static std::optional<DeviceFolder> open(std::string_view devicePath, bool create, int* err = nullptr,
                                                          std::optional<unsigned> createMode = std::nullopt);

    // The device path it was opened by, aliases replaced ("/private/var/mobile/...").
    const std::string& devicePath() const { return devicePath_; }

    [[nodiscard]] std::optional<DeviceFolder> subfolder(std::string_view name, bool create, int* err = nullptr) const;
    // The item's own status (a link is not followed); none (errno set) when missing.
    std::optional<struct stat> status(std::string_view name) const;
    // Names in the folder, "." and ".." left out, in byte order.
    std::optional<std::vector<std::string>> list(int* err = nullptr) const;

    // A new empty regular file, created exclusively as "<prefix><random>" in this folder and open for
    // writing (and reading); its name goes to *createdName. The caller fills it and renames it into place.
    FileDescriptor createNewFile(std::string_view prefix, unsigned mode, std::string* createdName, int* err = nullptr) const;
    // A new name in this folder for a host file (a hard link; the host path is resolved already).
    [[nodiscard]] int linkHostFile(const std::string& hostSource, std::string_view to) const;
    // A new regular file holding bytes, created exclusively as "<prefix><random>" in this folder; its name
    // goes to *createdName. The data is flushed to the disk before this returns.
    [[nodiscard]] int writeNewFile(std::string_view prefix, std::span<const std::uint8_t> bytes, unsigned mode,
                                   std::string* createdName) const;
    // Atomic replacement of name by a file holding bytes (EISDIR when a folder stands there).
    [[nodiscard]] int replaceFile(std::string_view name, std::span<const std::uint8_t> bytes, unsigned mode) const;
    // Renames the name itself, over whatever stands at to (not a folder).
    [[nodiscard]] int rename(std::string_view from, std::string_view to) const;
    // A second name for the file at from (a link at from is linked itself, never followed).
    [[nodiscard]] int link(std::string_view from, std::string_view to) const;
    // A new folder at name (EEXIST when anything stands there); mode passes through the umask unless
    // exactMode.
    [[nodiscard]] int makeFolder(std::string_view name, unsigned mode, bool exactMode = false) const;
    // Removes a file or link (EISDIR for a folder).
    [[nodiscard]] int remove(std::string_view name) const;
    // Removes the name and, for a real folder, everything below it; links are removed, never entered.
    [[nodiscard]] int removeTree(std::string_view name) const;

    // The regular file at name opened for reading (see the rules above for what fails).
    FileDescriptor openForReading(std::string_view name, int* err = nullptr) const;
    // The regular file at name opened for appending, created (mode) when missing; a link, FIFO or other
    // special file fails without blocking.
    FileDescriptor openForAppending(std::string_view name, unsigned mode, int* err = nullptr) const;

private:
    DeviceFolder(FileDescriptor fd, std::string devicePath) : fd_(std::move(fd)), devicePath_(std::move(devicePath)) {}
    friend class DeviceFiles;
    FileDescriptor fd_;  // O_PATH descriptor of the folder
    std::string devicePath_;
};

class DeviceFiles {
public:
    // Reading, following links inside the root. None (with *err) when no regular file stands there.
    static FileDescriptor openForReading(std::string_view devicePath, int* err = nullptr);
    static std::optional<std::vector<std::uint8_t>> readFile(std::string_view devicePath, int* err = nullptr);
    // A host path that DeviceRoot resolved already (O_NOFOLLOW at the last component, never blocking).
    static FileDescriptor openHostForReading(const std::string& hostPath, int* err = nullptr);
    // Reads all of an open descriptor; none (errno set) on a read error.
    static std::optional<std::vector<std::uint8_t>> readAll(int fd);

    // Atomic replacement of the file at devicePath (see DeviceFolder::replaceFile); with createFolders the
    // missing folders on the way are made first.
    [[nodiscard]] static int replaceFile(std::string_view devicePath, std::span<const std::uint8_t> bytes,
                                         unsigned mode, bool createFolders = false);
    // Removes the item at devicePath (DeviceFolder::removeTree); EPERM for the root itself.
    [[nodiscard]] static int removeItem(std::string_view devicePath);
    // Removes the file or link at devicePath (DeviceFolder::remove: never a folder).
    [[nodiscard]] static int removeFile(std::string_view devicePath);
    // Renames within the root, neither name followed; EXDEV when the folders differ in host file system.
    [[nodiscard]] static int rename(std::string_view fromDevicePath, std::string_view toDevicePath);

    // devicePath split into its folder and last name, lexically ("/a/b/c" -> "/a/b", "c"); none when it
    // is not absolute or names the root.
    static std::optional<std::pair<std::string, std::string>> splitLast(std::string_view devicePath);
};

}  // namespace foundation
