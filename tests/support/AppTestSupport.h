#pragma once
// Fixture for the product's tests: a main loop on a test clock, a device of one system version made
// current (with a generated music library unless told otherwise), fresh user defaults, and the music
// library helper's library object forgotten before and after, so nothing carries over between tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "dispatch/TestMainLoop.h"
#include "foundation/NSUserDefaults.h"
#include "librarygen/LibraryGenerator.h"
#include "support/TestDeviceRoot.h"

namespace apptest {

inline constexpr const char* kDatabase = "/var/mobile/Media/iTunes_Control/iTunes/MediaLibrary.sqlitedb";

class AppTest : public ::testing::Test {
protected:
    AppTest();
    ~AppTest() override;

    // A device of the version without a music library (the framework file is installed).
    void useDevice(const std::string& version);
    // A device of the version with the fixture library (or the given options).
    void useLibrary(const std::string& version, std::optional<librarygen::LibraryOptions> options = std::nullopt);

    const librarygen::GeneratedLibrary& library() const { return library_; }
    float systemVersion() const;
    std::filesystem::path hostPath(const std::string& devicePath) const { return device_->hostPath(devicePath); }
    std::filesystem::path hostRoot() const { return device_->hostRoot(); }
    // Runs SQL on the library database directly (fails the test on an error).
    void executeSQL(const std::string& sql) const;

    void setDefault(const std::string& key, bool value) {
        foundation::NSUserDefaults::standardUserDefaults()->setBoolForKey(value, key);
    }
    void setCloudShown(std::optional<bool> shown);

    // The message of the alert in front, or none.
    std::optional<std::string> frontAlertMessage() const;

    dispatch::TestMainLoop loop_;
    std::unique_ptr<testsupport::TestDeviceRoot> device_;
    librarygen::GeneratedLibrary library_;
};

}  // namespace apptest
