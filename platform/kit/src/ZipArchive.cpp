#include "kit/ZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <libdeflate.h>
#include <zlib.h>

#include <minizip/zip.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation/DeviceFiles.h"
#include "foundation/DeviceRoot.h"
#include "foundation/NSLog.h"

// zlib's CRC-32, given to the whole process with the same results at several times the speed: minizip
// runs it over every byte of every entry, stored ones too, and it was a large part of an export's time.
// Defined here, in the object every archive writer links, so that the executable exports it and the
// dynamic linker binds minizip's (and any other zlib user's) calls to it rather than to zlib's.
extern "C" uLong crc32_z(uLong crc, const Bytef* buf, z_size_t len) {
    if (buf == nullptr) return 0;  // zlib's answer: the initial value
    return libdeflate_crc32(static_cast<std::uint32_t>(crc), buf, len);
}

extern "C" uLong crc32(uLong crc, const Bytef* buf, uInt len) { return crc32_z(crc, buf, len); }

namespace kit {

namespace {

constexpr size_t kChunkSize = size_t{128} << 10;  // source reads: the chunk stays in the core's cache for the CRC and the copy
constexpr size_t kTrialSize = size_t{128} << 10;   // the block a deflate trial compresses
constexpr size_t kGatheredWrite = size_t{16} << 10;  // smaller writes to the archive are gathered
constexpr std::uint64_t kZip64Limit = 0xFFFFFFFFull;
constexpr std::uint64_t kMaxEntries = 0xFFFE;      // 0xFFFF would announce a zip64 count
constexpr int kLevel = 6;                          // zlib's and Info-ZIP's default
constexpr uLong kVersionMadeBy = (3u << 8) | 30u;  // Unix, zip 3.0: unzip then honours the mode bits
constexpr uLong kUtf8NameFlag = 1u << 11;

std::atomic<std::uint64_t> zip64Threshold{kZip64Limit};

std::string errnoText(int err) { return std::strerror(err); }

// Formats whose data is already compressed: deflate gains next to nothing on them and costs the most
// time, so they are stored without a trial.
bool isCompressedFormat(const std::string& name) {
    static constexpr std::array<const char*, 35> kExtensions = {
        "mp3", "m4a", "m4b", "m4p", "m4r", "aac", "ogg", "oga", "opus", "flac", "wma", "ape",
        "mp4", "m4v", "mov", "avi", "mkv", "webm", "3gp", "jpg", "jpeg", "png", "gif", "webp",
        "heic", "zip", "gz", "tgz", "bz2", "xz", "7z", "rar", "zst", "ipa", "epub"};
    const auto dot = name.find_last_of("./");
    if (dot == std::string::npos || name[dot] != '.') return false;
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::find(kExtensions.begin(), kExtensions.end(), ext) != kExtensions.end();
}

// Whether deflate saves at least 1/32 of the block.
bool deflateGains(const unsigned char* data, size_t size, std::vector<unsigned char>& scratch) {
    if (size == 0) return false;
    uLongf outSize = compressBound(static_cast<uLong>(size));
    scratch.resize(outSize);
    if (compress2(scratch.data(), &outSize, data, static_cast<uLong>(size), kLevel) != Z_OK) return false;
    return outSize + size / 32 <= size;
}

// The largest number of bytes an entry of a file of this size can take in the archive.
std::uint64_t possibleEntrySize(std::uint64_t size, bool deflated) {
    if (!deflated) return size;
    return size + (size >> 12) + (size >> 14) + (size >> 25) + 64;
}

tm_zip dosTime(time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    tm_zip z{};
    if (local.tm_year < 80) {  // DOS time starts in 1980
        z.tm_mday = 1;
        z.tm_year = 1980;
        return z;
    }
    if (local.tm_year > 207) {  // and ends in 2107
        z.tm_sec = 58;
        z.tm_min = 59;
        z.tm_hour = 23;
        z.tm_mday = 31;
        z.tm_mon = 11;
        z.tm_year = 2107;
        return z;
    }
    z.tm_sec = static_cast<uInt>(local.tm_sec);
    z.tm_min = static_cast<uInt>(local.tm_min);
    z.tm_hour = static_cast<uInt>(local.tm_hour);
    z.tm_mday = static_cast<uInt>(local.tm_mday);
    z.tm_mon = static_cast<uInt>(local.tm_mon);
    z.tm_year = static_cast<uInt>(local.tm_year + 1900);
    return z;
}

// The extended-timestamp extra field ("UT") with the modification time only; the same bytes serve the
// local and the central header. Empty when the time does not fit its 32-bit field.
std::vector<char> timestampField(time_t t) {
    if (t < INT32_MIN || t > INT32_MAX) return {};
    const auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(t));
    return {0x55, 0x54, 5, 0, 1, static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
            static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
}

bool hasNonAscii(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Reads up to size bytes, retrying short reads; the count read, or -1 with errno set.
ssize_t readFully(int fd, unsigned char* buffer, size_t size, std::optional<off_t> offset = std::nullopt) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = offset ? ::pread(fd, buffer + done, size - done, *offset + static_cast<off_t>(done))
                                 : ::read(fd, buffer + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}


}  // namespace

struct ZipArchive::Impl {
    zipFile zip = nullptr;
    foundation::FileDescriptor out;  // the temporary file
    std::string devicePath;
    // The archive's folder, reached without links; the archive is written under a temporary name in it
    // and renamed to finalName when closed.
    std::optional<foundation::DeviceFolder> folder;
    std::string finalName;
    std::string tempPath;  // the temporary name in folder
    bool broken = false;
    int writeError = 0;  // errno of the first failed operation on the archive file
    std::uint64_t entries = 0;
    std::vector<unsigned char> chunk;
    std::vector<unsigned char> scratch;
    // minizip writes its headers a field at a time and entry data in blocks of 64 KiB: the small writes
    // are gathered here, the blocks go to the file as they come (no copy into a stream's buffer).
    std::vector<unsigned char> pending;
    std::uint64_t filePosition = 0;  // of the file descriptor; the stream's is this plus pending.size()

