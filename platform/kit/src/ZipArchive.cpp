#include "kit/ZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <libdeflate.h>
#include <zlib.h>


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

namespace kit {

namespace {

constexpr size_t kChunkSize = size_t{1} << 20;     // source reads
constexpr size_t kTrialSize = size_t{128} << 10;   // the block a deflate trial compresses
constexpr std::uint64_t kZip64Limit = 0xFFFFFFFFull;
constexpr std::uint64_t kMaxEntries = 0xFFFE;      // 0xFFFF would need the zip64 end records
constexpr int kLevel = 6;                          // zlib's and Info-ZIP's default
constexpr int kMemLevel = 8;                       // zlib's default
constexpr std::uint16_t kVersionMadeBy = (3u << 8) | 30u;  // Unix, zip 3.0: unzip then honours the mode bits
constexpr std::uint16_t kUtf8NameFlag = 1u << 11;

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

// Local time as a DOS date (high half) and time (low half), clamped to 1980..2107.
std::uint32_t dosTime(time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    if (local.tm_year < 80) return (1u << 5 | 1u) << 16;                         // 1980-01-01 00:00:00
    if (local.tm_year > 207) return ((127u << 9 | 12u << 5 | 31u) << 16) | (23u << 11 | 59u << 5 | 29u);
    const auto date = static_cast<std::uint32_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    const auto time = static_cast<std::uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    return date << 16 | time;
}

void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}
void put64(std::string& out, std::uint64_t v) {
    put32(out, static_cast<std::uint32_t>(v & 0xFFFFFFFF));
    put32(out, static_cast<std::uint32_t>(v >> 32));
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
    int fd = -1;
    std::string devicePath;
    // The archive's folder, reached without links; the archive is written under a temporary name in it
    // and renamed to finalName when closed.
    std::optional<foundation::DeviceFolder> folder;
    std::string finalName;
    std::string tempPath;  // the temporary name in folder
    bool broken = false;
    int writeError = 0;  // errno of the first failed write to the archive file
    std::uint64_t entries = 0;
    std::uint64_t position = 0;  // bytes written to the archive file so far
    std::string centralDirectory;
    std::vector<unsigned char> chunk;
    std::vector<unsigned char> scratch;

    // Writes everything at the archive's end; false (writeError set) on a failed write.
    bool write(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        while (size > 0) {
            const ssize_t n = ::write(fd, p, size);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (writeError == 0) writeError = errno;
                return false;
            }
            p += n;
            size -= static_cast<size_t>(n);
            position += static_cast<std::uint64_t>(n);
        }
        return true;
    }
    // Overwrites bytes written earlier (the sizes and CRC of a local header).
    bool patch(std::uint64_t at, const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
            if (n < 0) {
                if (errno == EINTR) continue;
                if (writeError == 0) writeError = errno;
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    }

    // Writes the central directory and the end records. True when everything reached the file.
    bool finishStream() {
        if (fd < 0) return writeError == 0;
        bool ok = !broken && writeError == 0;
        if (ok) {
            const std::uint64_t directoryAt = position;
            ok = write(centralDirectory.data(), centralDirectory.size());
            const std::uint64_t directorySize = centralDirectory.size();
            std::string end;
            const bool zip64 = directoryAt >= kZip64Limit || directorySize >= kZip64Limit || entries >= 0xFFFF;
            if (ok && zip64) {
                const std::uint64_t recordAt = position;
                put32(end, 0x06064b50);
                put64(end, 44);
                put16(end, 45);
                put16(end, 45);
                put32(end, 0);
                put32(end, 0);
                put64(end, entries);
                put64(end, entries);
                put64(end, directorySize);
                put64(end, directoryAt);
                put32(end, 0x07064b50);
                put32(end, 0);
                put64(end, recordAt);
                put32(end, 1);
            }
            put32(end, 0x06054b50);
            put16(end, 0);
            put16(end, 0);
            put16(end, static_cast<std::uint16_t>(std::min<std::uint64_t>(entries, 0xFFFF)));
            put16(end, static_cast<std::uint16_t>(std::min<std::uint64_t>(entries, 0xFFFF)));
            put32(end, static_cast<std::uint32_t>(std::min<std::uint64_t>(directorySize, kZip64Limit)));
            put32(end, static_cast<std::uint32_t>(std::min<std::uint64_t>(directoryAt, kZip64Limit)));
            put16(end, 0);  // no comment
            ok = ok && write(end.data(), end.size());
        }
        if (::close(fd) != 0 && writeError == 0) writeError = errno != 0 ? errno : EIO;
        fd = -1;
        centralDirectory.clear();
        return ok && writeError == 0;
    }

    void discard() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        if (folder && !tempPath.empty()) (void)folder->remove(tempPath);
        tempPath.clear();
        centralDirectory.clear();
        broken = false;
        writeError = 0;
        entries = 0;
        position = 0;
    }

