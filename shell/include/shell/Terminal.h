#pragma once
// The terminal front end: the headless driver behind a prompt. It prints the screen as text
// (ui::dumpScreen: navigation bar, table sections and rows with detail text, what the cell's image view
// shows and the row's control with its value, tab bar, the alert or sheet in front with its numbered
// buttons, a web page's text and numbered images, the banner), then the share sheet's numbered
// activities when one is up, and "In front: ..." when a screen presented modally (the interstitial ad,
// the image picker, the share sheet) stands over the others: which one, that it takes the input, and
// what closes it. It takes one command per line; helpText() lists them. After every command that acts
// it prints the screen again; a command that finds nothing to act on, or that aims at something behind
// the modal screen in front, prints one line beginning with "! " instead. `tap TITLE` reaches the
// control of the row titled TITLE (a switch turns over, a field starts editing) before anything else
// of that text.
//
// Commands come from a stream (runScript: a file, or a test's string; the driver's clock is normally a
// manual one, so "wait" moves it) or from a file descriptor while the loop runs in real time (runLive:
// standard input, a TTY or not; "wait" lets real time pass). At a terminal runLive edits the line and
// keeps a history (libedit); other input is read as it comes. Lines beginning with "#" are comments.
//
// Main thread only (the driver's thread); the driver must outlive the terminal.

#include <atomic>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ui {
class UIView;
class UITableView;
class UIWebView;
}

namespace shell {

class HeadlessDriver;

class Terminal {
public:
    enum class Outcome { Continue, Quit };

    Terminal(HeadlessDriver& driver, std::ostream& out);

    // Runs one command line. Quit after "quit", or when the application is no longer running.
    Outcome execute(std::string_view line);
    void printScreen();
    static std::string helpText();

    // Prints the screen, then runs commands from in until "quit" or the end of input. With echo, each
    // command is printed after "> " first, so the output reads as a transcript.
    void runScript(std::istream& in, bool echo);
    // The same for a file descriptor, running the driver's loop while waiting for input (on a real
    // clock, timers fire between commands). With prompt (a TTY), "> " is shown before each command;
    // without, each command is echoed after "> " as runScript's echo does. Ends at
    // "quit", the end of input, or when *interrupted turns true (a signal handler may set it).
    void runLive(int fd, bool prompt, const std::atomic<bool>* interrupted = nullptr);

    // Called after every command (and after the first screen), e.g. to keep a state file up to date.
    void setAfterCommand(std::function<void()> hook) { afterCommand_ = std::move(hook); }
    // What the "launch-image" command runs: the engine's screenshot tool, which the program supplies
    // (this library does not link the engine). Without one the command reports that there is none.
    void setScreenshotTool(std::function<void()> tool) { screenshotTool_ = std::move(tool); }
    // What the "remote FRAME" command runs: hands one accessory frame's text to the list whose table is
    // in front, as the component receiving a wired remote's frames does; false when that table belongs to
    // no list that takes them. Supplied by the program, like the screenshot tool.
    void setRemoteControl(std::function<bool(ui::UITableView&, const std::string&)> control) {
        remoteControl_ = std::move(control);
    }

private:
    // "In front: ..." when a modal screen is up: which one, that it takes the input, what closes it.
    std::optional<std::string> modalNotice() const;
    // Fails the command (and says why) when a modal screen stands in front of target.
    bool blocked(const std::shared_ptr<ui::UIView>& target);
    // Taps image index of the page (counted as the screen lists them), scrolled into view first.
    bool tapPageImage(ui::UIWebView& web, std::size_t index);
    void fail(const std::string& message);
    void done();

    HeadlessDriver& driver_;
    std::ostream& out_;
    std::function<void()> afterCommand_;
    std::function<void()> screenshotTool_;
    std::function<bool(ui::UITableView&, const std::string&)> remoteControl_;
};

}  // namespace shell
