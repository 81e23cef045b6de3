// The sample product in the lumarc program's window under Xvfb, clicked through by xdotool: the first
// start's search question, the search's result, an app's files and the Files tab at the media folder. The window's state
// is read from the screen dump the program keeps in its state file; where to click comes from the
// headless driver on a second demo device at scale 1 (points are pixels there), taken through the same
// steps.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "DelvoEngine/AppDelegate.h"
#include "DemoDeviceFixture.h"
#include "sample/SampleProductAppDelegate.h"
#include "sample/SampleProductBundle.h"
#include "support/RunLoopUntil.h"
#include "support/ShellTestSupport.h"
#include "ui/UITabBar.h"

namespace e2e {
namespace {

using shelltest::shellQuoted;

class SampleProductWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetProcessState();
        delvosample::resetSampleProductState();
    }
    void TearDown() override {
        resetProcessState();
        delvosample::resetSampleProductState();
    }

    // The centre of the front-most text on the headless screen, as "x y" for xdotool.
    static std::string centreOf(shell::HeadlessDriver& driver, const std::string& text) {
        auto targets = driver.findTexts(text);
        if (targets.empty()) return "";
        const ui::CGRect r = targets.back().rect;
        return std::to_string(std::lround(r.origin.x + r.size.width / 2)) + " " +
               std::to_string(std::lround(r.origin.y + r.size.height / 2));
    }

    struct Clicks {
        std::string startSearch, searchResult, app, filesTab;
    };

    // The same steps in the headless driver, noting where each click goes.
    Clicks clicksFromHeadless() {
        Clicks clicks;
        DemoDevice device;
        std::string error;
        EXPECT_TRUE(delvosample::installSampleBundle(device.root(), &error)) << error;
        delvosample::registerSampleProductAppDelegate();
        shell::DriverOptions options;
        options.deviceRoot = device.root();
        options.delegateClassName = delvosample::kSampleProductDelegateClassName;
        options.mainBundlePath = delvosample::kSampleBundleDevicePath;
        auto driver = shell::HeadlessDriver::launch(options, &error);
        if (!driver) {
            ADD_FAILURE() << error;
            return clicks;
        }
        driver->advanceClock(2.0);
        clicks.startSearch = centreOf(*driver, "OK");
        driver->pressAlertButton("OK");
        EXPECT_TRUE(testsupport::runLoopUntil(driver->loop(), [&] {
            auto delegate = delvo::AppDelegate::sharedDelegate();
            return delegate && !delegate->fileSearchIsActive() && driver->frontAlert();
        }));
        clicks.searchResult = centreOf(*driver, "OK");
        driver->pressAlertButton("OK");
        clicks.app = centreOf(*driver, "Podcaster");
        if (auto tabBar = driver->tabBar()) {
            const ui::CGRect slot = tabBar->convertRectToView(tabBar->rectForItemAtIndex(1), nullptr);
            clicks.filesTab = std::to_string(std::lround(slot.origin.x + slot.size.width / 2)) + " " +
                              std::to_string(std::lround(slot.origin.y + slot.size.height / 2));
        }
        driver.reset();
        resetProcessState();
        delvosample::resetSampleProductState();
        return clicks;
    }

    DemoDevice device_;
    testsupport::TempFolder files_;
};

TEST_F(SampleProductWindowTest, SearchAnAppsFilesAndTheFilesTabByClicks) {
    if (!shelltest::haveXServerTools()) GTEST_SKIP() << "Xvfb or xdotool is missing";
    const Clicks clicks = clicksFromHeadless();
    ASSERT_FALSE(clicks.startSearch.empty());
    ASSERT_FALSE(clicks.searchResult.empty());
    ASSERT_FALSE(clicks.app.empty());
    ASSERT_FALSE(clicks.filesTab.empty());

    const auto state = files_.path() / "state.txt";
    auto click = [](const std::string& at) {
        return "xdotool mousemove --window \"$wid\" " + at + "\nxdotool click 1\n";
    };
    const std::string script =
        shelltest::windowScriptPreamble(state, "--product sample --device " + shellQuoted(device_.root().string()) + " --scale 1",
                                        "Tab bar: *Apps* | Files | Queue | About") +
        "wid=$(xdotool search --sync --onlyvisible --name '^Delvo Sample' | head -n 1)\n"
        "wait_for 'Alert: \"Start search\"'\n" + click(clicks.startSearch) +
        "wait_for 'Alert: \"Full Search Complete\"'\n" + click(clicks.searchResult) +
        "wait_for 'Podcaster'\n" + click(clicks.app) +
        "wait_for 'Navigation: \"Podcaster\"'\n" + click(clicks.filesTab) +
        "wait_for 'Tab bar: Apps | *Files* | Queue | About'\n"
        "wait_for 'Navigation: \"Media\"'\n"
        "xdotool key ctrl+q\n"
        "wait $pid\n"
        "echo \"exit $?\"\n";
    auto result = shelltest::runProcess("/bin/sh", {"-c", shelltest::underOwnXServer(script)}, "",
                                        shelltest::windowEnvironment({{"SDL_VIDEODRIVER", ""}}), std::chrono::seconds(180));
    ASSERT_NE(result.out.find("exit 0"), std::string::npos) << result.out << result.err;

    // What the program's state held at its end: the Files tab at the media folder, and the cache the
    // search filled.
    const auto last = shelltest::readFile(state);
    EXPECT_NE(last.find("Tab bar: Apps | *Files* | Queue | About"), std::string::npos) << last;
    EXPECT_NE(last.find("Label: \"/var/mobile/Media\""), std::string::npos) << last;
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::exists(device_.root() / "private/var/mobile/Library/Caches/net.delvo.sample/DelvoSample.sqldata", ec));
}

}  // namespace
}  // namespace e2e