    void breakArchive(const std::string& why) {
        broken = true;
        foundation::NSLog("ZipArchive: %@ can no longer be finished: %@", devicePath, why);
    }
};

ZipArchive::ZipArchive() : impl_(std::make_unique<Impl>()) {}

ZipArchive::~ZipArchive() {
    if (impl_->fd >= 0) impl_->discard();
}

void ZipArchive::setZip64ThresholdForTesting(std::uint64_t bytes) {
    zip64Threshold = bytes == 0 ? kZip64Limit : bytes;
}

bool ZipArchive::createZipFile(std::string_view devicePath) {
    Impl& d = *impl_;
    const std::string path(devicePath);
    if (d.fd >= 0) {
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
    d.fd = created.release();
    d.devicePath = path;
    d.folder = std::move(folder);
    d.finalName = split->second;
    d.tempPath = temp;
    d.broken = false;
    d.writeError = 0;
    d.entries = 0;
    d.position = 0;
    d.centralDirectory.clear();
    return true;
}

bool ZipArchive::addFileToZip(std::string_view devicePath, std::string_view entryName) {
    Impl& d = *impl_;
    const std::string source(devicePath);
    if (d.fd < 0) {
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
    if (entryName.size() > 0xFFFF) {
        foundation::NSLog("ZipArchive: cannot add %@: the entry name is too long", source);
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

    const std::string name(entryName);
    const bool zip64 = possibleEntrySize(size, deflate) >= zip64Threshold.load();
    const std::uint16_t flags = hasNonAscii(name) ? kUtf8NameFlag : 0;
    const std::uint16_t method = deflate ? Z_DEFLATED : 0;
    const std::uint16_t versionNeeded = zip64 ? 45 : 20;
    const std::uint32_t dos = dosTime(st.st_mtime);
    const std::vector<char> timestamp = timestampField(st.st_mtime);
    const std::uint64_t headerAt = d.position;

    // The local header, its CRC and sizes filled in once the data is written.
    std::string local;
    put32(local, 0x04034b50);
    put16(local, versionNeeded);
    put16(local, flags);
    put16(local, method);
    put32(local, dos);
    put32(local, 0);
    put32(local, zip64 ? 0xFFFFFFFFu : 0);
    put32(local, zip64 ? 0xFFFFFFFFu : 0);
    put16(local, static_cast<std::uint16_t>(name.size()));
    put16(local, static_cast<std::uint16_t>(timestamp.size() + (zip64 ? 20 : 0)));
    local += name;
    local.append(timestamp.begin(), timestamp.end());
    if (zip64) {
        put16(local, 0x0001);
        put16(local, 16);
        put64(local, 0);
        put64(local, 0);
    }
    if (!d.write(local.data(), local.size())) {
        d.breakArchive(errnoText(d.writeError));
        return false;
    }

    // The data goes from each read straight to the archive, its CRC taken on the way.
    std::string failure;
    std::uint32_t crc = libdeflate_crc32(0, nullptr, 0);
    std::uint64_t read = 0;
    const std::uint64_t dataAt = d.position;
    z_stream stream{};
    if (deflate && deflateInit2(&stream, kLevel, Z_DEFLATED, -MAX_WBITS, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
        failure = "cannot start deflating " + name;
        deflate = false;
    }
    auto deflateOut = [&](const unsigned char* data, size_t n, int flush) {
        stream.next_in = const_cast<unsigned char*>(data);
        stream.avail_in = static_cast<uInt>(n);
        d.scratch.resize(kChunkSize);
        do {
            stream.next_out = d.scratch.data();
            stream.avail_out = static_cast<uInt>(d.scratch.size());
            const int rc = ::deflate(&stream, flush);
            if (rc == Z_STREAM_ERROR) return false;
            if (!d.write(d.scratch.data(), d.scratch.size() - stream.avail_out)) return false;
        } while (stream.avail_out == 0);
        return true;
    };
    auto take = [&](const unsigned char* data, size_t n) {
        crc = libdeflate_crc32(crc, data, n);
        read += n;
        return deflate ? deflateOut(data, n, Z_NO_FLUSH) : d.write(data, n);
    };
    if (failure.empty() && pending > 0) {
        if (!take(d.chunk.data(), pending)) failure = "cannot write";
    } else if (failure.empty()) {
        for (;;) {
            const ssize_t n = readFully(file.get(), d.chunk.data(), d.chunk.size());
            if (n < 0) {
                failure = "cannot read " + source + ": " + errnoText(errno);
                break;
            }
            if (n == 0) break;
            if (!take(d.chunk.data(), static_cast<size_t>(n))) {
                failure = "cannot write";
                break;
            }
        }
    }
    if (deflate) {
        if (failure.empty() && !deflateOut(nullptr, 0, Z_FINISH)) failure = "cannot write";
        deflateEnd(&stream);
    }
    const std::uint64_t written = d.position - dataAt;
    if (failure.empty() && !zip64 && (read >= kZip64Limit || written >= kZip64Limit)) {
        failure = source + " grew past what its entry can hold";
    }
    if (failure.empty()) {
        std::string sizes;
        put32(sizes, crc);
        if (zip64) {
            if (!d.patch(headerAt + 14, sizes)) failure = "cannot write";
            sizes.clear();
            put64(sizes, read);
            put64(sizes, written);
            if (failure.empty() && !d.patch(headerAt + 30 + name.size() + timestamp.size() + 4, sizes)) {
                failure = "cannot write";
            }
        } else {
            put32(sizes, static_cast<std::uint32_t>(written));
            put32(sizes, static_cast<std::uint32_t>(read));
            if (!d.patch(headerAt + 14, sizes)) failure = "cannot write";
        }
    }
    if (!failure.empty()) {
        if (d.writeError != 0) failure += ": " + errnoText(d.writeError);
        d.breakArchive(failure);
        return false;
    }

    // Its central directory record: sizes and offset past 32 bits go into a zip64 field.
    std::string extra64;
    if (read >= kZip64Limit) put64(extra64, read);
    if (written >= kZip64Limit) put64(extra64, written);
    if (headerAt >= kZip64Limit) put64(extra64, headerAt);
    std::string& c = d.centralDirectory;
    put32(c, 0x02014b50);
    put16(c, kVersionMadeBy);
    put16(c, extra64.empty() ? versionNeeded : 45);
    put16(c, flags);
    put16(c, method);
    put32(c, dos);
    put32(c, crc);
    put32(c, static_cast<std::uint32_t>(std::min(written, kZip64Limit)));
    put32(c, static_cast<std::uint32_t>(std::min(read, kZip64Limit)));
    put16(c, static_cast<std::uint16_t>(name.size()));
    put16(c, static_cast<std::uint16_t>(timestamp.size() + (extra64.empty() ? 0 : 4 + extra64.size())));
    put16(c, 0);  // comment
    put16(c, 0);  // disk
    put16(c, 0);  // internal attributes
    put32(c, static_cast<std::uint32_t>(S_IFREG | (st.st_mode & 07777)) << 16);
    put32(c, static_cast<std::uint32_t>(std::min(headerAt, kZip64Limit)));
    c += name;
    c.append(timestamp.begin(), timestamp.end());
    if (!extra64.empty()) {
        put16(c, 0x0001);
        put16(c, static_cast<std::uint16_t>(extra64.size()));
        c += extra64;
    }
    ++d.entries;
    return true;
}

bool ZipArchive::closeZipFile() {
    Impl& d = *impl_;
    if (d.fd < 0) {
        foundation::NSLog("ZipArchive: cannot close: no archive is open");
        return false;
    }
    const bool broken = d.broken;
    const bool written = d.finishStream();
    if (broken || !written) {
        if (!broken) {
            foundation::NSLog("ZipArchive: cannot close %@: %@", d.devicePath,
                              d.writeError ? errnoText(d.writeError) : std::string("the archive is incomplete"));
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
