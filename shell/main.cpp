// lumarc: the application on a device root, in the desktop window or the terminal front end.
//
//   lumarc [--device ROOT] [--window | --terminal] [--script FILE] [--scale S] [--delegate NAME]
//          [--product NAME] [--url URL] [--screenshot PNG] [--state-file FILE] [--verbose]
//
// Without --window or --terminal the window opens where there is a display (DISPLAY or WAYLAND_DISPLAY
// set and SDL able to use it, or SDL_VIDEODRIVER naming a driver), and the terminal front end runs
// otherwise; the choice is told on standard error. --script runs the terminal
// front end on commands from FILE ("-": standard input) with the clock under the script's control.
//
// The system log goes to the device's log file only (as the phone keeps it); the front ends show their
// own messages and errors, and --verbose echoes the log on standard error as well. Only the built-in
// demo device is generated when missing: another device root must exist and hold a device.

#include <signal.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include "devicegen/DeviceGenerator.h"
#include "foundation/NSLog.h"
#include "shell/DeviceCheck.h"
#include "shell/HeadlessDriver.h"
#include "shell/SampleAppDelegate.h"
#include "shell/Terminal.h"
#include "ui/UIApplicationMain.h"
#include "window/DesktopWindow.h"

#include "DelvoEngine/GenericTableViewController.h"
#include "DelvoEngine/ScreenshotMode.h"
#include "app/LumarcAppDelegate.h"
#include "devicegen/AppBundle.h"
#include "librarygen/DemoDevice.h"
#include "sample/SampleProductAppDelegate.h"
#include "sample/SampleProductBundle.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kProductDelegateClassName = "LumarcAppDelegate";

enum class Mode { Automatic, Window, Terminal };

struct Options {
    std::optional<fs::path> device;
    Mode mode = Mode::Automatic;
    std::optional<std::string> script;
    double scale = 0;
    std::optional<std::string> delegate;
    std::optional<std::string> product;
    std::optional<std::string> url;
    std::optional<fs::path> screenshot;
    std::optional<fs::path> stateFile;
    bool verbose = false;
};

const char* kUsage =
    "usage: lumarc [--device ROOT] [--window | --terminal] [--script FILE] [--scale S] [--delegate NAME]\n"
    "              [--product NAME] [--url URL] [--screenshot PNG] [--state-file FILE] [--verbose]\n"
    "  --device ROOT      the device root: a generated device or a copy of a phone's folders (see the\n"
    "                     README); default: the built-in demo device, generated when missing\n"
    "  --window           the desktop window (fails without a video driver)\n"
    "  --terminal         the terminal front end: the screen as text, commands from standard input\n"
    "  --script FILE      the terminal front end on the commands in FILE (- for standard input), the\n"
    "                     clock moved only by its wait commands\n"
    "  --scale S          window pixels per point (default: the device's screen scale, made smaller\n"
    "                     where the window would not fit the display)\n"
    "  --delegate NAME    the application delegate class (default: the product's, else the sample)\n"
    "  --product NAME     the product to start: lumarc (the default) or sample, the engine's sample\n"
    "                     product (its file search, file browser and queue)\n"
    "  --url URL          start the application with URL in its launch options (a file URL such as\n"
    "                     file:///var/mobile/Media/a.mp3 opens the file browser at the file's folder)\n"
    "  --screenshot PNG   draw the window into PNG when the application ends\n"
    "  --state-file FILE  keep the screen as text in FILE, after every command or frame and at the end\n"
    "  --verbose          echo the system log (the device's /private/var/log/lumarc.log) on standard error\n";

int usage(const std::string& problem) {
    if (!problem.empty()) std::cerr << "lumarc: " << problem << "\n";
    std::cerr << kUsage;
    return 2;
}

