// The application in the lumarc program's desktop window, on a freshly generated demo device: once on
// SDL's offscreen driver (no X server), once under Xvfb with a click from xdotool. The window's state is
// read from the screen dump the program keeps in its state file; where to click and what the picture
// should be come from the headless driver on the same device at scale 1 (points are pixels there).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "DemoDeviceFixture.h"
#include "graphics/CGImage.h"
#include "graphics/UIImage.h"
#include "shell/ShellTestSupport.h"
#include "ui/UITabBar.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const char* const kSongsSelected = "Tab bar: *Songs* | Albums | Artists | About";
const char* const kAlbumsSelected = "Tab bar: Songs | *Albums* | Artists | About";

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// The window's process environment: in sanitizer builds the leak checker is told about the outside
// libraries' own leaks (SDL's session-bus connection).
std::map<std::string, std::string> windowEnvironment(std::map<std::string, std::string> env) {
    const char* old = std::getenv("LSAN_OPTIONS");
    const std::string lsan = old ? old : "";
    env["LSAN_OPTIONS"] = lsan + (lsan.empty() ? "" : ":") + "suppressions=" LUMARC_WINDOW_LSAN_SUPPRESSIONS;
    return env;
}

graphics::CGImageRef decodePNG(const fs::path& file) {
    const auto bytes = shelltest::readFile(file);
    auto image = graphics::UIImage::imageWithData(foundation::NSData(bytes.begin(), bytes.end()));
    return image ? image->CGImage() : nullptr;
}

// The share of pixels that are the same in both pictures (0 for different sizes).
double sameShare(const graphics::CGImage& a, const graphics::CGImage& b) {
    if (a.width() != b.width() || a.height() != b.height()) return 0;
    std::size_t same = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            auto p = a.colorAt(x, y), q = b.colorAt(x, y);
            same += p.r == q.r && p.g == q.g && p.b == q.b;
        }
    }
    return static_cast<double>(same) / (static_cast<double>(a.width()) * a.height());
}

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
        driver.reset();
        resetProcessState();
    }

    // A shell script that starts the window on the device and can wait for a text in its state.
    std::string preamble(const std::string& windowOptions) const {
        std::ostringstream s;
        s << "set -u\n"
          << "state=" << quoted(state_.string()) << "\n"
          << quoted(shelltest::lumarcProgram()) << " --window --device " << quoted(device_.root().string())
          << " --scale 1 --state-file \"$state\" " << windowOptions << " &\n"
          << "pid=$!\n"
          // At most 8 s: the window has drawn a screen whose dump holds the text.
          << "wait_for() {\n"
          << "  n=0\n"
          << "  until grep -qF -- \"$1\" \"$state\" 2>/dev/null; do\n"
          << "    n=$((n+1)); if [ $n -gt 320 ]; then echo \"timed out waiting for: $1\" >&2; cat \"$state\" >&2; kill $pid; exit 3; fi\n"
          << "    sleep 0.025\n"
          << "  done\n"
          << "}\n"
          << "wait_for " << quoted(kSongsSelected) << "\n";
        return s.str();
    }

    DemoDevice device_;
    testsupport::TempFolder files_;
    fs::path state_ = files_.path() / "state.txt";
    graphics::CGImageRef firstScreen_;
    ui::CGPoint albumsTab_{};
};

TEST_F(ApplicationWindowTest, OffscreenWindowDrawsTheSongsTab) {
    takeFirstScreenHeadless();
    ASSERT_TRUE(firstScreen_);
    const fs::path png = files_.path() / "window.png";
    const std::string script = preamble("--screenshot " + quoted(png.string())) +
                               // The list's rows are on screen, then the program is asked to end.
                               "wait_for '[0,0] '\n"
                               "kill -TERM $pid\n"
                               "wait $pid\n"
                               "echo \"exit $?\"\n";
    auto result = shelltest::runProcess("/bin/sh", {"-c", script}, "",
                                        windowEnvironment({{"SDL_VIDEODRIVER", "offscreen"}, {"DISPLAY", ""}}),
                                        std::chrono::seconds(30));
    ASSERT_NE(result.out.find("exit 0"), std::string::npos) << result.out << result.err;
    EXPECT_NE(result.err.find("starting the window (video driver offscreen)"), std::string::npos) << result.err;

    const auto state = shelltest::readFile(state_);
    EXPECT_NE(state.find("Navigation: \"Songs\" [left: refresh] [right: action]"), std::string::npos) << state;
    EXPECT_NE(state.find(kSongsSelected), std::string::npos) << state;

    auto shot = decodePNG(png);
    ASSERT_TRUE(shot) << "the window's screenshot";
    EXPECT_EQ(shot->width(), 320);
    EXPECT_EQ(shot->height(), 568);
    EXPECT_GT(sameShare(*shot, *firstScreen_), 0.999) << "the Songs tab as the headless driver draws it";
}

TEST_F(ApplicationWindowTest, ClickOnTheAlbumsTabUnderXvfbSelectsIt) {
    if (!shelltest::onPath("xvfb-run") || !shelltest::onPath("xdotool")) GTEST_SKIP() << "xvfb-run or xdotool is missing";
    takeFirstScreenHeadless();
    const std::string at = std::to_string(std::lround(albumsTab_.x)) + " " + std::to_string(std::lround(albumsTab_.y));
    const std::string script = preamble("") +
                               "wid=$(xdotool search --sync --onlyvisible --name '^Lumarc' | head -n 1)\n"
                               "xdotool mousemove --window \"$wid\" " + at + " click 1\n"
                               "wait_for " + quoted(kAlbumsSelected) + "\n"
                               "wait_for 'Navigation: \"Albums\"'\n"
                               "xdotool key ctrl+q\n"
                               "wait $pid\n"
                               "echo \"exit $?\"\n";
    auto result = shelltest::runProcess("xvfb-run", {"-a", "-s", "-screen 0 640x800x24", "/bin/sh", "-c", script}, "",
                                        windowEnvironment({{"SDL_VIDEODRIVER", ""}}), std::chrono::seconds(30));
    ASSERT_NE(result.out.find("exit 0"), std::string::npos) << result.out << result.err;
    EXPECT_NE(result.err.find("starting the window (video driver x11)"), std::string::npos) << result.err;

    // The state the program wrote at its end: the Albums tab selected, showing its list.
    const auto state = shelltest::readFile(state_);
    EXPECT_NE(state.find(kAlbumsSelected), std::string::npos) << state;
    EXPECT_NE(state.find("Navigation: \"Albums\" [left: refresh] [right: action]"), std::string::npos) << state;
    EXPECT_NE(state.find("Table (plain): "), std::string::npos) << state;
}

}  // namespace
}  // namespace e2e