    void fail(int err) {
        if (writeError == 0) writeError = err != 0 ? err : EIO;
    }
    bool writeOut(const unsigned char* data, size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(out.get(), data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                fail(n < 0 ? errno : ENOSPC);
                return false;
            }
            data += n;
            size -= static_cast<size_t>(n);
            filePosition += static_cast<std::uint64_t>(n);
        }
        return true;
    }
    bool flushPending() {
        const bool ok = writeOut(pending.data(), pending.size());
        pending.clear();
        return ok;
    }

    // minizip's file operations over our own file descriptor: the archive file is the one mkstemp made,
    // and failures keep their errno for the log.
    static voidpf openStream(voidpf opaque, const void*, int) { return opaque; }
    static uLong readStream(voidpf, voidpf stream, void* buf, uLong size) {
        auto* self = static_cast<Impl*>(stream);
        if (!self->flushPending()) return 0;
        const ssize_t n = readFully(self->out.get(), static_cast<unsigned char*>(buf), size);
        if (n < 0) {
            self->fail(errno);
            return 0;
        }
        self->filePosition += static_cast<std::uint64_t>(n);
        return static_cast<uLong>(n);
    }
    static uLong writeStream(voidpf, voidpf stream, const void* buf, uLong size) {
        auto* self = static_cast<Impl*>(stream);
        const auto* data = static_cast<const unsigned char*>(buf);
        if (self->writeError != 0) return 0;
        if (size < kGatheredWrite) {
            if (self->pending.size() + size > kGatheredWrite && !self->flushPending()) return 0;
            self->pending.insert(self->pending.end(), data, data + size);
            return size;
        }
        return self->flushPending() && self->writeOut(data, size) ? size : 0;
    }
    static ZPOS64_T tellStream(voidpf, voidpf stream) {
        const auto* self = static_cast<Impl*>(stream);
        return self->filePosition + self->pending.size();
    }
    static long seekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
        auto* self = static_cast<Impl*>(stream);
        if (!self->flushPending()) return -1;
        int whence = SEEK_SET;
        if (origin == ZLIB_FILEFUNC_SEEK_CUR) whence = SEEK_CUR;
        if (origin == ZLIB_FILEFUNC_SEEK_END) whence = SEEK_END;
        const off_t at = ::lseek(self->out.get(), static_cast<off_t>(offset), whence);
        if (at < 0) {
            self->fail(errno);
            return -1;
        }
        self->filePosition = static_cast<std::uint64_t>(at);
        return 0;
    }
    static int closeStream(voidpf, voidpf) { return 0; }  // closed by finishStream()
    static int errorStream(voidpf, voidpf stream) { return static_cast<Impl*>(stream)->writeError != 0 ? 1 : 0; }