std::optional<int> parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        std::optional<std::string> v;
        if (arg == "-h" || arg == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--window") {
            options.mode = Mode::Window;
        } else if (arg == "--terminal") {
            options.mode = Mode::Terminal;
        } else if (arg == "--verbose" || arg == "-v") {
            options.verbose = true;
        } else if (arg == "--device" || arg == "--script" || arg == "--scale" || arg == "--delegate" ||
                   arg == "--product" || arg == "--url" || arg == "--screenshot" || arg == "--state-file") {
            v = value();
            if (!v || v->empty()) return usage(arg + " needs a value");
            if (arg == "--device") options.device = *v;
            else if (arg == "--script") options.script = *v;
            else if (arg == "--delegate") options.delegate = *v;
            else if (arg == "--product") options.product = *v;
            else if (arg == "--url") options.url = *v;
            else if (arg == "--screenshot") options.screenshot = *v;
            else if (arg == "--state-file") options.stateFile = *v;
            else {
                char* end = nullptr;
                options.scale = std::strtod(v->c_str(), &end);
                if (!end || *end || !(options.scale > 0) || options.scale > 8) return usage("--scale needs a number above 0");
            }
        } else {
            return usage("unknown argument " + arg);
        }
    }
    if (options.script && options.mode == Mode::Window) return usage("--script runs the terminal front end, not the window");
    if (options.product && *options.product != "lumarc" && *options.product != "sample")
        return usage("--product is lumarc or sample");
    if (options.product && options.delegate) return usage("--product and --delegate both choose the delegate");
    return std::nullopt;
}

// The built-in demo device is generated when its folder holds none yet; any other device root must
// already hold a device, so that a mistyped path is not taken for a library.
bool prepareDevice(const fs::path& root, bool builtIn, std::string& error) {
    if (!builtIn) {
        error = shell::deviceRootProblem(root).value_or("");
        return error.empty();
    }
    if (devicegen::hasDevice(root)) return true;
    std::error_code ec;
    if (fs::exists(root, ec) && !(fs::is_directory(root, ec) && fs::is_empty(root, ec))) {
        error = root.string() + " holds something other than a device; delete it to make the demo device afresh";
        return false;
    }
    std::cerr << "lumarc: generating the demo device in " << root.string() << "\n";
    devicegen::DeviceOptions options;
    options.apps = devicegen::AppsOptions::demoDevice();
    options.steps.push_back(librarygen::musicLibraryDeviceStep());
    return devicegen::createDevice(root, options, &error);
}

std::atomic<bool> interrupted{false};

extern "C" void onSignal(int) { interrupted.store(true); }

