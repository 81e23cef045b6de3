// Damaged file caches met by the sample product's start-up and its first search, in the headless
// driver on a generated device: a cache made by a first run's search, broken in one way, then the
// product started again. Where the store cannot be added, the cache alert comes and the Apps list,
// finding an empty cache, offers a first search, which fills it again; otherwise the list shows what
// the cache holds. Nothing outside the product's caches folder changes, and no step waits without end.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SweepSupport.h"
#include "ads/AdBannerController.h"
#include "devicegen/DeviceGenerator.h"
#include "dispatch/MainLoop.h"
#include "sample/SampleProductAppDelegate.h"
#include "sample/SampleProductBundle.h"
#include "shell/HeadlessDriver.h"
#include "support/RunLoopUntil.h"
#include "support/TempFolder.h"
#include "ui/UIAlertView.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCaches = "private/var/mobile/Library/Caches/net.delvo.sample";
constexpr const char* kStoreName = "DelvoSample.sqldata";

std::string contentsOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, std::string> treeOf(const fs::path& root, const std::vector<fs::path>& skip) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        bool skipped = false;
        for (const auto& s : skip) skipped = skipped || it->path() == s;
        if (skipped) {
            it.disable_recursion_pending();
            continue;
        }
        const auto st = it->symlink_status(ec);
        const std::string rel = it->path().lexically_relative(root).string();
        if (fs::is_symlink(st)) out[rel] = "link " + fs::read_symlink(it->path(), ec).string();
        else if (fs::is_regular_file(st)) out[rel] = "file " + contentsOf(it->path());
        else out[rel] = fs::is_directory(st) ? "folder" : "special";
    }
    return out;
}

class CacheStartUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        devicegen::DeviceOptions options;
        options.apps = devicegen::AppsOptions::demoDevice();
        std::string error;
        ASSERT_TRUE(devicegen::createDevice(device_.path(), options, &error)) << error;
        ASSERT_TRUE(delvosample::installSampleBundle(device_.path(), &error)) << error;
        delvosample::registerSampleProductAppDelegate();
        // A first run makes the cache with a full search.
        launch();
        driver_->advanceClock(2.0);
        answerTheFirstQuestionAndSearch();
        ASSERT_GT(listedApps_, 0u);
        driver_.reset();
        reset();
        ASSERT_TRUE(fs::is_regular_file(store()));
        pristine_ = contentsOf(store());
    }
    void TearDown() override {
        driver_.reset();
        reset();
    }
    static void reset() {
        delvosample::resetSampleProductState();
        ads::AdBannerController::resetSharedManager();
    }

    fs::path caches() const { return device_.path() / kCaches; }
    fs::path store() const { return caches() / kStoreName; }

    void launch() {
        shell::DriverOptions o;
        o.deviceRoot = device_.path();
        o.delegateClassName = delvosample::kSampleProductDelegateClassName;
        o.mainBundlePath = delvosample::kSampleBundleDevicePath;
        std::string error;
        driver_ = shell::HeadlessDriver::launch(o, &error);
        ASSERT_TRUE(driver_) << error;
    }
    std::shared_ptr<ui::UIAlertView> alert() const { return std::dynamic_pointer_cast<ui::UIAlertView>(driver_->frontAlert()); }
    std::string alertText() const {
        auto a = alert();
        return a ? a->title().value_or("") + " / " + a->message().value_or("") : "";
    }
    // The question of a first start, OK, and the search's result (the search runs on a real thread).
    void answerTheFirstQuestionAndSearch() {
        ASSERT_TRUE(alert());
        ASSERT_EQ(alert()->title(), "Start search") << alertText();
        ASSERT_TRUE(driver_->pressAlertButton(1));
        ASSERT_TRUE(testsupport::runLoopUntil(*dispatch::MainLoop::current(), [&] {
            auto a = alert();
            return a && a->title() && a->title()->find("Search Complete") != std::string::npos;
        }, std::chrono::seconds(60)));
        const std::string result = alertText();
        ASSERT_NE(result.find("Full Search Complete"), std::string::npos) << result;
        const auto at = result.find("found ");
        listedApps_ = at == std::string::npos ? 0 : std::stoul(result.substr(at + 6));
        ASSERT_TRUE(driver_->pressAlertButton(0));
    }

    testsupport::TempFolder device_;
    std::unique_ptr<shell::HeadlessDriver> driver_;
    std::string pristine_;
    std::size_t listedApps_ = 0;
};

