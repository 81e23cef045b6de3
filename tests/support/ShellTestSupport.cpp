#include "support/ShellTestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "devicegen/DeviceGenerator.h"
#include "foundation/PropertyList.h"
#include "graphics/UIImage.h"
#include "shell/SampleAppDelegate.h"
#include "ui/UITableView.h"
#include "ui/UITableViewCell.h"
#include "ui/UILabel.h"

namespace shelltest {

namespace fs = std::filesystem;

DeviceFolder::DeviceFolder() {
    std::string error;
    if (!devicegen::createDevice(folder_.path(), devicegen::DeviceOptions{}, &error)) {
        throw std::runtime_error("cannot generate a device: " + error);
    }
}

std::optional<foundation::PlistValue::Dictionary> DeviceFolder::defaults(const std::string& domain) const {
    auto value = foundation::readPropertyListAtHostPath(root() / "private/var/mobile/Library/Preferences" / (domain + ".plist"));
    if (!value || !value->asDictionary()) return std::nullopt;
    return *value->asDictionary();
}

void SampleTest::SetUp() {
    shell::registerSampleAppDelegate();
    shell::DriverOptions options;
    options.deviceRoot = device_.root();
    options.delegateClassName = shell::kSampleDelegateClassName;
    std::string error;
    driver_ = shell::HeadlessDriver::launch(options, &error);
    ASSERT_TRUE(driver_) << error;
}

ui::NSIndexPath SampleTest::rowTitled(const std::string& title) {
    auto table = driver_->frontTable();
    if (table) {
        for (auto& ip : table->indexPathsForVisibleRows()) {
            auto cell = table->cellForRowAtIndexPath(ip);
            if (cell && cell->textLabel()->text() == title) return ip;
        }
    }
    ADD_FAILURE() << "no row \"" << title << "\" on screen";
    return ui::NSIndexPath(0, 0);
}

std::string SampleTest::rowLine(const std::string& title) {
    std::istringstream lines(driver_->dumpScreen());
    std::string line;
    while (std::getline(lines, line)) {
        auto start = line.find_first_not_of(' ');
        if (start == std::string::npos || line[start] != '[') continue;
        line.erase(0, start);
        // "[s,r] " then an editing mark such as "(x) ", then the title.
        auto text = line.find("] ");
        if (text == std::string::npos) continue;
        std::string rest = line.substr(text + 2);
        if (rest.rfind("(", 0) == 0 && rest.find(") ") != std::string::npos) rest = rest.substr(rest.find(") ") + 2);
        if (rest.rfind(title + " ", 0) == 0) return line;
    }
    return "";
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string lumarcProgram() { return LUMARC_PROGRAM; }

bool onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && ::access((fs::path(dir) / name).c_str(), X_OK) == 0) return true;
    }
    return false;
}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args, const std::string& stdinText,
                         const std::map<std::string, std::string>& env, std::chrono::seconds timeout) {
    testsupport::TempFolder scratch;
    const fs::path in = scratch.path() / "stdin", out = scratch.path() / "stdout", err = scratch.path() / "stderr";
    std::ofstream(in, std::ios::binary) << stdinText;

    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    ProcessResult result;
    pid_t pid = ::fork();
    if (pid < 0) return result;
    if (pid == 0) {
        int fdIn = ::open(in.c_str(), O_RDONLY), fdOut = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
            fdErr = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fdIn < 0 || fdOut < 0 || fdErr < 0) ::_exit(127);
        ::setpgid(0, 0);
        ::dup2(fdIn, 0);
        ::dup2(fdOut, 1);
        ::dup2(fdErr, 2);
        for (auto& [name, value] : env) {
            if (value.empty()) ::unsetenv(name.c_str());
            else ::setenv(name.c_str(), value.c_str(), 1);
        }
        ::execvp(program.c_str(), argv.data());
        ::_exit(127);
    }

    // A watchdog ends a child that hangs, so that a fault shows as a failure, not a stuck run.
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock lock(m);
        if (!cv.wait_for(lock, timeout, [&] { return finished; })) ::kill(-pid, SIGKILL);
    });
    // The child is waited for without being reaped, so that its process group's number cannot be
    // taken by another process before the group is killed below.
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    {
        std::lock_guard lock(m);
        finished = true;
    }
    cv.notify_all();
    watchdog.join();
    // What the child left running in its group (a window whose script failed early) goes with it.
    ::kill(-pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.out = readFile(out);
    result.err = readFile(err);
    return result;
}

