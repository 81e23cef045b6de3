#pragma once
// Shared pieces of the front-end tests: a generated device with the sample application started in the
// headless driver, running the lumarc program as a child process, and driving its desktop window from a
// shell script.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/PlistValue.h"
#include "graphics/CGImage.h"
#include "shell/HeadlessDriver.h"
#include "support/TempFolder.h"

namespace shelltest {

// A fresh device (devicegen's base device) in a temporary folder.
class DeviceFolder {
public:
    DeviceFolder();
    const std::filesystem::path& root() const { return folder_.path(); }
    // The sample's stored defaults, read from the preferences file of the domain (the program's name).
    std::optional<foundation::PlistValue::Dictionary> defaults(const std::string& domain) const;

private:
    testsupport::TempFolder folder_;
};

// The sample application on a manual clock, started afresh for each test.
class SampleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override { driver_.reset(); }

    // The row of frontTable() whose text is title; fails the test when none shows.
    ui::NSIndexPath rowTitled(const std::string& title);
    // The dumped line of the row titled title ("" when not on screen).
    std::string rowLine(const std::string& title);

    DeviceFolder device_;
    std::unique_ptr<shell::HeadlessDriver> driver_;
};

struct ProcessResult {
    int exitCode = -1;  // -1: killed by a signal or not started
    std::string out;
    std::string err;
};

// Runs program with args, stdin from the given text, the environment plus env (NAME=value entries; a
// value "" removes the variable). The child leads a process group of its own, which is killed whole
// after timeout (so that no X server or program it started outlives the test).
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args, const std::string& stdinText,
                         const std::map<std::string, std::string>& env = {},
                         std::chrono::seconds timeout = std::chrono::seconds(60));

// The built lumarc program.
std::string lumarcProgram();

// The whole contents of a host file ("" when missing).
std::string readFile(const std::filesystem::path& path);

// Whether an executable of this name is on PATH.
bool onPath(const std::string& name);

// s in single quotes for /bin/sh.
std::string shellQuoted(const std::string& s);

// The environment of a window's process: env plus, in sanitizer builds, the leak checker told about the
// outside libraries' own leaks (SDL's session-bus connection).
std::map<std::string, std::string> windowEnvironment(std::map<std::string, std::string> env);

// The start of a /bin/sh script that runs `lumarc --window` with the arguments (already quoted) and the
// state file, keeps its pid in $pid, and defines wait_for TEXT: waits until the window's state holds
// TEXT (written after each frame is on the window), or at most 60 s, then kills it and exits 3, and
// wait_gone TEXT, its opposite. The script then waits for firstText.
std::string windowScriptPreamble(const std::filesystem::path& stateFile, const std::string& arguments,
                                 const std::string& firstText);

// script for /bin/sh, run with DISPLAY set to an X server (Xvfb, one screen of the given size and
// depth) of its own that the wrapper starts and stops: Xvfb picks a free display itself, so tests
// running side by side never share or race for one. The wrapper fails with Xvfb's messages when the
// server does not start.
std::string underOwnXServer(const std::string& script, const std::string& screen = "640x800x24");

// Whether the programs of the tests under an X server are installed (Xvfb and xdotool).
bool haveXServerTools();

// A PNG file as an image (null when it is missing or no PNG).
graphics::CGImageRef decodePNG(const std::filesystem::path& file);

// The share of pixels that are the same in both pictures (0 for different sizes).
double sameShare(const graphics::CGImage& a, const graphics::CGImage& b);

}  // namespace shelltest