    // Ends minizip's and our own hold on the temporary file. True when everything reached the file.
    bool finishStream() {
        bool ok = true;
        if (zip) {
            // zipClose also frees minizip's state, so it runs even for an archive that is thrown away.
            ok = zipClose(zip, nullptr) == ZIP_OK;
            zip = nullptr;
        }
        if (out) {
            if (writeError == 0) (void)flushPending();
            pending.clear();
            if (::close(out.release()) != 0) fail(errno);
        }
        return ok && writeError == 0;
    }

    void discard() {
        finishStream();
        if (folder && !tempPath.empty()) (void)folder->remove(tempPath);
        tempPath.clear();
        broken = false;
        writeError = 0;
        entries = 0;
    }

    void breakArchive(const std::string& why) {
        broken = true;
        foundation::NSLog("ZipArchive: %@ can no longer be finished: %@", devicePath, why);
    }
};

ZipArchive::ZipArchive() : impl_(std::make_unique<Impl>()) {}

ZipArchive::~ZipArchive() {
    if (impl_->zip) impl_->discard();
}

void ZipArchive::setZip64ThresholdForTesting(std::uint64_t bytes) {
    zip64Threshold = bytes == 0 ? kZip64Limit : bytes;
}

bool ZipArchive::createZipFile(std::string_view devicePath) {
    Impl& d = *impl_;
    const std::string path(devicePath);
    if (d.zip) {
        foundation::NSLog("ZipArchive: cannot create %@: %@ is still open", path, d.devicePath);
        return false;
    }
    const auto split = foundation::DeviceFiles::splitLast(devicePath);
    if (!split) {
        foundation::NSLog("ZipArchive: cannot create %@: not a file path in the device", path);
        return false;
    }
    int err = 0;
    auto folder = foundation::DeviceFolder::open(split->first, false, &err);
    if (!folder) {
        foundation::NSLog("ZipArchive: cannot create %@: %s", path, errnoText(err));
        return false;
    }
    if (auto st = folder->status(split->second); st && S_ISDIR(st->st_mode)) {
        foundation::NSLog("ZipArchive: cannot create %@: it is a folder", path);
        return false;
    }
    // 0644, not a temporary file's usual 0600, which would make the shared archive unreadable to others.
    std::string temp;
    foundation::FileDescriptor created = folder->createNewFile("." + split->second + ".", 0644, &temp, &err);
    if (!created) {
        foundation::NSLog("ZipArchive: cannot create %@: %s", path, errnoText(err));
        return false;
    }
    d.out = std::move(created);
    d.pending.clear();
    d.pending.reserve(kGatheredWrite);
    d.filePosition = 0;
    d.devicePath = path;
    d.folder = std::move(folder);
    d.finalName = split->second;
    d.tempPath = temp;
    d.broken = false;
    d.writeError = 0;
    d.entries = 0;

    zlib_filefunc64_def functions{};
    functions.zopen64_file = &Impl::openStream;
    functions.zread_file = &Impl::readStream;
    functions.zwrite_file = &Impl::writeStream;
    functions.ztell64_file = &Impl::tellStream;
    functions.zseek64_file = &Impl::seekStream;
    functions.zclose_file = &Impl::closeStream;
    functions.zerror_file = &Impl::errorStream;
    functions.opaque = &d;
    d.zip = zipOpen2_64(d.tempPath.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
    if (!d.zip) {
        foundation::NSLog("ZipArchive: cannot create %@: minizip refused the file", path);
        d.discard();
        return false;
    }
    return true;
}

bool ZipArchive::addFileToZip(std::string_view devicePath, std::string_view entryName) {
    Impl& d = *impl_;
    const std::string source(devicePath);
    if (!d.zip) {
        foundation::NSLog("ZipArchive: cannot add %@: no archive is open", source);
        return false;
    }
    if (d.broken) {
        foundation::NSLog("ZipArchive: cannot add %@: the archive %@ is broken", source, d.devicePath);
        return false;
    }
    if (entryName.empty()) {
        foundation::NSLog("ZipArchive: cannot add %@: empty entry name", source);
        return false;
    }
    if (d.entries >= kMaxEntries) {
        foundation::NSLog("ZipArchive: cannot add %@: the archive holds the most entries it can", source);
        return false;
    }
    // Only a regular file is opened, and never in a way that can block (a FIFO fails at once).
    int openError = 0;
    foundation::FileDescriptor file = foundation::DeviceFiles::openForReading(devicePath, &openError);
    struct stat st {};
    if (!file || ::fstat(file.get(), &st) != 0) {
        if (!file && openError == EINVAL) {
            foundation::NSLog("ZipArchive: cannot add %@: not a regular file", source);
        } else {
            foundation::NSLog("ZipArchive: cannot add %@: %s", source, errnoText(file ? errno : openError));
        }
        return false;
    }
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const auto size = static_cast<std::uint64_t>(st.st_size);

    // A small file is read whole for the trial and written from that read; a larger one is sampled in
    // the middle, past any tags or headers at its start.
    d.chunk.resize(kChunkSize);
    size_t pending = 0;
    bool deflate = false;
    if (!isCompressedFormat(std::string(entryName)) && size > 0) {
        const bool whole = size <= kTrialSize;
        const size_t trial = whole ? static_cast<size_t>(size) : kTrialSize;
        const std::optional<off_t> at =
            whole ? std::optional<off_t>() : static_cast<off_t>((size - trial) / 2);
        const ssize_t n = readFully(file.get(), d.chunk.data(), trial, at);
        if (n < 0) {
            foundation::NSLog("ZipArchive: cannot add %@: %s", source, errnoText(errno));
            return false;
        }
        deflate = deflateGains(d.chunk.data(), static_cast<size_t>(n), d.scratch);
        if (whole) pending = static_cast<size_t>(n);
    }

    zip_fileinfo info{};
    info.tmz_date = dosTime(st.st_mtime);
    info.external_fa = static_cast<uLong>(S_IFREG | (st.st_mode & 07777)) << 16;
    const std::vector<char> timestamp = timestampField(st.st_mtime);
    const int zip64 = possibleEntrySize(size, deflate) >= zip64Threshold.load() ? 1 : 0;
    const std::string name(entryName);
    const uLong flags = hasNonAscii(name) ? kUtf8NameFlag : 0;

    int err = zipOpenNewFileInZip4_64(
        d.zip, name.c_str(), &info, timestamp.empty() ? nullptr : timestamp.data(),
        static_cast<uInt>(timestamp.size()), timestamp.empty() ? nullptr : timestamp.data(),
        static_cast<uInt>(timestamp.size()), nullptr, deflate ? Z_DEFLATED : 0, deflate ? kLevel : 0, 0,
        -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, kVersionMadeBy, flags, zip64);
    if (err != ZIP_OK) {
        d.breakArchive(d.writeError ? errnoText(d.writeError) : "minizip cannot start entry " + name);
        return false;
    }

    std::string failure;
    if (pending > 0) {
        if (zipWriteInFileInZip(d.zip, d.chunk.data(), static_cast<unsigned>(pending)) != ZIP_OK) {
            failure = "cannot write";
        }
    } else {
        for (;;) {
            const ssize_t n = readFully(file.get(), d.chunk.data(), d.chunk.size());
            if (n < 0) {
                failure = "cannot read " + source + ": " + errnoText(errno);
                break;
            }
            if (n == 0) break;
            if (zipWriteInFileInZip(d.zip, d.chunk.data(), static_cast<unsigned>(n)) != ZIP_OK) {
                failure = "cannot write";
                break;
            }
        }
    }
    err = zipCloseFileInZip(d.zip);
    if (failure.empty() && err != ZIP_OK) failure = "cannot finish entry " + name;
    if (!failure.empty()) {
        if (d.writeError != 0) failure += ": " + errnoText(d.writeError);
        d.breakArchive(failure);
        return false;
    }
    ++d.entries;
    return true;
}

bool ZipArchive::closeZipFile() {
    Impl& d = *impl_;
    if (!d.zip) {
        foundation::NSLog("ZipArchive: cannot close: no archive is open");
        return false;
    }
    const bool broken = d.broken;
    const bool written = d.finishStream();
    if (broken || !written) {
        if (!broken) {
            foundation::NSLog("ZipArchive: cannot close %@: %@", d.devicePath,
                              d.writeError ? errnoText(d.writeError) : std::string("minizip failed"));
        }
        d.discard();
        return false;
    }
    if (const int e = d.folder ? d.folder->rename(d.tempPath, d.finalName) : ENOENT; e != 0) {
        foundation::NSLog("ZipArchive: cannot close %@: %s", d.devicePath, errnoText(e));
        d.discard();
        return false;
    }
    d.tempPath.clear();
    d.entries = 0;
    return true;
}

}  // namespace kit
