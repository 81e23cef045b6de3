// bench-startup: how long the application takes from its start on the demo device to its first frame:
// the headless driver launches LumarcAppDelegate (window, tabs, the Songs list's query and cells, the ad
// frame, settings registration, the ads), then draws the window into a bitmap at the screen's scale.
//   bench-startup [--runs N] [--keep DIR] [--version V]
// The device is generated once beforehand (not timed); with --keep it is written into DIR once and reused
// by later runs with the same DIR. The driver runs on the host's clock, as the live front ends do.
//
// Printed: the first start (the process's first: fonts, images and the bundle's tables are loaded then)
// and the median of all starts; the target is one second.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "BenchDevice.h"
#include "app/LumarcAppDelegate.h"
#include "app/LumarcMain.h"
#include "devicegen/AppBundle.h"
#include "devicegen/DeviceGenerator.h"
#include "librarygen/DemoDevice.h"
#include "shell/HeadlessDriver.h"
#include "BenchStats.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

using benchsupport::median;

int usage() {
    std::cerr << "usage: bench-startup [--runs N] [--keep DIR] [--version V]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 9;
    std::optional<fs::path> keep;
    std::string version = "9.3";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--runs") runs = std::max(1, std::atoi(next().c_str()));
        else if (arg == "--keep") keep = next();
        else if (arg == "--version") version = next();
        else return usage();
    }

    // The device: generated once, not timed.
    devicegen::DeviceOptions deviceOptions;
    deviceOptions.systemVersion = version;
    deviceOptions.steps.push_back(librarygen::musicLibraryDeviceStep());
    const benchsupport::BenchDevice device("bench-startup", keep, deviceOptions);
    if (!device.ok()) return 1;
    const fs::path& root = device.root();
    std::string error;
    lumarc::registerLumarcAppDelegate();

    std::vector<double> seconds;
    int status = 0;
    for (int run = 0; run < runs; ++run) {
        lumarc::resetProcessState();
        shell::DriverOptions options;
        options.deviceRoot = root;
        options.delegateClassName = lumarc::kLumarcAppDelegateClassName;
        options.clock = shell::DriverClock::Real;

        const auto start = Clock::now();
        auto driver = shell::HeadlessDriver::launch(options, &error);
        auto frame = driver ? driver->renderWindow() : nullptr;
        const auto end = Clock::now();
        if (!driver || !frame) {
            std::cerr << "bench-startup: no first frame: " << (driver ? "nothing to draw" : error) << "\n";
            status = 1;
            break;
        }
        // The first frame shows the Songs tab; anything else is not the start being measured.
        if (driver->dumpScreen().find("Tab bar: *Songs* | Albums | Artists | About") == std::string::npos) {
            std::cerr << "bench-startup: the first frame is not the Songs tab:\n" << driver->dumpScreen();
            status = 1;
            break;
        }
        seconds.push_back(std::chrono::duration<double>(end - start).count());
        driver.reset();
    }
    lumarc::resetProcessState();
    if (status != 0) return status;

    std::printf("start to first frame on the demo device (%s, %d runs): first %.1f ms, median %.1f ms (target 1000 ms)\n",
                version.c_str(), runs, seconds.front() * 1000, median(seconds) * 1000);
    return 0;
}
