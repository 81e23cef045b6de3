#pragma once
// The file manager, confined to the device root (DeviceRoot.h): every path it takes is a device path
// ("/User/Media/...", "/var/mobile/..."), resolved inside the root, links and ".." included, so no
// operation can reach a host file outside it. A path that is not absolute, or that meets a link loop,
// fails like a missing file.
//
// Failures: operations answer NO / none and, when error is not null, store an NSError there
// (NSCocoaErrorDomain, the NSFile...Error codes of NSError.h, the device path under NSFilePathErrorKey).
// Operations that succeed leave *error untouched.
//
// Which operations follow a final symbolic link, as on the phone: existence tests, reading, listing and
// enumerating follow it; attributes, link reading, removal, copying and moving act on the link itself.
//
// Thread-safety: the object holds no state; any thread may use any instance.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NSData.h"
#include "foundation/NSError.h"
#include "foundation/PlistValue.h"

namespace foundation {

// Keys and values of the attributes dictionary (attributesOfItemAtPath:error:).
inline constexpr const char* NSFileType = "NSFileType";                      // one of the types below
inline constexpr const char* NSFileSize = "NSFileSize";                      // integer, bytes
inline constexpr const char* NSFileModificationDate = "NSFileModificationDate";  // date
inline constexpr const char* NSFilePosixPermissions = "NSFilePosixPermissions";  // integer, e.g. 0644
inline constexpr const char* NSFileReferenceCount = "NSFileReferenceCount";  // integer, hard-link count
inline constexpr const char* NSFileTypeDirectory = "NSFileTypeDirectory";
inline constexpr const char* NSFileTypeRegular = "NSFileTypeRegular";
inline constexpr const char* NSFileTypeSymbolicLink = "NSFileTypeSymbolicLink";
inline constexpr const char* NSFileTypeUnknown = "NSFileTypeUnknown";

// A recursive walk below one folder (enumeratorAtPath:). It yields the path of every entry relative to
// that folder ("a", "a/b.mp3"), each folder before its contents, hidden entries included, the names of
// a folder in byte order; a folder of more than kNamesPerBatch names comes in batches of that many,
// each in byte order, so that the walk holds no more than that of each folder it is in, however
// large the folder. It does not descend into a symbolic link, whether it points to a folder or not:
// the link is yielded as an entry of its own. Folders are read when the walk reaches them (a large
// one batch by batch), so changes made meanwhile may or may not be seen. One thread at a time.
class NSDirectoryEnumerator {
public:
    // The next relative path, or none when the walk is over.
    std::optional<std::string> nextObject();
    // Do not descend into the folder that nextObject() yielded last (nothing happens for a file).
    void skipDescendants();
    // The attributes of the entry that nextObject() yielded last, as the walk saw it (a link is a
    // link): NSFileType only; empty when the entry could not be read or the walk is over.
    PlistValue::Dictionary fileAttributes() const;

    static constexpr std::size_t kNamesPerBatch = 16384;

private:
    friend class NSFileManager;
    struct Level {
        std::string prefix;  // relative path of the folder, "" or ending in "/"
        std::vector<std::string> names;  // the current batch, in byte order
        size_t next = 0;
        std::shared_ptr<void> folder;  // the open folder (a DIR) while names may follow the batch
    };
    explicit NSDirectoryEnumerator(std::string hostRoot);
    void enter(const std::string& hostFolder, std::string prefix);
    void enterPending();
    // The level's next batch, when its folder has one; false when the folder is done.
    static bool refill(Level& level);

    std::string hostRoot_;
    std::vector<Level> stack_;
    std::optional<std::string> pendingFolder_;  // the last folder yielded, entered on the next call
    const char* lastType_ = nullptr;            // NSFileType of the last entry yielded; none unread
};

class NSFileManager {
public:
    NSFileManager() = default;
    // The shared manager. New ones (`[[NSFileManager alloc] init]`) behave the same.
    static std::shared_ptr<NSFileManager> defaultManager();

