// The engine's screenshot tool as a developer triggers it in the artwork editor: the terminal front
// end's "launch-image" command in the headless driver, and F12 in the lumarc program's window under
// Xvfb. The demo device is a 320 x 568 phone at scale 2, so the picture is "Default-568h@2x.png" in the
// device's "/Users/mobile/Desktop/Lumarc/", and it is the window as the headless driver draws it at
// scale 2.

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <sstream>
#include <string>

#include "DelvoEngine/ScreenshotMode.h"
#include "DemoDeviceFixture.h"
#include "graphics/CGImage.h"
#include "graphics/UIImage.h"
#include "support/ShellTestSupport.h"
#include "shell/Terminal.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLaunchImage = "Users/mobile/Desktop/Lumarc/Default-568h@2x.png";

using ScreenshotToolTest = ApplicationTest;

TEST_F(ScreenshotToolTest, TheTerminalCommandWritesTheWindowsPicture) {
    std::ostringstream out;
    shell::Terminal terminal(*driver_, out);
    terminal.setScreenshotTool(&delvo::ScreenshotMode::takeScreenShot);

    terminal.execute("launch-image");

    EXPECT_NE(out.str().find("the screenshot tool has run"), std::string::npos) << out.str();
    auto shot = shelltest::decodePNG(device_.root() / kLaunchImage);
    ASSERT_TRUE(shot) << "no launch image written";
    auto expected = driver_->renderWindow(2);
    ASSERT_TRUE(expected);
    EXPECT_EQ(shot->width(), 640);
    EXPECT_EQ(shot->height(), 1136);
    EXPECT_GT(shelltest::sameShare(*shot, *expected->CGImage()), 0.999);
}

TEST_F(ScreenshotToolTest, WithoutAToolTheCommandSaysSo) {
    std::ostringstream out;
    shell::Terminal terminal(*driver_, out);

    terminal.execute("launch-image");

    EXPECT_EQ(out.str(), "! this program has no screenshot tool\n");
    EXPECT_FALSE(fs::exists(device_.root() / "Users"));
}

class ScreenshotToolWindowTest : public ::testing::Test {
protected:
    void SetUp() override { resetProcessState(); }
    void TearDown() override { resetProcessState(); }

    DemoDevice device_;
    testsupport::TempFolder files_;
};

TEST_F(ScreenshotToolWindowTest, F12InTheWindowUnderXvfbWritesTheLaunchImage) {
    if (!shelltest::haveXServerTools()) GTEST_SKIP() << "Xvfb or xdotool is missing";
    // The window runs on the host's clock: on a loaded machine F12 may come after the first interstitial
    // (10 s after the start) is up, and the launch image then shows it.
    graphics::CGImageRef expected, expectedWithInterstitial;
    {
        auto driver = launchProduct(device_.root());
        ASSERT_TRUE(driver);
        auto picture = driver->renderWindow(2);
        ASSERT_TRUE(picture);
        expected = picture->CGImage();
        driver->advanceClock(11);
        ASSERT_TRUE(driver->isShowing("Close")) << driver->dumpScreen();
        auto later = driver->renderWindow(2);
        ASSERT_TRUE(later);
        expectedWithInterstitial = later->CGImage();
    }
    resetProcessState();

    const fs::path state = files_.path() / "state.txt";
    const fs::path shot = device_.root() / kLaunchImage;
    const std::string script =
        shelltest::windowScriptPreamble(state, "--device " + shelltest::shellQuoted(device_.root().string()) + " --scale 1",
                                        "Tab bar: *Songs* | Albums | Artists | About") +
        "wait_for '[0,0] '\n"
        // The key goes to the window under the pointer, once the window is mapped.
        "wid=$(xdotool search --sync --onlyvisible --name '^Lumarc' | head -n 1)\n"
        "xdotool mousemove --window \"$wid\" 10 10\n"
        "xdotool key F12\n"
        "i=0; while [ ! -f " + shelltest::shellQuoted(shot.string()) + " ] && [ $i -lt 2400 ]; do sleep 0.025; i=$((i+1)); done\n"
        "xdotool key ctrl+q\n"
        "wait $pid\n"
        "echo \"exit $?\"\n";
    auto result = shelltest::runProcess("/bin/sh", {"-c", shelltest::underOwnXServer(script)}, "",
                                        shelltest::windowEnvironment({{"SDL_VIDEODRIVER", ""}}), std::chrono::seconds(180));
    ASSERT_NE(result.out.find("exit 0"), std::string::npos) << result.out << result.err;

    auto picture = shelltest::decodePNG(shot);
    ASSERT_TRUE(picture) << "F12 wrote no launch image";
    EXPECT_GT(std::max(shelltest::sameShare(*picture, *expected), shelltest::sameShare(*picture, *expectedWithInterstitial)), 0.999)
        << "the first screen as the headless driver draws it";
}

}  // namespace
}  // namespace e2e
