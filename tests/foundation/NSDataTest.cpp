/*
 * Exercises dataWithContentsOfMappedFile on real files in a temporary folder that plays the
 * device. The fixture makes that folder the current DeviceRoot before each test and clears it
 * afterwards, so the function takes device paths while the tests prepare the same files through
 * host paths. The cases cover exact contents, paths that must give none, and a file whose length
 * changes during the read.
 */
#include "foundation/NSData.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <atomic>
#include <thread>
#include <string>

#include "foundation/DeviceRoot.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;
using namespace foundation;

namespace {

class NSDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = tmp.path() / "device";
        fs::create_directories(root / "private/var/mobile/Media");
        // The target is relative, so the host also resolves it beside the link and host() paths
        // through /var stay inside the root.
        fs::create_symlink("private/var", root / "var");
        std::ofstream(tmp.path() / "outside") << "outside the root";
        DeviceRoot::setCurrent(root);
    }
    void TearDown() override { DeviceRoot::clearCurrent(); }
    // The leading slash has to go: joining an absolute path with operator/ would discard root and
    // give the host's own path.
    fs::path host(const std::string& devicePath) const { return root / devicePath.substr(1); }
    void write(const std::string& devicePath, const NSData& bytes) const {
        std::ofstream(host(devicePath), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    testsupport::TempFolder tmp;
    fs::path root;
};

TEST_F(NSDataTest, AMappedFileGivesItsBytes) {
    std::mt19937 rng(7);
    // The sizes lie just below, on and past a multiple of 4096; the last is 12293 bytes.
    for (std::size_t size : {std::size_t{1}, std::size_t{4095}, std::size_t{4096}, std::size_t{3 * 4096 + 5}}) {
        SCOPED_TRACE(size);
        NSData bytes(size);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
        write("/var/mobile/Media/a.bin", bytes);
        EXPECT_EQ(dataWithContentsOfMappedFile("/var/mobile/Media/a.bin"), bytes);
    }
    write("/var/mobile/Media/empty", {});
    EXPECT_EQ(dataWithContentsOfMappedFile("/var/mobile/Media/empty"), NSData{}) << "empty data, not none";
    fs::create_symlink("a.bin", host("/var/mobile/Media/link"));
    // a.bin still holds the last size of the loop.
    EXPECT_EQ(dataWithContentsOfMappedFile("/var/mobile/Media/link")->size(), 3u * 4096 + 5) << "a link inside the root";
}

TEST_F(NSDataTest, AMappedReadRefusesWhatIsNoRegularFileInTheRootWithoutBlocking) {
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here.
    ASSERT_EQ(::mkfifo(host("/var/mobile/Media/fifo").c_str(), 0644), 0);
    fs::create_symlink(tmp.path() / "outside", host("/var/mobile/Media/escape"));
    for (const char* path : {"/var/mobile/Media/fifo", "/var/mobile/Media", "/var/mobile/Media/missing",
                             "/var/mobile/Media/escape"}) {
        EXPECT_FALSE(dataWithContentsOfMappedFile(path)) << path;
    }
}

TEST_F(NSDataTest, AMappedReadOfAFileCutShortMeanwhileGivesWhatItHeld) {
    // Another process cuts the file to nothing and fills it again, over and over, while it is read: each
    // read gives a prefix of the bytes, and nothing dies of a vanished page.
    const std::string path = "/var/mobile/Media/shrinking.bin";
    NSData bytes(1 << 20);
    // The values run 3, 10, 17 and so on, so bytes from a wrong offset would seldom match.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    write(path, bytes);
    const int fd = ::open(host(path).c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    std::atomic<bool> done{false};
    std::thread cutter([&] {
        while (!done) {
            if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) break;
        }
    });
    int shorter = 0;
    for (int i = 0; i < 300; ++i) {
        auto data = dataWithContentsOfMappedFile(path);
        ASSERT_TRUE(data);
        ASSERT_LE(data->size(), bytes.size());
        // The three-iterator form needs the size check above, or it could read past the end of
        // bytes.
        ASSERT_TRUE(std::equal(data->begin(), data->end(), bytes.begin())) << "read " << i;
        // How often a read meets a cut depends on timing, so the count is recorded and not
        // asserted.
        shorter += data->size() < bytes.size();
    }
    done = true;
    cutter.join();
    ::close(fd);
    RecordProperty("reads cut short", shorter);
}

}  // namespace
