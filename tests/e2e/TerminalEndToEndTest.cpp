// The terminal front end over the application, as a person types at it: the settings' controls
// reached by their rows' titles, the interstitial ad in front of everything, the share sheet's buttons.

#include <gtest/gtest.h>

#include <sstream>

#include "DemoDeviceFixture.h"
#include "shell/Terminal.h"

namespace e2e {
namespace {

// Feeds whole scripts to a terminal on the fixture's driver, then checks each command's share of
// the output, cut out by its echo.
class TerminalEndToEndTest : public ApplicationTest {
protected:
    // Each call makes a new terminal, but the application behind it is the same one, so its state
    // carries over between calls within a test.
    std::string run(const std::string& script) {
        std::istringstream in(script);
        std::ostringstream out;
        shell::Terminal terminal(*driver_, out);
        terminal.runScript(in, true);
        return out.str();
    }
    // The output after the echo of command (up to the next command's echo).
    static std::string after(const std::string& out, const std::string& command) {
        // Finds the first echo only; a command given twice needs its later output cut out another
        // way.
        auto at = out.find("> " + command + "\n");
        if (at == std::string::npos) return "";
        // The 3 covers the "> " before the command and the newline after it: for "tab About" (9
        // characters) echoed at 0, the output starts at 12.
        at += command.size() + 3;
        // For the last command no further echo is found, and the huge count that results is
        // clipped to the end of the text.
        return out.substr(at, out.find("\n> ", at) - at);
    }
};

TEST_F(TerminalEndToEndTest, TheSettingsShowTheirSwitchesAndFieldAndTapReachesThemByTheRowsTitle) {
    auto out = run("tab About\ntap Settings\ntap Only music\ntap Items without artwork\ntap Search URL\ntype abc\n");
    const auto settings = after(out, "tap Settings");
    EXPECT_NE(settings.find("[0,0] Only music [no art] [switch off]"), std::string::npos) << settings;
    EXPECT_NE(settings.find("[0,1] Items without artwork [no art] [switch on]"), std::string::npos) << settings;
    // The two switches start in opposite states, so the taps check both directions: off to on
    // here, on to off below.
    EXPECT_NE(after(out, "tap Only music").find("[0,0] Only music [no art] [switch on]"), std::string::npos) << out;
    EXPECT_NE(after(out, "tap Items without artwork").find("[0,1] Items without artwork [no art] [switch off]"),
              std::string::npos)
        << out;
    EXPECT_NE(after(out, "tap Search URL").find("Text field: \"\" (editing)"), std::string::npos) << out;
    EXPECT_NE(after(out, "type abc").find("Text field: \"abc\" (editing)"), std::string::npos) << out;
}

TEST_F(TerminalEndToEndTest, TheInterstitialInFrontSaysSoAndTakesTheCommandsAimedBehindIt) {
    // The first interstitial comes 10 s after the start.
    auto out = run("wait 11\ntab Albums\nrow 2 0\nlong row 0 0\nscroll down\nback\ntap Close\ntab Albums\n");
    // Stops before the advertisement's title, so the checks hold whichever one is shown.
    const std::string notice = "In front: the screen \"Advertisement: ";
    EXPECT_NE(after(out, "wait 11").find(notice), std::string::npos) << out;
    EXPECT_NE(after(out, "wait 11").find("it takes the input (tap Close closes it)"), std::string::npos) << out;
    for (const char* command : {"tab Albums", "row 2 0", "long row 0 0", "scroll down", "back"}) {
        // The output must begin with "! " and the notice, which shows that the command was
        // answered by the notice first and not by a changed screen.
        EXPECT_EQ(after(out, command).rfind("! " + notice, 0), 0u) << command << "\n" << out;
    }
    EXPECT_EQ(after(out, "tap Close").find(notice), std::string::npos) << "closed\n" << out;
    // "tab Albums" runs twice, and after() would return the refused first one; the last echo is
    // the one given once the advertisement is closed.
    const auto last = out.substr(out.rfind("> tab Albums"));
    EXPECT_NE(last.find("Tab bar: Songs | *Albums* | Artists | About"), std::string::npos) << last;
}

TEST_F(TerminalEndToEndTest, TheShareSheetOfASelectionTakesPressLikeEverySheet) {
    // Two songs chosen in multiple selection, then "Export": the share sheet of the two files.
    auto out = run("long row 0 0\nrow 0 0\nrow 1 0\ntap Export\npress 9\npress Copy to Folder\u2026\npress Cancel\n");
    const auto sheet = after(out, "tap Export");
    EXPECT_NE(sheet.find("Share sheet:\n  0: Open with Default Application\n  1: Copy to Folder\u2026\n"), std::string::npos)
        << sheet;
    EXPECT_NE(sheet.find("In front: the share sheet, over the other screens; it takes the input (press N or press TITLE "
                         "chooses; press Cancel closes it)"),
              std::string::npos)
        << sheet;
    // The sheet's buttons count from 0, and 9 lies beyond them.
    EXPECT_EQ(after(out, "press 9").rfind("! no button 9 in front", 0), 0u) << out;
    const auto copy = after(out, "press Copy to Folder\u2026");
    // The count of 2 in the message confirms that both tapped rows reached the sheet.
    EXPECT_NE(copy.find("Alert: \"Copy to Folder\" \"Copy 2 files to the folder:\"\n  [field \""), std::string::npos) << copy;
    EXPECT_EQ(copy.find("Share sheet:"), std::string::npos) << "the sheet went before its activity\n" << copy;
    EXPECT_EQ(after(out, "press Cancel").find("Alert:"), std::string::npos) << out;
}

}  // namespace
}  // namespace e2e
