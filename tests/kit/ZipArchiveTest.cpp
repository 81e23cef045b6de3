#include "kit/ZipArchive.h"

#include <gtest/gtest.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <zlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "support/MountedFolder.h"
#include "support/TempFolder.h"
#include "support/TestDeviceRoot.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

// Tests every entry with Python's zipfile, extracts entry i to <out>/<i> and prints one line per entry:
// name, method, DOS date, extended-timestamp mtime (-1 when absent), zip64 field in the local header,
// UTF-8 flag, permission bits.
constexpr const char* kInspectScript = R"PY(
import struct, sys, zipfile
sys.stdout.reconfigure(encoding='utf-8')
z = zipfile.ZipFile(sys.argv[1])
if z.testzip() is not None:
    sys.exit(3)
raw = open(sys.argv[1], 'rb').read()
for i, info in enumerate(z.infolist()):
    ut, e, p = -1, info.extra, 0
    while p + 4 <= len(e):
        hid, ln = struct.unpack('<HH', e[p:p + 4])
        if hid == 0x5455 and ln >= 5 and e[p + 4] & 1:
            ut = struct.unpack('<i', e[p + 5:p + 9])[0]
        p += 4 + ln
    h = info.header_offset
    nlen, xlen = struct.unpack('<HH', raw[h + 26:h + 30])
    lx, p, local64 = raw[h + 30 + nlen:h + 30 + nlen + xlen], 0, 0
    while p + 4 <= len(lx):
        hid, ln = struct.unpack('<HH', lx[p:p + 4])
        local64 |= hid == 1
        p += 4 + ln
    open('%s/%d' % (sys.argv[2], i), 'wb').write(z.read(info))
    print(info.filename, info.compress_type, '%04d-%02d-%02d %02d:%02d:%02d' % info.date_time, ut,
          local64, (info.flag_bits >> 11) & 1, oct((info.external_attr >> 16) & 0o777), sep='\t')
)PY";

struct Entry {
    std::string name;
    int method = 0;
    std::string date;
    long long utime = -1;
    bool localZip64 = false;
    bool utf8 = false;
    std::string mode;
    Bytes bytes;
};

std::string run(const std::string& command, int* status) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
        *status = -1;
        return out;
    }
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    *status = ::pclose(p);
    return out;
}

Bytes readHost(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n, '\0');
    for (auto& c : b) c = static_cast<char>(rng());
    return b;
}

Bytes text(size_t n) {
    static const std::string words[] = {"cover ", "art ", "album ", "song ", "the ", "of ", "artist\n"};
    std::mt19937 rng(7);
    Bytes b;
    while (b.size() < n) b += words[rng() % 7];
    b.resize(n);
    return b;
}

std::string localDosDate(time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec / 2 * 2);
    return buf;
}

class ZipArchiveTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(foundation::mkdir(folder, 0755), 0); }

    fs::path host(const std::string& devicePath) const { return device.hostPath(devicePath); }

    // Writes a file in the folder with the given modification time and mode; answers its device path.
    std::string put(const std::string& name, const Bytes& bytes, time_t mtime = 1433162096, mode_t mode = 0644) {
        const std::string path = folder + "/" + name;
        std::ofstream(host(path), std::ios::binary) << bytes;
        const timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ::utimensat(AT_FDCWD, host(path).c_str(), times, 0);
        ::chmod(host(path).c_str(), mode);
        return path;
    }

    std::vector<std::string> folderNames(const std::string& devicePath) const {
        return foundation::NSFileManager().contentsOfDirectoryAtPathError(devicePath, nullptr).value_or(
            std::vector<std::string>{});
    }

    // Both checkers must accept the archive; then its entries, with their bytes.
    std::vector<Entry> inspect(const std::string& archive) {
        const fs::path file = host(archive);
        int status = 0;
        run("unzip -tqq '" + file.string() + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << "unzip -t rejects " << archive;
        testsupport::TempFolder out;
        const fs::path script = out.path() / "inspect.py";
        std::ofstream(script) << kInspectScript;
        const std::string listing =
            run("python3 '" + script.string() + "' '" + file.string() + "' '" + out.path().string() + "'", &status);
        EXPECT_EQ(status, 0) << "Python's zipfile rejects " << archive;
        std::vector<Entry> entries;
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream f(line);
            Entry e;
            std::string method, utime, zip64, utf8;
            std::getline(f, e.name, '\t');
            std::getline(f, method, '\t');
            std::getline(f, e.date, '\t');
            std::getline(f, utime, '\t');
            std::getline(f, zip64, '\t');
            std::getline(f, utf8, '\t');
            std::getline(f, e.mode, '\t');
            e.method = std::stoi(method);
            e.utime = std::stoll(utime);
            e.localZip64 = zip64 == "1" || zip64 == "True";
            e.utf8 = utf8 == "1";
            e.bytes = readHost(out.path() / std::to_string(entries.size()));
            entries.push_back(std::move(e));
        }
        return entries;
    }

    testsupport::TestDeviceRoot device;
    const std::string folder = "/private/var/mobile/tmp/zip";
};

