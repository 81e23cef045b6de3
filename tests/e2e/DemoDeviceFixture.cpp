/*
 * Prepares a demo device on disk, runs the application on it, and reads the result back for the
 * tests. The text helpers all parse a fresh dump of the driver's screen, while the controller
 * helpers walk the live objects down from the shared ad banner controller. Both need the driver
 * that SetUp starts, and the process-wide state is reset before each launch and after each driver
 * is gone.
 */
#include "DemoDeviceFixture.h"

#include <regex>
#include <sstream>
#include <stdexcept>

#include "ads/AdBannerController.h"
#include "app/LumarcAppDelegate.h"
#include "app/ViewController.h"
#include "devicegen/AppBundle.h"
#include "devicegen/DeviceGenerator.h"
#include "librarygen/DemoDevice.h"
#include "support/AppBundle.h"
#include "ui/UINavigationController.h"
#include "ui/UITabBarController.h"

namespace e2e {

DemoDevice::DemoDevice() {
    devicegen::DeviceOptions options;
    options.apps = devicegen::AppsOptions::demo();
    options.steps.push_back(librarygen::musicLibraryDeviceStep());
    std::string error;
    if (!devicegen::createDevice(folder_.path(), options, &error)) {
        // Throws because GoogleTest's fatal assertions cannot be used in a constructor.
        throw std::runtime_error("cannot generate the demo device: " + error);
    }
    if (!devicegen::installAppBundle(folder_.path(), testsupport::assembledAppBundle(), &error)) {
        throw std::runtime_error("cannot install the application bundle: " + error);
    }
}

std::unique_ptr<shell::HeadlessDriver> launchProduct(const std::filesystem::path& deviceRoot) {
    // The options name the delegate only by its class name, so the class is registered before the
    // launch.
    lumarc::registerLumarcAppDelegate();
    shell::DriverOptions options;
    options.deviceRoot = deviceRoot;
    options.delegateClassName = lumarc::kLumarcAppDelegateClassName;
    std::string error;
    auto driver = shell::HeadlessDriver::launch(options, &error);
    // Non-fatal, since a fatal assertion cannot be used in a function that returns a value;
    // callers must check for null.
    EXPECT_TRUE(driver) << error;
    return driver;
}

void ApplicationTest::SetUp() {
    resetProcessState();
    driver_ = launchProduct(device_.root());
    // A fatal failure here skips the test body, so tests and helpers may use driver_ unchecked.
    ASSERT_TRUE(driver_);
}

void ApplicationTest::TearDown() {
    driver_.reset();
    resetProcessState();
}

std::vector<std::string> ApplicationTest::screenLines() const {
    std::vector<std::string> lines;
    std::istringstream in(screen());
    std::string line;
    while (std::getline(in, line)) {
        const auto start = line.find_first_not_of(' ');
        // A blank line stays as an empty string, so the dump's line count is kept.
        lines.push_back(start == std::string::npos ? std::string() : line.substr(start));
    }
    return lines;
}

std::string ApplicationTest::lineStartingWith(const std::string& prefix) const {
    for (const auto& line : screenLines()) {
        // Searching backwards from position 0 can match only at the start of the line.
        if (line.rfind(prefix, 0) == 0) return line;
    }
    return "";
}

std::vector<std::string> ApplicationTest::rowLines() const {
    static const std::regex row(R"(^\[\d+,\d+\] )");
    std::vector<std::string> rows;
    for (const auto& line : screenLines()) {
        if (std::regex_search(line, row)) rows.push_back(line);
    }
    return rows;
}

int ApplicationTest::dumpedRowCount() const {
    // The whole line must match: "Table (x): 2 sections, 41 rows" gives 41.
    static const std::regex summary(R"(^Table \([^)]*\): \d+ sections?, (\d+) rows?$)");
    std::smatch m;
    for (const auto& line : screenLines()) {
        if (std::regex_match(line, m, summary)) return std::stoi(m[1]);
    }
    return -1;
}

std::shared_ptr<ui::UITabBarController> ApplicationTest::tabBarController() const {
    return std::dynamic_pointer_cast<ui::UITabBarController>(ads::AdBannerController::sharedManager()->contentViewController());
}

std::shared_ptr<lumarc::ViewController> ApplicationTest::listOfTab(int tab) const {
    auto tabs = tabBarController();
    if (!tabs || tab < 0 || static_cast<std::size_t>(tab) >= tabs->viewControllers().size()) return nullptr;
    auto navigation = std::dynamic_pointer_cast<ui::UINavigationController>(tabs->viewControllers()[static_cast<std::size_t>(tab)]);
    if (!navigation || navigation->viewControllers().empty()) return nullptr;
    // The front of the stack is its root, so the list is found even with other screens pushed over
    // it.
    return std::dynamic_pointer_cast<lumarc::ViewController>(navigation->viewControllers().front());
}

}  // namespace e2e