void catchInterrupts() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a waiting poll() returns, and the loop sees the flag
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (auto exit = parse(argc, argv, options)) return *exit;

    shell::registerSampleAppDelegate();
    lumarc::registerLumarcAppDelegate();
    delvosample::registerSampleProductAppDelegate();
    std::string delegate = options.delegate.value_or("");
    if (options.product) delegate = *options.product == "sample" ? delvosample::kSampleProductDelegateClassName : kProductDelegateClassName;
    if (delegate.empty()) {
        auto names = ui::registeredApplicationDelegateClasses();
        bool product = std::find(names.begin(), names.end(), kProductDelegateClassName) != names.end();
        delegate = product ? kProductDelegateClassName : shell::kSampleDelegateClassName;
    }

    foundation::setSystemLogEcho(options.verbose);
    const fs::path demo = fs::absolute(fs::path(LUMARC_DEMO_DEVICE)).lexically_normal();
    const fs::path root = options.device ? fs::absolute(*options.device).lexically_normal() : demo;
    const bool builtIn = root == demo;
    std::string error;
    if (!prepareDevice(root, builtIn, error)) {
        std::cerr << "lumarc: " << error << "\n";
        return 1;
    }
    // The product edits the music library: a device without one is refused with what to copy.
    if (delegate == kProductDelegateClassName) {
        if (auto problem = shell::musicLibraryProblem(root)) {
            std::cerr << "lumarc: " << *problem << "\n";
            return 1;
        }
    }

    // The product reads its resources from its bundle, installed where the phone has it.
    if (delegate == kProductDelegateClassName) {
        std::string bundleError;
        if (!devicegen::installAppBundle(root, devicegen::builtAppBundle(), &bundleError)) {
            std::cerr << "lumarc: the application bundle is not installed: " << bundleError << "\n";
        }
    }

    shell::DriverOptions driverOptions;
    // The sample product runs on its own bundle, installed beside the product's.
    if (delegate == delvosample::kSampleProductDelegateClassName) {
        std::string bundleError;
        if (!delvosample::installSampleBundle(root, &bundleError)) {
            std::cerr << "lumarc: the sample product's bundle is not installed: " << bundleError << "\n";
            return 1;
        }
        driverOptions.mainBundlePath = delvosample::kSampleBundleDevicePath;
    }
    driverOptions.launchURL = options.url;
    driverOptions.deviceRoot = root;
    driverOptions.delegateClassName = delegate;
    driverOptions.clock = options.script ? shell::DriverClock::Manual : shell::DriverClock::Real;
    auto driver = shell::HeadlessDriver::launch(driverOptions, &error);
    if (!driver) {
        std::cerr << "lumarc: " << error << "\n";
        return 1;
    }

    auto writeState = [&] {
        if (options.stateFile && !driver->writeScreenDump(*options.stateFile)) {
            std::cerr << "lumarc: cannot write " << options.stateFile->string() << "\n";
            options.stateFile.reset();
        }
    };

    // Left to itself, SDL falls back to its offscreen driver where there is no display, which would open
    // a window nobody sees: the automatic choice takes a display, or a driver the user named.
    bool tryWindow = !options.script && options.mode != Mode::Terminal;
    if (tryWindow && options.mode == Mode::Automatic && !std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY") &&
        !std::getenv("WAYLAND_DISPLAY")) {
        std::cerr << "lumarc: no display (DISPLAY is not set); starting the terminal front end\n";
        tryWindow = false;
    }
    std::unique_ptr<shell::DesktopWindow> window;
    if (tryWindow) {
        shell::DesktopWindow::Options windowOptions;
        windowOptions.scale = options.scale;
        windowOptions.title = driver->displayName();
        windowOptions.afterFrame = writeState;
        windowOptions.screenshotTool = &delvo::ScreenshotMode::takeScreenShot;
        window = shell::DesktopWindow::open(*driver, windowOptions, &error);
        if (window && options.mode == Mode::Automatic && !std::getenv("SDL_VIDEODRIVER") &&
            (window->videoDriver() == "offscreen" || window->videoDriver() == "dummy")) {
            error = "SDL found only its " + window->videoDriver() + " driver";
            window.reset();
        }
        if (!window && options.mode == Mode::Window) {
            std::cerr << "lumarc: cannot open the window: " << error << "\n";
            return 1;
        }
        if (window) {
            std::cerr << "lumarc: starting the window (video driver " << window->videoDriver() << ")\n";
        } else {
            std::cerr << "lumarc: no display (" << error << "); starting the terminal front end\n";
        }
    }

    int status = 0;
    if (window) {
        window->run();
    } else {
        shell::Terminal terminal(*driver, std::cout);
        terminal.setAfterCommand(writeState);
        terminal.setScreenshotTool(&delvo::ScreenshotMode::takeScreenShot);
        terminal.setRemoteControl([](ui::UITableView& table, const std::string& frame) {
            auto list = std::dynamic_pointer_cast<delvo::GenericTableViewController>(table.dataSource());
            if (!list) return false;
            list->externalControl(frame);
            return true;
        });
        if (options.script) {
            if (*options.script == "-") {
                terminal.runScript(std::cin, true);
            } else {
                std::ifstream in(*options.script);
                if (!in) {
                    std::cerr << "lumarc: cannot read " << *options.script << "\n";
                    status = 1;
                } else {
                    terminal.runScript(in, true);
                }
            }
        } else {
            catchInterrupts();
            terminal.runLive(STDIN_FILENO, ::isatty(STDIN_FILENO) != 0, &interrupted);
        }
    }

    writeState();
    if (options.screenshot) {
        if (driver->writePNG(*options.screenshot, window ? window->scale() : options.scale)) {
            std::cerr << "lumarc: screenshot written to " << options.screenshot->string() << "\n";
        } else {
            std::cerr << "lumarc: cannot write " << options.screenshot->string() << "\n";
            status = 1;
        }
    }
    driver->terminate();
    window.reset();
    driver.reset();
    return status;
}