constexpr int kStored = 0;
constexpr int kDeflated = 8;

TEST_F(ZipArchiveTest, EntriesKeepBytesTimesAndModeAndStoreWhatDeflateCannotShrink) {
    struct Case {
        std::string file, entry;
        Bytes bytes;
        int method;
        time_t mtime;
        mode_t mode;
        bool utf8;
    };
    const Bytes zeros(300000, '\0');
    const std::vector<Case> cases = {
        {"a.mp3", "Song.mp3", zeros, kStored, 1433162096, 0644, false},  // by extension, however compressible
        {"b.MP3", "Loud.MP3", zeros, kStored, 1433162098, 0644, false},
        {"noise.bin", "Noise.bin", randomBytes(300000, 1), kStored, 1433248496, 0600, false},  // trial fails
        {"notes.txt", "notes.txt", text(200000), kDeflated, 1433334896, 0640, false},
        // Several read chunks, sampled in the middle: random at the start, text after it.
        {"book.txt", "Book.txt", randomBytes(200000, 2) + text(3500000), kDeflated, 1433421296, 0644, false},
        {"empty", "Empty", "", kStored, 1433507696, 0644, false},
        {"lied.m4a", "Ünïcødé – Lied.m4a", randomBytes(5000, 3), kStored, 1433594096, 0644, true},
        {"old.txt", "Old.txt", text(1000), kDeflated, 157766400, 0644, false},  // 1975: DOS time starts in 1980
        {"again.txt", "notes.txt", text(5000), kDeflated, 1433680496, 0644, false},  // equal names both stay
    };
    std::vector<std::string> sources;
    for (const Case& c : cases) sources.push_back(put(c.file, c.bytes, c.mtime, c.mode));

    const std::string archive = folder + "/Export.zip";
    kit::ZipArchive zip;
    ASSERT_TRUE(zip.createZipFile(archive));
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_TRUE(zip.addFileToZip(sources[i], cases[i].entry)) << cases[i].entry;
    ASSERT_TRUE(zip.closeZipFile());

    const auto entries = inspect(archive);
    ASSERT_EQ(entries.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const Entry& e = entries[i];
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(e.name, c.entry);
        EXPECT_TRUE(e.bytes == c.bytes);
        EXPECT_EQ(e.method, c.method);
        EXPECT_EQ(e.date, c.mtime < 315532800 ? "1980-01-01 00:00:00" : localDosDate(c.mtime));
        EXPECT_EQ(e.utime, c.mtime);
        EXPECT_EQ(e.utf8, c.utf8);
        EXPECT_FALSE(e.localZip64);
        char mode[8];
        std::snprintf(mode, sizeof mode, "0o%o", static_cast<unsigned>(c.mode));
        EXPECT_EQ(e.mode, mode);
    }
    EXPECT_EQ(folderNames(folder).size(), cases.size() + 1) << "a temporary file was left behind";
}

TEST_F(ZipArchiveTest, ArchiveThatCannotBeCreatedLeavesNothing) {
    put("file", "x");
    ASSERT_EQ(foundation::mkdir(folder + "/sub", 0755), 0);
    const std::vector<std::string> paths = {
        folder + "/missing/Export.zip",  // folder does not exist
        folder + "/file/Export.zip",     // "folder" is a file
        folder + "/sub",                 // the destination is a folder
        "Export.zip",                    // not a device path
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        foundation::NSLogCapture log;
        kit::ZipArchive zip;
        EXPECT_FALSE(zip.createZipFile(path));
        EXPECT_TRUE(log.contains("ZipArchive: cannot create"));
        EXPECT_FALSE(zip.addFileToZip(folder + "/file", "file"));
        EXPECT_FALSE(zip.closeZipFile());
    }
    EXPECT_EQ(folderNames(folder), (std::vector<std::string>{"file", "sub"}));
    EXPECT_TRUE(folderNames(folder + "/sub").empty());
}

