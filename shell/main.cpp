// lumarc: the application on a device root, in the desktop window or the terminal front end.
//
//   lumarc [--device ROOT] [--window | --terminal] [--script FILE] [--scale S] [--delegate NAME]
//          [--screenshot PNG] [--state-file FILE]
//
// Without --window or --terminal the window opens where there is a display (DISPLAY or WAYLAND_DISPLAY
// set and SDL able to use it, or SDL_VIDEODRIVER naming a driver), and the terminal front end runs
// otherwise; the choice is told on standard error. --script runs the terminal
// front end on commands from FILE ("-": standard input) with the clock under the script's control.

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
#include "shell/HeadlessDriver.h"
#include "shell/SampleAppDelegate.h"
#include "shell/Terminal.h"
#include "ui/UIApplicationMain.h"
#include "window/DesktopWindow.h"

#if defined(LUMARC_HAS_PRODUCT) && __has_include("app/LumarcAppDelegate.h")
#include "DelvoEngine/ScreenshotMode.h"
#include "app/LumarcAppDelegate.h"
#define LUMARC_PRODUCT 1
#endif
#include "devicegen/AppBundle.h"

#if defined(LUMARC_HAS_LIBRARYGEN) && __has_include("librarygen/DemoDevice.h")
#include "librarygen/DemoDevice.h"
#define LUMARC_DEMO_MEDIA 1
#endif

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
    std::optional<fs::path> screenshot;
    std::optional<fs::path> stateFile;
};

const char* kUsage =
    "usage: lumarc [--device ROOT] [--window | --terminal] [--script FILE] [--scale S] [--delegate NAME]\n"
    "              [--screenshot PNG] [--state-file FILE]\n"
    "  --device ROOT      the device root (default: the demo device, generated when missing)\n"
    "  --window           the desktop window (fails without a video driver)\n"
    "  --terminal         the terminal front end: the screen as text, commands from standard input\n"
    "  --script FILE      the terminal front end on the commands in FILE (- for standard input), the\n"
    "                     clock moved only by its wait commands\n"
    "  --scale S          window pixels per point (default: the device's screen scale)\n"
    "  --delegate NAME    the application delegate class (default: the product's, else the sample)\n"
    "  --screenshot PNG   draw the window into PNG when the application ends\n"
    "  --state-file FILE  keep the screen as text in FILE, after every command or frame and at the end\n";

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
        } else if (arg == "--device" || arg == "--script" || arg == "--scale" || arg == "--delegate" ||
                   arg == "--screenshot" || arg == "--state-file") {
            v = value();
            if (!v || v->empty()) return usage(arg + " needs a value");
            if (arg == "--device") options.device = *v;
            else if (arg == "--script") options.script = *v;
            else if (arg == "--delegate") options.delegate = *v;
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
    return std::nullopt;
}

// The device root, generated when the folder holds none yet (an empty or missing folder only).
bool prepareDevice(const fs::path& root, std::string& error) {
    if (devicegen::hasDevice(root)) return true;
    std::error_code ec;
    if (fs::exists(root, ec) && !(fs::is_directory(root, ec) && fs::is_empty(root, ec))) {
        error = root.string() + " holds something other than a device; give an empty folder or a device root";
        return false;
    }
    std::cerr << "lumarc: generating the demo device in " << root.string() << "\n";
    devicegen::DeviceOptions options;
    options.apps = devicegen::AppsOptions::demo();
#ifdef LUMARC_DEMO_MEDIA
    options.steps.push_back(librarygen::musicLibraryDeviceStep());
#endif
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
#ifdef LUMARC_PRODUCT
    lumarc::registerLumarcAppDelegate();
#endif
    std::string delegate = options.delegate.value_or("");
    if (delegate.empty()) {
        auto names = ui::registeredApplicationDelegateClasses();
        bool product = std::find(names.begin(), names.end(), kProductDelegateClassName) != names.end();
        delegate = product ? kProductDelegateClassName : shell::kSampleDelegateClassName;
    }

    const fs::path root = fs::absolute(options.device.value_or(fs::path(LUMARC_DEMO_DEVICE)));
    std::string error;
    if (!prepareDevice(root, error)) {
        std::cerr << "lumarc: " << error << "\n";
        return 1;
    }

    // The product reads its resources from its bundle, installed where the phone has it.
    if (delegate == kProductDelegateClassName) {
        std::string bundleError;
        if (!devicegen::installAppBundle(root, devicegen::builtAppBundle(), &bundleError)) {
            std::cerr << "lumarc: the application bundle is not installed: " << bundleError << "\n";
        }
    }

    shell::DriverOptions driverOptions;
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
        windowOptions.title = "Lumarc (" + delegate + ")";
        windowOptions.afterFrame = writeState;
#ifdef LUMARC_PRODUCT
        windowOptions.screenshotTool = &delvo::ScreenshotMode::takeScreenShot;
#endif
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
#ifdef LUMARC_PRODUCT
        terminal.setScreenshotTool(&delvo::ScreenshotMode::takeScreenShot);
#endif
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