std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

std::map<std::string, std::string> windowEnvironment(std::map<std::string, std::string> env) {
    const char* old = std::getenv("LSAN_OPTIONS");
    const std::string lsan = old ? old : "";
    env["LSAN_OPTIONS"] = lsan + (lsan.empty() ? "" : ":") + "suppressions=" LUMARC_WINDOW_LSAN_SUPPRESSIONS;
    return env;
}

std::string windowScriptPreamble(const fs::path& stateFile, const std::string& arguments, const std::string& firstText) {
    std::ostringstream s;
    s << "set -u\n"
      << "state=" << shellQuoted(stateFile.string()) << "\n"
      << shellQuoted(lumarcProgram()) << " --window " << arguments << " --state-file \"$state\" &\n"
      << "pid=$!\n"
      << "wait_for() {\n"
      << "  n=0\n"
      << "  until grep -qF -- \"$1\" \"$state\" 2>/dev/null; do\n"
      << "    n=$((n+1)); if [ $n -gt 2400 ]; then echo \"timed out waiting for: $1\" >&2; cat \"$state\" >&2; kill $pid; exit 3; fi\n"
      << "    sleep 0.025\n"
      << "  done\n"
      << "}\n"
      // The state file is replaced whole, so a text missing from it is gone from the screen.
      << "wait_gone() {\n"
      << "  n=0\n"
      << "  while grep -qF -- \"$1\" \"$state\" 2>/dev/null; do\n"
      << "    n=$((n+1)); if [ $n -gt 2400 ]; then echo \"timed out waiting for the end of: $1\" >&2; cat \"$state\" >&2; kill $pid; exit 3; fi\n"
      << "    sleep 0.025\n"
      << "  done\n"
      << "}\n"
      << "wait_for " << shellQuoted(firstText) << "\n";
    return s.str();
}

std::string underOwnXServer(const std::string& script, const std::string& screen) {
    std::ostringstream s;
    s << "set -u\n"
      << "xdir=$(mktemp -d)\n"
      << "xpid=\n"
      << "trap '[ -n \"$xpid\" ] && kill $xpid 2>/dev/null; wait 2>/dev/null; rm -rf \"$xdir\"' EXIT\n"
      << "mkfifo \"$xdir/display\"\n"
      // Xvfb writes the display's number once it takes connections, and closes the pipe if it fails.
      << "Xvfb -displayfd 3 -screen 0 " << shellQuoted(screen) << " -nolisten tcp 3>\"$xdir/display\" 2>\"$xdir/log\" &\n"
      << "xpid=$!\n"
      << "number=\n"
      << "read -r number <\"$xdir/display\" || true\n"
      << "if [ -z \"$number\" ]; then echo 'Xvfb did not start:' >&2; cat \"$xdir/log\" >&2; exit 4; fi\n"
      << "export DISPLAY=\":$number\"\n"
      << "(\n"
      << script << "\n"
      << ")\n"
      << "status=$?\n"
      << "if [ $status -ne 0 ]; then echo \"Xvfb's messages:\" >&2; cat \"$xdir/log\" >&2; fi\n"
      << "exit $status\n";
    return s.str();
}

bool haveXServerTools() { return onPath("Xvfb") && onPath("xdotool"); }

graphics::CGImageRef decodePNG(const fs::path& file) {
    const auto bytes = readFile(file);
    auto image = graphics::UIImage::imageWithData(foundation::NSData(bytes.begin(), bytes.end()));
    return image ? image->CGImage() : nullptr;
}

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

}  // namespace shelltest
