#include "DelvoEngine/DelvoLocalizedString.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "foundation/DeviceProfile.h"
#include "foundation/NSBundle.h"
#include "foundation/PropertyList.h"
#include "support/TestDeviceRoot.h"

namespace fs = std::filesystem;
using delvo::DelvoLocalizedString;
using foundation::PlistValue;

namespace {

// The lookup keeps the bundle it opened for the rest of the process, so every case runs in a fresh
// process: a death-test child that exits 0 when all of its checks held and reports the others on
// standard error.
struct Checks {
    int failures = 0;
    void equal(const std::string& got, const std::string& want, const char* what) {
        if (got == want) return;
        ++failures;
        std::fprintf(stderr, "%s: got \"%s\", want \"%s\"\n", what, got.c_str(), want.c_str());
    }
};

template <class Body>
[[noreturn]] void runChecks(Body body) {
    int failures = 0;
    try {
        Checks checks;
        body(checks);
        failures = checks.failures;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "exception: %s\n", e.what());
        failures = 1;
    }
    std::fflush(stderr);
    std::exit(failures == 0 ? 0 : 1);
}

#define EXPECT_IN_FRESH_PROCESS(...)                                             \
    do {                                                                          \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                           \
        EXPECT_EXIT(runChecks(__VA_ARGS__), ::testing::ExitedWithCode(0), "");     \
    } while (false)

constexpr const char* kAppPath = "/Applications/Lumarc.app";

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// A device in the given language with the application bundle installed; its main bundle has a table
// of its own with an entry that the engine must not take.
struct Device {
    explicit Device(const std::string& language) : root(options(language)) {
        app = root.hostPath("/Applications") / "Lumarc.app";
        fs::create_directories(app);
        if (!foundation::writePropertyListAtHostPath(
                PlistValue::Dictionary{{"CFBundleName", "Lumarc"}, {"CFBundleDevelopmentRegion", "en"}},
                app / "Info.plist")) {
            throw std::runtime_error("cannot write Info.plist");
        }
        write(app / "en.lproj/Localizable.strings", R"("Files" = "Main bundle Files"; "Main only" = "main";)");
        foundation::NSBundle::setMainBundlePath(kAppPath);
    }
    // German and English tables; English has no entry for "Files", so a language without a table
    // falls back to English and gets the key.
    void installEngineBundle() const {
        const fs::path engine = app / "DelvoEngine.bundle";
        write(engine / "de.lproj/Localizable.strings",
              "\"Files\" = \"Dateien\";\n\"Loading %@\" = \"Lade %@ ...\";\n\"%@\\n%i of %i\" = \"%@\\n%i von %i\";\n");
        write(engine / "en.lproj/Localizable.strings", "\"Apps\" = \"Apps\";\n");
    }
    void setLanguage(const std::string& language) const {
        auto profile = foundation::dictionaryWithContentsOfFile(foundation::DeviceProfile::kProfilePath);
        if (!profile) throw std::runtime_error("no device profile");
        (*profile)["Language"] = language;
        if (!foundation::writePropertyList(*profile, foundation::DeviceProfile::kProfilePath)) {
            throw std::runtime_error("cannot write the device profile");
        }
        foundation::DeviceProfile::reload();
    }
    static devicegen::DeviceOptions options(const std::string& language) {
        devicegen::DeviceOptions o;
        o.profile["Language"] = language;
        return o;
    }

    testsupport::TestDeviceRoot root;
    fs::path app;
};

TEST(DelvoLocalizedStringTest, TranslatesFromTheEngineBundleInTheCurrentLanguage) {
    EXPECT_IN_FRESH_PROCESS([](Checks& c) {
        Device device("de");
        device.installEngineBundle();
        c.equal(DelvoLocalizedString("Files"), "Dateien", "translated");
        c.equal(DelvoLocalizedString("Loading %@", "progress"), "Lade %@ ...", "format keeps its placeholder");
        c.equal(DelvoLocalizedString("%@\n%i of %i"), "%@\n%i von %i", "format with line breaks");
        c.equal(DelvoLocalizedString("Main only"), "Main only", "the main bundle's table is not used");
        c.equal(DelvoLocalizedString("Nowhere"), "Nowhere", "no entry gives the key");
        c.equal(DelvoLocalizedString(""), "", "empty key");
        // The kept bundle follows the device's language at each call.
        device.setLanguage("fr");
        c.equal(DelvoLocalizedString("Files"), "Files", "a language without a table gives the key");
        c.equal(DelvoLocalizedString("Apps"), "Apps", "development region's table");
    });
}

TEST(DelvoLocalizedStringTest, WithoutTheBundleEveryTextIsEmptyUntilItAppears) {
    EXPECT_IN_FRESH_PROCESS([](Checks& c) {
        Device device("de");
        c.equal(DelvoLocalizedString("Files"), "", "no engine bundle");
        c.equal(DelvoLocalizedString("Nowhere"), "", "no engine bundle, unknown key");
        // Each call tries to open the bundle again.
        device.installEngineBundle();
        c.equal(DelvoLocalizedString("Files"), "Dateien", "bundle installed later");
    });
}

TEST(DelvoLocalizedStringTest, WithoutAMainBundleEveryTextIsEmpty) {
    EXPECT_IN_FRESH_PROCESS([](Checks& c) {
        testsupport::TestDeviceRoot root;
        foundation::NSBundle::setMainBundlePath("/Applications/Missing.app");
        c.equal(DelvoLocalizedString("Files"), "", "no main bundle");
    });
}

TEST(DelvoLocalizedStringTest, FirstCallsFromSeveralThreadsAtOnce) {
    EXPECT_IN_FRESH_PROCESS([](Checks& c) {
        Device device("de");
        device.installEngineBundle();
        constexpr int kThreads = 8;
        std::latch start(kThreads);
        std::vector<std::string> first(kThreads), later(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                first[i] = DelvoLocalizedString("Files");
                for (int n = 0; n < 200; ++n) later[i] = DelvoLocalizedString("Loading %@");
            });
        }
        for (auto& t : threads) t.join();
        for (int i = 0; i < kThreads; ++i) {
            c.equal(first[i], "Dateien", "first call");
            c.equal(later[i], "Lade %@ ...", "later calls");
        }
    });
}

}  // namespace
