// The desktop window, end to end: the lumarc program in a real SDL window, driven from outside.
// The places to click come from the headless driver on the same sample screens at scale 1 (points are
// pixels there), and the window's state is read from the screen dump the program keeps in its state file.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <fstream>
#include <sstream>

#include "support/ShellTestSupport.h"
#include "graphics/CGImage.h"
#include "graphics/UIImage.h"
#include "shell/SampleAppDelegate.h"
#include "ui/UITableView.h"
#include "ui/UITableViewCell.h"

namespace {

using shell::SampleAppDelegate;
using ui::CGPoint;
using ui::CGRect;
using shelltest::decodePNG;
using shelltest::sameShare;
using shelltest::shellQuoted;
using shelltest::windowEnvironment;

std::string at(CGPoint p) {
    return std::to_string(static_cast<int>(std::lround(p.x))) + " " + std::to_string(static_cast<int>(std::lround(p.y)));
}

CGPoint centre(CGRect r) { return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2}; }

class WindowTest : public shelltest::SampleTest {
protected:
    // A shell script that starts the window on the test's device and can wait for its state.
    std::string preamble(const std::string& windowOptions) {
        return shelltest::windowScriptPreamble(state_,
                                               "--device " + shellQuoted(device_.root().string()) + " --delegate " +
                                                   shell::kSampleDelegateClassName + " --scale 1 " + windowOptions,
                                               "Tab bar: *Albums*");
    }

    std::filesystem::path file(const std::string& name) const { return files_.path() / name; }

    testsupport::TempFolder files_;
    std::filesystem::path state_ = files_.path() / "state.txt";
};

TEST_F(WindowTest, OpensWithoutAnXServerOnTheOffscreenDriverAndEndsCleanlyOnSigterm) {
    const auto png = file("end.png");
    std::string script = preamble("--screenshot " + shellQuoted(png.string())) +
                         "kill -TERM $pid\n"
                         "wait $pid\n"
                         "status=$?\n"
                         "echo \"exit $status\"\n";
    auto result = shelltest::runProcess("/bin/sh", {"-c", script}, "",
                                        windowEnvironment({{"SDL_VIDEODRIVER", "offscreen"}, {"DISPLAY", ""}}),
                                        std::chrono::seconds(180));
    EXPECT_NE(result.out.find("exit 0"), std::string::npos) << result.out << result.err;
    EXPECT_NE(result.err.find("starting the window (video driver offscreen)"), std::string::npos) << result.err;

    auto shot = decodePNG(png);
    ASSERT_TRUE(shot) << "the screenshot at the end";
    EXPECT_EQ(shot->width(), 320);
    EXPECT_EQ(shot->height(), 568);
    EXPECT_GT(sameShare(*shot, *driver_->renderWindow(1)->CGImage()), 0.999) << "the same first screen as headless";
    driver_.reset();
    auto stored = device_.defaults("lumarc");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->at(SampleAppDelegate::kTerminatedKey).boolValue()) << "SIGTERM ends the application cleanly";
}

