#pragma once
// ZipArchive: writes one zip archive, file by file, over minizip. Used by the exports that hand several
// files on as one archive.
//
//   kit::ZipArchive zip;
//   if (!zip.createZipFile(path)) NSLog(...);
//   (void)zip.addFileToZip(source, "Song.mp3");
//   if (!zip.closeZipFile()) NSLog(...);
//
// Paths are device paths (DeviceRoot.h). Every operation answers whether it succeeded and logs why when
// it did not.
//
// The archive is written to a hidden temporary file in the destination's folder (".<name>.XXXXXX") and
// renamed over the destination by a successful closeZipFile(), so the destination holds the previous
// file or the whole new archive, never a part of one. A failed close, or a ZipArchive destroyed while an
// archive is open, removes the temporary file and leaves the destination as it was. (The rename is not
// preceded by fsync: the guarantee covers failures and interruptions of the program, not a power loss.)
//
// Entries:
// - named by the given entry name (UTF-8; flagged as UTF-8 when it holds non-ASCII bytes); equal names
//   may be added more than once;
// - dated with the file's modification time, as local DOS time (what zip tools show; clamped to
//   1980..2107) plus the extended-timestamp field with the exact Unix time;
// - with the file's permission bits;
// - stored without compression when deflating would gain nothing: files whose extension names an
//   already-compressed format (audio such as mp3, m4a, aac; images such as jpg, png; video; archives)
//   are stored as they are; any other file is deflated (level 6) unless a trial deflate of one block from
//   its middle (up to 128 KiB) saves less than 1/32 of it, in which case it is stored;
// - in zip64 form only when the entry can reach 4 GiB; archives whose size passes 4 GiB get zip64 end
//   records from minizip on their own.
// Files are read in chunks of 128 KiB; nothing reads a whole file.
//
// Linking the writer also gives the process zlib's crc32 and crc32_z in a faster form (libdeflate's),
// with the same results: minizip, and any other zlib user in the process, calls those.
//
// Failures: a missing or unreadable source, or a folder, fails addFileToZip and leaves the archive as it
// was, so later adds and the close still work. A failure while an entry is being written (the disk is
// full, the source cannot be read to its end) leaves a broken entry: from then on every add fails and
// closeZipFile() fails, removing the temporary file. At most 65,534 entries (minizip writes no zip64
// entry count for smaller archives).
//
// Thread-safety: one thread at a time per object; separate objects are independent.

#include <cstdint>
#include <memory>
#include <string_view>

namespace kit {

class ZipArchive {
public:
    ZipArchive();
    // An archive still open is abandoned: its temporary file is removed.
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Starts a new archive that will replace whatever file is at devicePath. Fails when an archive is
    // already open, when the path does not resolve or names a folder, or when the folder does not exist
    // or cannot be written.
    [[nodiscard]] bool createZipFile(std::string_view devicePath);
    // Adds the file at devicePath (a final link followed) under entryName. Fails when no archive is open,
    // the archive broke earlier, entryName is empty, or the file cannot be read (see above).
    [[nodiscard]] bool addFileToZip(std::string_view devicePath, std::string_view entryName);
    // Finishes the archive and renames it to the destination. Fails when no archive is open or anything
    // went wrong while it was written; the destination then keeps what it held before.
    [[nodiscard]] bool closeZipFile();

    // For tests: entries whose possible size reaches this many bytes get zip64 fields (normally
    // 0xFFFFFFFF). 0 restores the normal value. Process-wide; set it before writing.
    static void setZip64ThresholdForTesting(std::uint64_t bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kit
