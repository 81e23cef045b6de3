/*
 * Resets the process's shared objects around each test and puts one simulated device under it,
 * with a generated music library when asked. useLibrary builds on useDevice, and the path, SQL and
 * cloud helpers work through the device_ that these leave, so one of the two must run first.
 */
#include "support/AppTestSupport.h"

#include <sqlite3.h>

#include "app/MusicLibraryHelper.h"
#include "foundation/DeviceProfile.h"
#include "foundation/NSBundle.h"
#include "kit/WebImageManager.h"
#include "ui/EventInjection.h"
#include "ui/UIAlertView.h"
#include "ui/UIApplication.h"

namespace apptest {

namespace {

void resetProcessState() {
    ui::UIApplication::resetSharedApplication();
    kit::WebImageManager::resetSharedManager();
    foundation::NSUserDefaults::resetStandardUserDefaults();
    foundation::NSBundle::setMainBundlePath("");
    lumarc::MusicLibraryHelper::sharedInstance().forgetMusicLibraryForTesting();
}

}  // namespace

AppTest::AppTest() { resetProcessState(); }

AppTest::~AppTest() {
    // The shared objects go first, while the device they were used with still exists.
    resetProcessState();
    device_.reset();
}

void AppTest::useDevice(const std::string& version) {
    resetProcessState();
    // Destroys the old root before the new one is constructed; assignment alone would do it the
    // other way round.
    device_.reset();
    device_ = std::make_unique<testsupport::TestDeviceRoot>(version);
    ASSERT_TRUE(librarygen::installMusicLibraryFramework(device_->hostRoot()));
}

void AppTest::useLibrary(const std::string& version, std::optional<librarygen::LibraryOptions> options) {
    useDevice(version);
    std::string error;
    // value_or evaluates its argument even when options are given, so version must parse in either
    // case.
    auto generated = librarygen::generateLibrary(
        device_->hostRoot(), options.value_or(librarygen::fixtureLibraryOptions(*librarygen::SystemVersion::parse(version))),
        &error);
    ASSERT_TRUE(generated) << error;
    library_ = std::move(*generated);
}

float AppTest::systemVersion() const { return foundation::DeviceProfile::current()->systemVersionFloat(); }

void AppTest::executeSQL(const std::string& sql) const {
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing database is an error instead of a new, empty file.
    ASSERT_EQ(sqlite3_open_v2(hostPath(kDatabase).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) ADD_FAILURE() << message << " in " << sql;
    sqlite3_free(message);
    sqlite3_close(db);
}

void AppTest::setCloudShown(std::optional<bool> shown) {
    ASSERT_TRUE(librarygen::writeCloudPreference(device_->hostRoot(), shown));
}

// A front alert of another class counts as none; an alert without a message gives an empty string.
std::optional<std::string> AppTest::frontAlertMessage() const {
    auto alert = std::dynamic_pointer_cast<ui::UIAlertView>(ui::EventInjection::frontAlert());
    if (!alert) return std::nullopt;
    return alert->message().value_or("");
}

}  // namespace apptest