TEST_F(ZipArchiveTest, SourcesThatCannotBeReadAreSkippedAndTheArchiveStillCloses) {
    const std::string good = put("good.txt", text(3000));
    ASSERT_EQ(foundation::mkdir(folder + "/dir", 0755), 0);
    const std::string archive = folder + "/Export.zip";
    kit::ZipArchive zip;
    ASSERT_TRUE(zip.createZipFile(archive));
    EXPECT_FALSE(zip.createZipFile(folder + "/Other.zip")) << "one archive at a time";
    foundation::NSLogCapture log;
    EXPECT_FALSE(zip.addFileToZip(folder + "/missing.mp3", "missing.mp3"));
    EXPECT_TRUE(log.contains("missing.mp3"));
    EXPECT_FALSE(zip.addFileToZip(folder + "/dir", "dir"));
    EXPECT_FALSE(zip.addFileToZip(good, ""));
    EXPECT_TRUE(zip.addFileToZip(good, "good.txt"));
    ASSERT_TRUE(zip.closeZipFile());
    const auto entries = inspect(archive);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "good.txt");
    EXPECT_EQ(folderNames(folder), (std::vector<std::string>{"Export.zip", "dir", "good.txt"}));
}

TEST_F(ZipArchiveTest, NewArchiveReplacesTheOldOnlyWhenClosed) {
    const std::string first = put("first.txt", text(4000));
    const std::string second = put("second.mp3", randomBytes(70000, 4));
    const std::string archive = folder + "/Export.zip";
    {
        kit::ZipArchive zip;
        ASSERT_TRUE(zip.createZipFile(archive));
        ASSERT_TRUE(zip.addFileToZip(first, "first.txt"));
        ASSERT_TRUE(zip.closeZipFile());
    }
    kit::ZipArchive zip;  // one object may write several archives in turn
    ASSERT_TRUE(zip.createZipFile(archive));
    ASSERT_TRUE(zip.addFileToZip(second, "second.mp3"));
    auto entries = inspect(archive);  // a reader meanwhile sees the previous archive whole
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "first.txt");
    ASSERT_TRUE(zip.closeZipFile());
    entries = inspect(archive);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "second.mp3");
    EXPECT_TRUE(entries[0].bytes == readHost(host(second)));

    const Bytes before = readHost(host(archive));
    {
        kit::ZipArchive abandoned;
        ASSERT_TRUE(abandoned.createZipFile(archive));
        ASSERT_TRUE(abandoned.addFileToZip(first, "first.txt"));
    }  // destroyed without close
    EXPECT_TRUE(readHost(host(archive)) == before);
    EXPECT_EQ(folderNames(folder), (std::vector<std::string>{"Export.zip", "first.txt", "second.mp3"}));
}

TEST_F(ZipArchiveTest, EntriesThatCanReachTheLimitGetZip64Fields) {
    struct Threshold {
        Threshold() { kit::ZipArchive::setZip64ThresholdForTesting(100000); }
        ~Threshold() { kit::ZipArchive::setZip64ThresholdForTesting(0); }
    } threshold;
    const std::string big = put("big.mp3", randomBytes(150000, 5));
    const std::string bigText = put("big.txt", text(150000));
    const std::string small = put("small.txt", text(5000));
    const std::string archive = folder + "/Export.zip";
    kit::ZipArchive zip;
    ASSERT_TRUE(zip.createZipFile(archive));
    ASSERT_TRUE(zip.addFileToZip(small, "small.txt"));
    ASSERT_TRUE(zip.addFileToZip(big, "big.mp3"));
    ASSERT_TRUE(zip.addFileToZip(bigText, "big.txt"));
    ASSERT_TRUE(zip.closeZipFile());
    const auto entries = inspect(archive);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_FALSE(entries[0].localZip64);
    EXPECT_TRUE(entries[1].localZip64);
    EXPECT_TRUE(entries[2].localZip64);
    EXPECT_TRUE(entries[1].bytes == readHost(host(big)));
    EXPECT_TRUE(entries[2].bytes == readHost(host(bigText)));
    EXPECT_EQ(entries[2].method, kDeflated);
}

using testsupport::MountedFolder;

