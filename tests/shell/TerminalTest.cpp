/*
 * Drives the sample application with text commands and checks what it prints, at two levels. The
 * TerminalTest cases run a Terminal inside the test process on the fixture's driver, so they can
 * also look at the driver, its clock and the stored defaults afterwards. The ProgramTest cases
 * start the lumarc program as a separate process and see only its exit code, its output streams
 * and the files it leaves behind. Both match output with inOrder, which passes over extra lines in
 * between, so text that must not appear needs its own find check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "support/ShellTestSupport.h"
#include "foundation/NSUserDefaults.h"
#include "graphics/CGImage.h"
#include "graphics/UIImage.h"
#include "librarygen/PhotoLibrary.h"
#include "shell/SampleAppDelegate.h"
#include "shell/Terminal.h"
#include "ui/MFMailComposeViewController.h"
#include "ui/UIWindow.h"
#include "ui/UITableView.h"

namespace {

using shell::SampleAppDelegate;
using shell::Terminal;
using shelltest::SampleTest;

// The lines of text, and whether want appears among them in order (each a substring of one line, the
// next looked for after the line of the one before).
::testing::AssertionResult inOrder(const std::string& text, const std::vector<std::string>& want) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    // Splitting at real line feeds matters to the expected texts: a sheet's title and message are
    // printed with a backslash and an n between them, so they stay on one line and can be matched
    // as one string.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::size_t at = 0;
    // The position is shared by the whole loop and only moves forward. Two wanted texts therefore
    // need two lines: "a" then "b" fails on the single line "a b". An empty list succeeds.
    for (auto& w : want) {
        while (at < lines.size() && lines[at].find(w) == std::string::npos) ++at;
        if (at == lines.size()) return ::testing::AssertionFailure() << "missing (in order): \"" << w << "\" in\n" << text;
        ++at;
    }
    return ::testing::AssertionSuccess();
}

class TerminalTest : public SampleTest {
protected:
    // Gives the whole transcript of one script. The Terminal lasts for this call only, but the
    // driver belongs to the fixture, so screens, selection and clock carry over to whatever the
    // test does next.
    std::string run(const std::string& script) {
        std::istringstream in(script);
        std::ostringstream out;
        Terminal terminal(*driver_, out);
        terminal.runScript(in, true);
        return out.str();
    }
};

TEST_F(TerminalTest, AScriptedSessionPrintsTheScreenAfterEveryCommand) {
    testsupport::TempFolder folder;
    const auto png = (folder.path() / "shot.png").string();
    // Buttons are pressed by title or by index, and an index counts within the alert or sheet in
    // front: "press 1" is Yes in the alert, "press 2" is Cancel in the row's sheet. Rows are given
    // as "1 1" or "1,2", section first.
    auto out = run("# change the artwork of one album\n"
                   "tap Abbey Road\n"
                   "press Delete Artwork\n"
                   "press 1\n"
                   "row 1 1\n"
                   "press 2\n"
                   "long row 1,2\n"
                   "tab Songs\n"
                   "scroll down\n"
                   "screenshot " + png + "\n"
                   "quit\n"
                   "tab Albums\n");
    EXPECT_TRUE(inOrder(out, {
        // The first screen, before any command.
        "Navigation: \"Albums\" [left: refresh] [right: action]",
        "Section \"A\"",
        "[0,0] Abbey Road | The Beatles [art] (i) >",
        "Index: A B C",
        "Tab bar: *Albums* | Songs | About",
        "Label: \"Sample banner\"",
        "> tap Abbey Road",
        "Sheet: \"Abbey Road\\nThe Beatles\"",
        "0: Delete Artwork (destructive)",
        "1: Show Details",
        "2: Cancel (cancel)",
        "> press Delete Artwork",
        "Alert: \"Really delete the artwork of 1 item(s)?\"",
        "0: No (cancel)",
        "1: Yes",
        "> press 1",
        "[0,0] Abbey Road | The Beatles [no art] (i) > (selected)",
        "> row 1 1",
        "[1,1] Blue | Joni Mitchell [art] (i) > (selected)",
        "Sheet: \"Blue\\nJoni Mitchell\"",
        "> press 2",
        "> long row 1,2",
        "Table (plain, editing)",
        "[1,2] (x) Boxer | The National [no art] (selected)",
        "> tab Songs",
        "Tab bar: Albums | *Songs* | About",
        "> scroll down",
        "> screenshot",
        "screenshot written to " + png,
        "> quit",
    }));
    // The echo is the thing to look for here, as a command that runs is echoed with "> " before
    // its result.
    EXPECT_EQ(out.find("> tab Albums"), std::string::npos) << "nothing runs after quit";
    // The search starts at the scroll command because the first song is rightly printed when the
    // tab opens. The bar after "Song 1" keeps Song 10 and its like from matching. The inOrder
    // check above has to establish that the echo exists, since a search starting at npos finds
    // nothing.
    EXPECT_EQ(out.find("[0,0] Song 1 |", out.find("> scroll down")), std::string::npos) << "scrolled past the first song";
    EXPECT_FALSE(driver_->isRunning());

    auto bytes = shelltest::readFile(png);
    auto image = graphics::UIImage::imageWithData(foundation::NSData(bytes.begin(), bytes.end()));
    ASSERT_TRUE(image) << "the screenshot is a PNG";
    // The screen is 320 points wide and the device's scale is 2, which gives 640 pixels.
    EXPECT_EQ(image->CGImage()->width(), 640) << "at the device's scale";
}

TEST_F(TerminalTest, CommandsThatFindNothingSayWhyAndChangeNothing) {
    // The order counts, as the commands share one screen. "press 0" comes while no sheet is open,
    // "accessory 0 0" succeeds and gives "back" a screen to leave, and "scroll -50" meets a table
    // still at its top. "row 30 0" is well formed but names no row, while "row x" cannot be read
    // as a row at all.
    auto out = run("frobnicate\n"
                   "tap Nowhere Road\n"
                   "press 0\n"
                   "row 30 0\n"
                   "row x\n"
                   "accessory 0 0\n"
                   "back\n"
                   "type hello\n"
                   "tab Artists\n"
                   "scroll -50\n"
                   "wait soon\n"
                   "screenshot\n");
    // Pairing each echo with its answer ties the message to its command, and reaching the last
    // pair shows that a refused command does not stop the script.
    EXPECT_TRUE(inOrder(out, {
        "> frobnicate", "! unknown command \"frobnicate\"; help lists the commands",
        "> tap Nowhere Road", "! no \"Nowhere Road\" on screen",
        "> press 0", "! no alert or sheet in front",
        "> row 30 0", "! no row [30,0]",
        "> row x", "! row needs a row",
        "> accessory 0 0", "Navigation: \"Abbey Road\" [back: Albums]",
        "> back", "Navigation: \"Albums\"",
        "> type hello", "! no text field is being edited",
        "> tab Artists", "! no tab Artists",
        "> scroll -50", "! the table does not move that way",
        "> wait soon", "! wait needs a number of seconds",
        "> screenshot", "! screenshot needs a file name",
    }));
    EXPECT_TRUE(driver_->isRunning()) << "the end of the script is no quit";
}

TEST_F(TerminalTest, TypingWaitingAndHelp) {
    // The steps build on each other: the detail button opens the screen with the note field, the
    // tap starts editing, and "return" saves what was typed. The last tap uses the form with
    // coordinates.
    auto out = run("help\n"
                   "accessory 2,0\n"
                   "tap Add a note\n"
                   "type \"Nice one\"\n"
                   "return\n"
                   "wait 2.5\n"
                   "tap 160 300\n");
    // The quotes around the typed text belong to the command, not to the text. The field prints
    // its content in one pair of quotes, so keeping them would show a doubled pair and fail the
    // match.
    EXPECT_TRUE(inOrder(out, {"> help", "Commands", "  tap TEXT | tap X Y", "  press N | press TITLE", "  quit",
                              "> accessory 2,0", "Navigation: \"Currents\"", "> tap Add a note",
                              "Text field: \"\" (placeholder \"Add a note\") (editing)", "> type \"Nice one\"",
                              "Text field: \"Nice one\" (editing)", "> return", "Label: \"Saved note: Nice one\"",
                              "> wait 2.5", "> tap 160 300"}));
    // The comparison is exact: 2.5 seconds are 2500 milliseconds, so the taps and the typing
    // before the wait must add no time of their own.
    EXPECT_EQ(driver_->loop().clock().now(), std::chrono::milliseconds(2500)) << "wait moves the manual clock";
    for (const char* command : {"show", "tap", "row", "accessory", "long", "press", "type", "return", "scroll", "back",
                                "left", "right", "tab", "photo", "screenshot", "wait", "help", "quit"}) {
        const auto help = Terminal::helpText();
        // A command counts as documented if it begins an indented help line or follows a "| " on
        // one, as the second form of tap does. Only the beginning is compared, so arguments may
        // follow. The list above is kept by hand and needs a new entry for a new command.
        EXPECT_TRUE(help.find(std::string("\n  ") + command) != std::string::npos ||
                    help.find(std::string("| ") + command) != std::string::npos)
            << command;
    }
}

TEST_F(TerminalTest, RemoteHandsOneFrameTextToTheTableOnScreen) {
    // The Terminal made by run has no remote control handler, so a well-formed command is still
    // refused.
    EXPECT_TRUE(inOrder(run("remote 556200002f6\n"), {"> remote 556200002f6", "! the table on screen takes no remote control"}));

    std::vector<std::string> frames;
    std::istringstream in("row 1 1\nremote 556200002f6\nremote\n");
    std::ostringstream out;
    // Built here rather than through run, because the handler has to be set between construction
    // and the script. The handler refers to frames, which is declared earlier and so outlives the
    // terminal.
    Terminal terminal(*driver_, out);
    terminal.setRemoteControl([&](ui::UITableView& table, const std::string& frame) {
        EXPECT_EQ(&table, driver_->frontTable().get());
        frames.push_back(frame);
        return true;
    });
    terminal.runScript(in, true);
    // One entry for two remote commands: the one without a frame text is refused before the
    // handler is called.
    EXPECT_EQ(frames, std::vector<std::string>{"556200002f6"});
    EXPECT_TRUE(inOrder(out.str(), {"> remote 556200002f6", "> remote", "! remote needs a frame text"}));
}

TEST_F(TerminalTest, TheImagePickerSaysHowToPickAPhoto) {
    // The photos must be on the device before the script opens the picker.
    auto assets = librarygen::generatePhotoLibrary(device_.root());
    ASSERT_TRUE(assets);
    // Photos are numbered from 0, so the count itself is the first number out of range. The script
    // uses it to test the upper bound before picking photo 1.
    const auto n = std::to_string(assets->size());
    auto out = run("photo 0\ntab About\ntap Choose Photo\nphoto " + n + "\nphoto 1\n");
    EXPECT_TRUE(inOrder(out, {"> photo 0", "! no image picker on screen", "> tap Choose Photo",
                              "Image picker: " + n + " photos (photo 0 to photo " + std::to_string(assets->size() - 1) +
                                  " picks one)",
                              "> photo " + n, "! no photo " + n, "> photo 1", "Tab bar: Albums | Songs | *About*"}));
    EXPECT_EQ(out.find("Image picker:", out.find("> photo 1")), std::string::npos) << "the picker is closed";
    // Photo 1 is the second asset, so the picker's numbering must follow the order in which the
    // generator returned the assets.
    EXPECT_EQ(foundation::NSUserDefaults::standardUserDefaults()->stringForKey(SampleAppDelegate::kPickedPhotoKey),
              (*assets)[1].assetURL());
}

TEST_F(TerminalTest, TheMailComposerShowsItsFieldsAndTheAttachmentAndItsDraftSheet) {
    auto composer = std::make_shared<ui::MFMailComposeViewController>();
    composer->setToRecipients({"ann@example.com"});
    // The line break in the subject and in the attachment's name must come out escaped. Printed
    // raw, it would start a new line reading like a Bcc field of its own.
    composer->setSubject("a\r\nBcc: x@y.mp3");
    composer->setMessageBody("<p>File sent</p>", true);
    // 2048 bytes divided by 1024 give the "2.0 KB" expected below.
    composer->addAttachmentData(foundation::NSData(2048, 7), "audio/mpeg", "a\r\nBcc: x@y.mp3");
    driver_->window()->rootViewController()->presentViewControllerAnimatedCompletion(composer, false, nullptr);
    auto out = run("show\ntap Cancel\npress Save Draft\n");
    EXPECT_TRUE(inOrder(out, {"> show", "Mail composer:", "  To: ann@example.com", "  Cc/Bcc: ",
                              "  Subject: a\\r\\nBcc: x@y.mp3", "  Attachment: a\\r\\nBcc: x@y.mp3 (2.0 KB)",
                              "  <p>File sent</p>", "In front: the mail composer, over the other screens; it takes the input (tap Cancel or tap Send closes it)",
                              "> tap Cancel", "0: Delete Draft (destructive)", "1: Save Draft", "2: Cancel (cancel)",
                              "> press Save Draft"}))
        << out;
    EXPECT_EQ(out.find("Mail composer:", out.find("> tap Cancel")), std::string::npos) << "the sheet is in front";
    // The test's own pointer keeps the composer alive after it leaves the screen, so the path of
    // the saved draft can still be asked for.
    EXPECT_TRUE(composer->writtenMessagePath());
    EXPECT_FALSE(driver_->frontMailComposer()) << "without a delegate the composer closes itself";
}

// --- the program

class ProgramTest : public ::testing::Test {
protected:
    shelltest::DeviceFolder device_;
    testsupport::TempFolder files_;

    // Arguments shared by the runs that should start: the fixture's own device folder and the
    // sample delegate. Options for a single test are appended after these.
    std::vector<std::string> base() { return {"--device", device_.root().string(), "--delegate", shell::kSampleDelegateClassName}; }
};

TEST_F(ProgramTest, RunsAScriptFileAndLeavesItsStateScreenshotAndDefaults) {
    const auto script = files_.path() / "session.txt", state = files_.path() / "state.txt", png = files_.path() / "end.png";
    // The temporary stream is destroyed at the end of this statement, which writes out and closes
    // the script before the program opens it.
    std::ofstream(script) << "tap Abbey Road\npress Delete Artwork\npress Yes\nwait 1\nquit\n";
    auto args = base();
    args.insert(args.end(), {"--script", script.string(), "--state-file", state.string(), "--screenshot", png.string(),
                             "--scale", "1"});
    auto result = shelltest::runProcess(shelltest::lumarcProgram(), args, "");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(inOrder(result.out, {"[0,0] Abbey Road | The Beatles [art]", "> tap Abbey Road", "> press Delete Artwork",
                                     "> press Yes", "[0,0] Abbey Road | The Beatles [no art]", "> quit"}));
    auto finalState = shelltest::readFile(state);
    EXPECT_NE(finalState.find("[0,0] Abbey Road | The Beatles [no art] (i) > (selected)"), std::string::npos) << finalState;
    auto bytes = shelltest::readFile(png);
    auto image = graphics::UIImage::imageWithData(foundation::NSData(bytes.begin(), bytes.end()));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->CGImage()->width(), 320) << "at --scale 1";
    // The defaults are read from the device folder once the process has ended, so they show what
    // it really saved and not what it held in memory.
    auto stored = device_.defaults("lumarc");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->at(SampleAppDelegate::kTerminatedKey).boolValue());
    EXPECT_EQ(*stored->at(SampleAppDelegate::kDeletedArtworkKey).asArray(), (foundation::PlistValue::Array{"Abbey Road"}));
}

// The display variables are emptied so that the desktop running the tests cannot change the front
// end chosen. The last command has no line feed after it and must run all the same.
TEST_F(ProgramTest, WithoutADisplayReadsCommandsFromStandardInputUntilItEnds) {
    // No TTY and no display: the terminal front end, commands echoed, the end of input ends the run.
    auto result = shelltest::runProcess(shelltest::lumarcProgram(), base(), "tab About\ntap Show Alert\npress OK",
                                        {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("starting the terminal front end"), std::string::npos) << result.err;
    EXPECT_TRUE(inOrder(result.out, {"Tab bar: *Albums*", "> tab About", "Tab bar: Albums | Songs | *About*",
                                     "> tap Show Alert", "Alert: \"About\" \"Sample screens for the front ends.\"",
                                     "> press OK"}));
    auto stored = device_.defaults("lumarc");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->at(SampleAppDelegate::kTerminatedKey).boolValue()) << "the end of input ends the application cleanly";
}

TEST_F(ProgramTest, RefusesBadOptionsAndUnknownDelegates) {
    // Exit code 2 stands for a command line that is refused as such, 1 for an acceptable one whose
    // delegate or script cannot be found.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"--scale", "0"}, 2, "--scale needs a number above 0"},
        {{"--frobnicate"}, 2, "unknown argument --frobnicate"},
        {{"--window", "--script", "x"}, 2, "--script runs the terminal front end"},
        {{"--delegate", "NoSuchDelegate", "--terminal"}, 1, "no application delegate class is named \"NoSuchDelegate\""},
        {{"--script", "/no/such/script", "--delegate", shell::kSampleDelegateClassName}, 1, "cannot read /no/such/script"},
    };
    std::ofstream(files_.path() / "not-a-device.txt") << "x";
    for (auto& c : cases) {
        auto args = c.args;
        // A case that names no device gets the fixture's, put in front: "--scale 0" runs as
        // "--device ROOT --scale 0". The failure is then the one under test and not a missing
        // device.
        if (std::find(args.begin(), args.end(), "--device") == args.end()) {
            args.insert(args.begin(), {"--device", device_.root().string()});
        }
        auto result = shelltest::runProcess(shelltest::lumarcProgram(), args, "");
        EXPECT_EQ(result.exitCode, c.exitCode) << c.message << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

TEST_F(ProgramTest, RefusesADeviceRootThatIsMissingEmptyOrIncompleteAndNamesWhatIsMissing) {
    // The path in missing is deliberately never created, while the other two folders are made
    // below.
    const auto missing = files_.path() / "typo", empty = files_.path() / "empty", other = files_.path() / "photos";
    std::filesystem::create_directories(empty);
    std::filesystem::create_directories(other);
    std::ofstream(other / "IMG_0001.JPG") << "x";
    struct Case {
        std::filesystem::path root;
        std::string delegate;
        std::string message;
    } cases[] = {
        {missing, shell::kSampleDelegateClassName, "does not exist; make one with lumarc-devicegen"},
        {empty, shell::kSampleDelegateClassName, "is empty; make one with lumarc-devicegen"},
        {other, shell::kSampleDelegateClassName, "lacks the system version file System/Library/CoreServices/SystemVersion.plist"},
        // The product needs the music library; the base device has none.
        {device_.root(), "LumarcAppDelegate",
         "holds no music library (var/mobile/Media/iTunes_Control/iTunes/MediaLibrary.sqlitedb): copy the phone's"},
    };
    for (auto& c : cases) {
        auto result = shelltest::runProcess(shelltest::lumarcProgram(),
                                            {"--device", c.root.string(), "--delegate", c.delegate, "--terminal"}, "");
        EXPECT_EQ(result.exitCode, 1) << c.root;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    // Nothing is generated into a folder the user named.
    EXPECT_FALSE(std::filesystem::exists(missing));
    // Checked after the loop, so these hold for the runs on all the listed roots together. The
    // count of 1 is the photo written above.
    EXPECT_TRUE(std::filesystem::is_empty(empty));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(other), std::filesystem::directory_iterator()), 1);
}

TEST_F(ProgramTest, TheSystemLogGoesToTheDeviceLogFileAndOnlyVerboseEchoesIt) {
    // Opening the picker on a device without a photo library logs a line.
    const std::string session = "tab About\ntap Choose Photo\n";
    const auto logFile = device_.root() / "private/var/log/lumarc.log";
    // With "-" as the script, the program reads the session from standard input.
    auto quiet = shelltest::runProcess(shelltest::lumarcProgram(), [&] {
        auto a = base();
        a.insert(a.end(), {"--script", "-"});
        return a;
    }(), session);
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    // Read before the verbose run starts, so the line found must come from the quiet one.
    const std::string logged = shelltest::readFile(logFile);
    EXPECT_NE(logged.find("UIImagePickerController: no photo library"), std::string::npos) << logged;
    EXPECT_EQ(quiet.err.find("no photo library"), std::string::npos) << "the front end shows its own messages only:\n" << quiet.err;
    EXPECT_EQ(quiet.out.find("no photo library"), std::string::npos);

    auto verbose = shelltest::runProcess(shelltest::lumarcProgram(), [&] {
        auto a = base();
        a.insert(a.end(), {"--script", "-", "--verbose"});
        return a;
    }(), session);
    ASSERT_EQ(verbose.exitCode, 0) << verbose.err;
    EXPECT_NE(verbose.err.find("UIImagePickerController: no photo library"), std::string::npos) << verbose.err;
}

}  // namespace