TEST_F(WindowTest, ClicksKeysAndTheWheelUnderXvfb) {
    if (!shelltest::haveXServerTools()) GTEST_SKIP() << "Xvfb or xdotool is not installed";

    // Where to click, found by taking the same steps in the headless driver.
    const CGPoint abbeyRoad = centre(driver_->findTexts("Abbey Road").at(0).rect);
    const CGPoint blue = *ui::EventInjection::pointForRow(*driver_->frontTable(), rowTitled("Blue"));
    auto currents = driver_->frontTable()->cellForRowAtIndexPath(rowTitled("Currents"));
    ASSERT_TRUE(currents);
    const CGPoint currentsInfo = centre(currents->convertRectToView(currents->accessoryButtonRect(), nullptr));
    const CGPoint songsTab = centre(driver_->findTexts("Songs").at(0).rect);
    ASSERT_TRUE(driver_->tapText("Abbey Road"));
    const CGPoint deleteArtwork = centre(driver_->findTexts("Delete Artwork").at(0).rect);
    ASSERT_TRUE(driver_->pressAlertButton("Delete Artwork"));
    const CGPoint yes = centre(driver_->findTexts("Yes").at(0).rect);
    ASSERT_TRUE(driver_->pressAlertButton("Yes"));
    auto expected = driver_->renderWindow(1)->CGImage();
    ASSERT_TRUE(expected);
    ASSERT_TRUE(driver_->tapAccessory(rowTitled("Currents")));
    const CGPoint noteField = centre(driver_->findTexts("Add a note").at(0).rect);
    driver_.reset();

    const auto shot = file("window.png");
    std::string script = preamble("") +
                         "wid=$(xdotool search --sync --onlyvisible --name '^Lumarc' | head -n 1)\n"
                         // The pointer is moved over the window, then clicked through XTest as a user's mouse would.
                         "click() { xdotool mousemove --window \"$wid\" $1 $2; xdotool click 1; }\n"
                         // A row's sheet, its destructive button, the confirmation's "Yes".
                         "click " + at(abbeyRoad) + "\n"
                         "wait_for 'Sheet: \"Abbey Road\\nThe Beatles\"'\n"
                         "click " + at(deleteArtwork) + "\n"
                         "wait_for 'Alert: \"Really delete the artwork of 1 item(s)?\"'\n"
                         "click " + at(yes) + "\n"
                         "wait_for '[0,0] Abbey Road | The Beatles [no art] (i) > (selected)'\n"
                         "import -window \"$wid\" " + shellQuoted(shot.string()) + "\n"
                         // The detail button pushes a screen; typing goes into its field; Escape goes back.
                         "click " + at(currentsInfo) + "\n"
                         "wait_for 'Navigation: \"Currents\" [back: Albums]'\n"
                         "click " + at(noteField) + "\n"
                         "wait_for '(editing)'\n"
                         "xdotool type --delay 20 'Hi there'\n"
                         "xdotool key BackSpace Return\n"
                         "wait_for 'Saved note: Hi ther'\n"
                         "xdotool key Escape\n"
                         "wait_for 'Navigation: \"Albums\" [left: refresh]'\n"
                         // A press held past the long-press time switches to multiple selection: the
                         // button is let go once the window shows the switch, however long that takes.
                         "xdotool mousemove --window \"$wid\" " + at(blue) + "\n"
                         "xdotool mousedown 1\n"
                         "wait_for '(x) Blue | Joni Mitchell'\n"
                         "xdotool mouseup 1\n"
                         // The wheel scrolls the songs.
                         "click " + at(songsTab) + "\n"
                         "wait_for 'Tab bar: Albums | *Songs* | About'\n"
                         "xdotool mousemove --window \"$wid\" 160 250\n"
                         "xdotool click 5 click 5 click 5 click 5 click 5\n"
                         "wait_for 'Song 13 |'\n"
                         "xdotool key ctrl+q\n"
                         "wait $pid\n"
                         "echo \"exit $?\"\n";
    auto result = shelltest::runProcess("/bin/sh", {"-c", shelltest::underOwnXServer(script)}, "",
                                        windowEnvironment({{"SDL_VIDEODRIVER", ""}}), std::chrono::seconds(240));
    ASSERT_NE(result.out.find("exit 0"), std::string::npos) << result.out << result.err;
    EXPECT_NE(result.err.find("starting the window (video driver x11)"), std::string::npos) << result.err;

    // The window's pixels after the deletion are the headless driver's.
    auto window = decodePNG(shot);
    ASSERT_TRUE(window) << "the screenshot through the X server";
    EXPECT_EQ(window->width(), 320);
    EXPECT_EQ(window->height(), 568);
    EXPECT_GT(sameShare(*window, *expected), 0.999);

    // The application's state: the last screen, and what the user did, written at the end.
    auto finalState = shelltest::readFile(state_);
    EXPECT_NE(finalState.find("Tab bar: Albums | *Songs* | About"), std::string::npos) << finalState;
    EXPECT_EQ(finalState.find("Song 1 |"), std::string::npos) << "scrolled down";
    auto stored = device_.defaults("lumarc");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->at(SampleAppDelegate::kTerminatedKey).boolValue());
    EXPECT_EQ(*stored->at(SampleAppDelegate::kDeletedArtworkKey).asArray(), (foundation::PlistValue::Array{"Abbey Road"}));
    EXPECT_EQ(stored->at(std::string(SampleAppDelegate::kNoteKeyPrefix) + "Currents").stringValue(), "Hi ther");
}

TEST_F(WindowTest, OnA1280x1024DisplayTheWindowTakesTheLargestScaleThatFits) {
    if (!shelltest::haveXServerTools()) GTEST_SKIP() << "Xvfb or xdotool is missing";
    // No --scale: the phone's scale 2 (640 x 1136 pixels) would not fit 1024 pixels of height.
    const auto png = file("fitted.png");
    std::string script = shelltest::windowScriptPreamble(state_,
                                                         "--device " + shellQuoted(device_.root().string()) + " --delegate " +
                                                             shell::kSampleDelegateClassName + " --screenshot " +
                                                             shellQuoted(png.string()),
                                                         "Tab bar: *Albums*") +
                         "wid=$(xdotool search --sync --pid $pid | head -n 1)\n"
                         "xdotool getwindowgeometry \"$wid\"\n"
                         "echo \"title: $(xdotool getwindowname \"$wid\")\"\n"
                         "xdotool key --window \"$wid\" ctrl+q\n"
                         "wait $pid\n"
                         "echo \"exit $?\"\n";
    auto result = shelltest::runProcess("/bin/sh", {"-c", shelltest::underOwnXServer(script, "1280x1024x24")}, "",
                                        windowEnvironment({{"SDL_VIDEODRIVER", ""}}), std::chrono::seconds(180));
    ASSERT_NE(result.out.find("exit 0"), std::string::npos) << result.out << result.err;
    EXPECT_NE(result.out.find("Geometry: 544x966"), std::string::npos) << "320 x 568 points at scale 1.7\n" << result.out;
    EXPECT_NE(result.out.find("title: Lumarc\n"), std::string::npos) << "the application's name alone\n" << result.out;
    auto shot = decodePNG(png);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width(), 544);
}

}  // namespace