TEST_F(CacheStartUpTest, ADamagedCacheIsReplacedAndTheFirstSearchFillsItAgain) {
    struct Damage {
        const char* name;
        std::function<void(const fs::path& store)> apply;
    };
    const Damage damages[] = {
        {"cut short", [](const fs::path& s) { fs::resize_file(s, fs::file_size(s) / 3); }},
        {"pages overwritten", [](const fs::path& s) {
             std::fstream f(s, std::ios::binary | std::ios::in | std::ios::out);
             f.seekp(4096);
             const std::string junk(8192, '\x6b');
             f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
         }},
        {"not a database", [](const fs::path& s) { std::ofstream(s, std::ios::trunc) << std::string(5000, 'x'); }},
        {"a FIFO in its place", [](const fs::path& s) {
             fs::remove(s);
             ASSERT_EQ(::mkfifo(s.c_str(), 0600), 0);
         }},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.name);
        // The last launch's side files belong to the store it left, not to this copy: a log left
        // beside it would hand SQLite that store's pages in place of the damaged ones.
        for (const char* side : {"-wal", "-shm", "-journal"}) fs::remove(store().string() + side);
        std::ofstream(store(), std::ios::binary | std::ios::trunc) << pristine_;
        d.apply(store());
        const auto outside = treeOf(device_.path(), {caches(), device_.path() / "private/var/log"});
        {
            sweep::Watchdog watchdog(std::string("the start-up on a cache ") + d.name, std::chrono::seconds(120));
            launch();
            // The cache alert 2.0 s after the store failed and the Apps list's question for an empty
            // cache 2.0 s after the list loaded, in either order; OK to both, and the first search fills
            // the new store.
            int cacheAlerts = 0;
            bool asked = false, searched = false;
            driver_->advanceClock(2.0);
            std::vector<std::string> seen;
            // Alerts stack: the search's result can come up over the cache alert, so the loop goes on
            // until none is left.
            for (int step = 0; step < 20; ++step) {
                const std::string text = alertText();
                if (searched && !alert()) break;
                seen.push_back(text);
                if (text.find("There is a problem with the file cache") != std::string::npos) {
                    ++cacheAlerts;
                    ASSERT_TRUE(driver_->pressAlertButton(0));
                } else if (alert() && alert()->title() == "Start search") {
                    EXPECT_FALSE(asked) << "asked twice";
                    asked = true;
                    ASSERT_TRUE(driver_->pressAlertButton(1));
                    // The search runs on a real thread: wait for the next alert.
                    ASSERT_TRUE(testsupport::runLoopUntil(*dispatch::MainLoop::current(), [&] { return alert() != nullptr; },
                                                          std::chrono::seconds(60)));
                } else if (text.find("Full Search Complete") != std::string::npos) {
                    const auto at = text.find("found ");
                    listedApps_ = at == std::string::npos ? 0 : std::stoul(text.substr(at + 6));
                    searched = true;
                    ASSERT_TRUE(driver_->pressAlertButton(0));
                } else {
                    ASSERT_EQ(text, "") << "an alert of another kind";
                    if (asked)
                        ASSERT_TRUE(testsupport::runLoopUntil(*dispatch::MainLoop::current(), [&] { return alert() != nullptr; },
                                                              std::chrono::seconds(60)));
                    else
                        driver_->advanceClock(0.5);
                }
            }
            EXPECT_EQ(cacheAlerts, 1) << ::testing::PrintToString(seen);
            EXPECT_TRUE(asked);
            EXPECT_TRUE(searched) << ::testing::PrintToString(seen);
            EXPECT_GT(listedApps_, 0u);
            driver_.reset();
            reset();
        }
        EXPECT_EQ(contentsOf(store()).substr(0, 15), "SQLite format 3");
        EXPECT_EQ(treeOf(device_.path(), {caches(), device_.path() / "private/var/log"}), outside);
    }
}

TEST_F(CacheStartUpTest, ASoundCacheStartsWithoutAlertOrQuestion) {
    launch();
    driver_->advanceClock(5.0);
    EXPECT_EQ(alertText(), "");
}

}  // namespace
