#include "foundation/NSData.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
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
        fs::create_symlink("private/var", root / "var");
        std::ofstream(tmp.path() / "outside") << "outside the root";
        DeviceRoot::setCurrent(root);
    }
    void TearDown() override { DeviceRoot::clearCurrent(); }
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
    EXPECT_EQ(dataWithContentsOfMappedFile("/var/mobile/Media/link")->size(), 3u * 4096 + 5) << "a link inside the root";
}

TEST_F(NSDataTest, AMappedReadRefusesWhatIsNoRegularFileInTheRootWithoutBlocking) {
    ASSERT_EQ(::mkfifo(host("/var/mobile/Media/fifo").c_str(), 0644), 0);
    fs::create_symlink(tmp.path() / "outside", host("/var/mobile/Media/escape"));
    for (const char* path : {"/var/mobile/Media/fifo", "/var/mobile/Media", "/var/mobile/Media/missing",
                             "/var/mobile/Media/escape"}) {
        EXPECT_FALSE(dataWithContentsOfMappedFile(path)) << path;
    }
}

}  // namespace