TEST_F(ZipArchiveTest, FullDiskKeepsThePreviousArchive) {
    const std::string full = folder + "/full";
    MountedFolder disk(host(full), "size=256k,mode=0755");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs CAP_SYS_ADMIN)";
    const std::string small = put("small.txt", text(20000));
    const std::string big = put("big.mp3", randomBytes(2000000, 6));
    const std::string archive = full + "/Export.zip";
    {
        kit::ZipArchive zip;
        ASSERT_TRUE(zip.createZipFile(archive));
        ASSERT_TRUE(zip.addFileToZip(small, "small.txt"));
        ASSERT_TRUE(zip.closeZipFile());
    }
    const Bytes before = readHost(host(archive));
    foundation::NSLogCapture log;
    kit::ZipArchive zip;
    ASSERT_TRUE(zip.createZipFile(archive));
    EXPECT_FALSE(zip.addFileToZip(big, "big.mp3"));
    EXPECT_TRUE(log.contains("No space left on device"));
    EXPECT_FALSE(zip.addFileToZip(small, "small.txt")) << "a broken archive takes no more entries";
    EXPECT_FALSE(zip.closeZipFile());
    EXPECT_TRUE(readHost(host(archive)) == before);
    EXPECT_EQ(folderNames(full), (std::vector<std::string>{"Export.zip"}));
    EXPECT_EQ(inspect(archive).size(), 1u);
}

TEST_F(ZipArchiveTest, ReadOnlyFolderFailsToCreate) {
    const std::string readOnly = folder + "/ro";
    MountedFolder disk(host(readOnly), "ro,size=64k");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs CAP_SYS_ADMIN)";
    foundation::NSLogCapture log;
    kit::ZipArchive zip;
    EXPECT_FALSE(zip.createZipFile(readOnly + "/Export.zip"));
    EXPECT_TRUE(log.contains("Read-only file system"));
    EXPECT_TRUE(folderNames(readOnly).empty());
}

// The process's crc32 and crc32_z (the archive writer's faster ones) against zlib's own, looked up in
// zlib itself: lengths on both sides of the fast paths' block sizes, at odd alignments, from a fresh and
// from a running value.
TEST(ZipArchiveCrc32, GivesZlibsValues) {
    void* zlib = ::dlopen("libz.so.1", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(zlib, nullptr);
    using Crc = uLong (*)(uLong, const Bytef*, uInt);
    using CrcZ = uLong (*)(uLong, const Bytef*, z_size_t);
    const auto zlibCrc = reinterpret_cast<Crc>(::dlsym(zlib, "crc32"));
    const auto zlibCrcZ = reinterpret_cast<CrcZ>(::dlsym(zlib, "crc32_z"));
    ASSERT_NE(zlibCrc, nullptr);
    ASSERT_NE(zlibCrcZ, nullptr);
    EXPECT_NE(reinterpret_cast<void*>(&::crc32), reinterpret_cast<void*>(zlibCrc)) << "zlib's crc32 is in use";

    const Bytes data = randomBytes((size_t{1} << 20) + 16, 11);
    const auto* bytes = reinterpret_cast<const Bytef*>(data.data());
    for (const size_t length : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{4095}, (size_t{1} << 20) + 3}) {
        for (const size_t offset : {0, 1, 3, 7}) {
            for (const uLong start : {uLong{0}, uLong{0x9E3779B9}}) {
                SCOPED_TRACE(::testing::Message() << "length " << length << ", offset " << offset << ", from " << start);
                const uLong expected = zlibCrc(start, bytes + offset, static_cast<uInt>(length));
                EXPECT_EQ(::crc32(start, bytes + offset, static_cast<uInt>(length)), expected);
                EXPECT_EQ(::crc32_z(start, bytes + offset, length), zlibCrcZ(start, bytes + offset, length));
            }
        }
    }
    // Split anywhere, the running value comes out the same.
    const uLong whole = zlibCrc(0, bytes, 100000);
    EXPECT_EQ(::crc32(::crc32(0, bytes, 33333), bytes + 33333, 100000 - 33333), whole);
    // No buffer: the initial value, whatever the running one.
    EXPECT_EQ(::crc32(0x12345678, nullptr, 10), zlibCrc(0x12345678, nullptr, 10));
    EXPECT_EQ(::crc32_z(0x12345678, nullptr, 10), zlibCrcZ(0x12345678, nullptr, 10));
    ::dlclose(zlib);
}

}  // namespace
