// The application in the lumarc program's desktop window, on a freshly generated demo device: once on
// SDL's offscreen driver (no X server), once under Xvfb with a click from xdotool. The window's state is
// read from the screen dump the program keeps in its state file; where to click and what the picture
// should be come from the headless driver on the same device at scale 1 (points are pixels there).
// The window runs on the host's clock, so the interstitial ad that comes 10 s after the start may or may
// not be up by a given step on a loaded machine: the tests wait for it or tell from the state which
// picture to expect, never race it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "DemoDeviceFixture.h"
#include "graphics/CGImage.h"
#include "graphics/UIImage.h"
#include "support/ShellTestSupport.h"
#include "ui/UITabBar.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using shelltest::decodePNG;
using shelltest::sameShare;
using shelltest::shellQuoted;
using shelltest::windowEnvironment;

const char* const kSongsSelected = "Tab bar: *Songs* | Albums | Artists | About";
const char* const kAlbumsSelected = "Tab bar: Songs | *Albums* | Artists | About";
// The interstitial's button, on no other screen of the start.
const char* const kInterstitialUp = "Button: \"Close\"";

class ApplicationWindowTest : public ::testing::Test {
protected:
    void SetUp() override { resetProcessState(); }
    void TearDown() override { resetProcessState(); }

    // The first screen as the headless driver draws it at scale 1, and the centre of the Albums tab.
    void takeFirstScreenHeadless() {
        auto driver = launchProduct(device_.root());
        ASSERT_TRUE(driver);
        ASSERT_NE(driver->dumpScreen().find(kSongsSelected), std::string::npos);
        auto picture = driver->renderWindow(1);
        ASSERT_TRUE(picture);
        firstScreen_ = picture->CGImage();
        auto tabBar = driver->tabBar();
        ASSERT_TRUE(tabBar);
        const ui::CGRect slot = tabBar->convertRectToView(tabBar->rectForItemAtIndex(1), nullptr);
        albumsTab_ = {slot.origin.x + slot.size.width / 2, slot.origin.y + slot.size.height / 2};
        ASSERT_EQ(driver->dumpScreen().find(kInterstitialUp), std::string::npos);
        // The same screen once the first interstitial is up, and where its Close button is.
        driver->advanceClock(11);
        const auto close = driver->findTexts("Close");
        ASSERT_EQ(close.size(), 1u) << driver->dumpScreen();
        closeButton_ = {close[0].rect.origin.x + close[0].rect.size.width / 2,
                        close[0].rect.origin.y + close[0].rect.size.height / 2};
        auto withInterstitial = driver->renderWindow(1);
        ASSERT_TRUE(withInterstitial);
        screenWithInterstitial_ = withInterstitial->CGImage();
        driver.reset();
        resetProcessState();
    }

    // A shell script that starts the window on the device and can wait for a text in its state.
    std::string preamble(const std::string& windowOptions) const {
        return shelltest::windowScriptPreamble(
            state_, "--device " + shellQuoted(device_.root().string()) + " --scale 1 " + windowOptions, kSongsSelected);
    }

    DemoDevice device_;
    testsupport::TempFolder files_;
    fs::path state_ = files_.path() / "state.txt";
    graphics::CGImageRef firstScreen_;
    graphics::CGImageRef screenWithInterstitial_;
    ui::CGPoint albumsTab_{};
    ui::CGPoint closeButton_{};
};

TEST_F(ApplicationWindowTest, OffscreenWindowDrawsTheSongsTab) {
    takeFirstScreenHeadless();
    ASSERT_TRUE(firstScreen_);
    const fs::path png = files_.path() / "window.png";
    const std::string script = preamble("--screenshot " + shellQuoted(png.string())) +
                               // The list's rows are on screen, then the program is asked to end.
                               "wait_for '[0,0] '\n"
                               "kill -TERM $pid\n"
                               "wait $pid\n"
                               "echo \"exit $?\"\n";
    auto result = shelltest::runProcess("/bin/sh", {"-c", script}, "",
                                        windowEnvironment({{"SDL_VIDEODRIVER", "offscreen"}, {"DISPLAY", ""}}),
                                        std::chrono::seconds(180));
    ASSERT_NE(result.out.find("exit 0"), std::string::npos) << result.out << result.err;
    EXPECT_NE(result.err.find("starting the window (video driver offscreen)"), std::string::npos) << result.err;

    const auto state = shelltest::readFile(state_);
    EXPECT_NE(state.find("Navigation: \"Songs\" [left: refresh] [right: action]"), std::string::npos) << state;
    EXPECT_NE(state.find(kSongsSelected), std::string::npos) << state;

    auto shot = decodePNG(png);
    ASSERT_TRUE(shot) << "the window's screenshot";
    EXPECT_EQ(shot->width(), 320);
    EXPECT_EQ(shot->height(), 568);
    if (state.find(kInterstitialUp) == std::string::npos) {
        EXPECT_GT(sameShare(*shot, *firstScreen_), 0.999) << "the Songs tab as the headless driver draws it";
    } else {
        EXPECT_GT(sameShare(*shot, *screenWithInterstitial_), 0.999) << "the interstitial over the Songs tab";
    }
}

TEST_F(ApplicationWindowTest, ClickOnTheAlbumsTabUnderXvfbSelectsIt) {
    if (!shelltest::haveXServerTools()) GTEST_SKIP() << "Xvfb or xdotool is missing";
    takeFirstScreenHeadless();
    const auto at = [](ui::CGPoint p) { return std::to_string(std::lround(p.x)) + " " + std::to_string(std::lround(p.y)); };
    // A click of its own after the pointer moved: with no window named, xdotool clicks through XTest
    // where the pointer is, as a user's mouse would, not by an event sent to one window.
    const auto clickAt = [&](ui::CGPoint p) { return "xdotool mousemove --window \"$wid\" " + at(p) + "\nxdotool click 1\n"; };
    const std::string script = preamble("") +
                               "wid=$(xdotool search --sync --onlyvisible --name '^Lumarc' | head -n 1)\n"
                               // The interstitial first, as a user meets it: it is closed, then the tab
                               // is clicked on the screen it uncovers.
                               "wait_for " + shellQuoted(kInterstitialUp) + "\n" + clickAt(closeButton_) +
                               "wait_gone " + shellQuoted(kInterstitialUp) + "\n" + clickAt(albumsTab_) +
                               "wait_for " + shellQuoted(kAlbumsSelected) + "\n"
                               "wait_for 'Navigation: \"Albums\"'\n"
                               "xdotool key ctrl+q\n"
                               "wait $pid\n"
                               "echo \"exit $?\"\n";
    auto result = shelltest::runProcess("/bin/sh", {"-c", shelltest::underOwnXServer(script)}, "",
                                        windowEnvironment({{"SDL_VIDEODRIVER", ""}}), std::chrono::seconds(180));
    ASSERT_NE(result.out.find("exit 0"), std::string::npos) << result.out << result.err;
    EXPECT_NE(result.err.find("starting the window (video driver x11)"), std::string::npos) << result.err;

    // The state the program wrote at its end: the Albums tab selected, showing its list.
    const auto state = shelltest::readFile(state_);
    EXPECT_NE(state.find(kAlbumsSelected), std::string::npos) << state;
    EXPECT_NE(state.find("Navigation: \"Albums\" [left: refresh] [right: action]"), std::string::npos) << state;
    EXPECT_NE(state.find("Table (plain): "), std::string::npos) << state;
    EXPECT_EQ(state.find(kInterstitialUp), std::string::npos) << state;
}

}  // namespace
}  // namespace e2e