    bool fileExistsAtPath(std::string_view path) const;
    // isDirectory (may be null) is always written: YES for a folder or a link to one, else NO.
    bool fileExistsAtPathIsDirectory(std::string_view path, bool* isDirectory) const;
    // False also when the path cannot be resolved. Runs the host's access check on the resolved file.
    bool isReadableFileAtPath(std::string_view path) const;
    bool isWritableFileAtPath(std::string_view path) const;

    // attributes: only NSFilePosixPermissions is honoured (default 0755). Without intermediate
    // directories the parent must exist and the folder must not; with them an existing folder is fine.
    [[nodiscard]] bool createDirectoryAtPathWithIntermediateDirectoriesAttributesError(
        std::string_view path, bool createIntermediates, const PlistValue::Dictionary* attributes,
        std::optional<NSError>* error) const;
    // Writes atomically (temporary file + rename); no contents means an empty file. Replaces an existing
    // file. attributes: only NSFilePosixPermissions is honoured (default 0644).
    [[nodiscard]] bool createFileAtPathContentsAttributes(std::string_view path, const NSData* contents,
                                                          const PlistValue::Dictionary* attributes) const;
    std::optional<NSData> contentsAtPath(std::string_view path) const;

    // Removes a file, a link (not its target) or a folder with everything in it.
    [[nodiscard]] bool removeItemAtPathError(std::string_view path, std::optional<NSError>* error) const;
    // A hard link at dstPath to the file at srcPath (a final link of srcPath is followed, so the new
    // name shares the real file). Fails when dstPath exists or srcPath is a folder.
    [[nodiscard]] bool linkItemAtPathToPathError(std::string_view srcPath, std::string_view dstPath,
                                                 std::optional<NSError>* error) const;
    // Copies a file, link or folder tree (links inside are copied as links). Fails when dstPath exists.
    [[nodiscard]] bool copyItemAtPathToPathError(std::string_view srcPath, std::string_view dstPath,
                                                 std::optional<NSError>* error) const;
    // Moves (renames) an item; across host file systems it copies and removes. Fails when dstPath exists.
    [[nodiscard]] bool moveItemAtPathToPathError(std::string_view srcPath, std::string_view dstPath,
                                                 std::optional<NSError>* error) const;

    // The names in a folder (shallow, hidden entries included, byte order); none when it cannot be listed.
    std::optional<std::vector<std::string>> contentsOfDirectoryAtPathError(std::string_view path,
                                                                           std::optional<NSError>* error) const;
    // Null when path is not a folder (after following a final link).
    std::shared_ptr<NSDirectoryEnumerator> enumeratorAtPath(std::string_view path) const;
    // The target text stored in the link, not resolved further; none when path is not a link.
    std::optional<std::string> destinationOfSymbolicLinkAtPathError(std::string_view path,
                                                                    std::optional<NSError>* error) const;
    // Of the item itself (a final link is not followed): NSFileType, NSFileSize, NSFileModificationDate,
    // NSFilePosixPermissions, NSFileReferenceCount.
    std::optional<PlistValue::Dictionary> attributesOfItemAtPathError(std::string_view path,
                                                                      std::optional<NSError>* error) const;
};

// NSTemporaryDirectory(): "/private/var/mobile/tmp/", the temporary folder of the user "mobile" that a
// platform application runs as (outside any app container); always ends with "/". The device generator
// creates it.
std::string NSTemporaryDirectory();
// NSHomeDirectory(): "/var/mobile", the home of the user "mobile".
std::string NSHomeDirectory();

// NSSearchPathForDirectoriesInDomains for the user domain: the folders under the home directory.
enum class NSSearchPathDirectory { NSLibraryDirectory, NSCachesDirectory, NSDocumentDirectory,
                                   NSDesktopDirectory, NSMusicDirectory };
enum class NSSearchPathDomainMask { NSUserDomainMask };
// One path, "~"-expanded when expandTilde ("/var/mobile/Library/Caches"), else "~/Library/Caches".
std::vector<std::string> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                             NSSearchPathDomainMask domainMask, bool expandTilde);

// POSIX mkdir on a device path: one level, the given mode (e.g. 0755). 0 on success, else -1 with
// errno set (EEXIST when something is already there, ENOENT for a missing parent or a bad path).
int mkdir(std::string_view devicePath, unsigned mode);

}  // namespace foundation
