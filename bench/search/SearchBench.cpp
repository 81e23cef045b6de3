// A full file search over a generated device (200 user apps, 100,000 files by default, system 9.3),
// with a product that accepts mp3, m4a, aac, wav, aif, aiff and caf (readable regular files) and MIME
// types containing "audio", against the floor of the same work done by the host's tools: find listing
// the files by extension, plus file --mime-type for the files without extension.
//
//   bench-search [--apps N] [--files M] [--keep DIR]
//
// Prints both times, their ratio (goal: within 1.5x), the peak resident memory, and the heap in use at
// the first file of the first, middle and last app (goal: flat from one app to the next).

#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "DelvoEngine/AppDelegate.h"
#include "DelvoEngine/AppsTableViewController.h"
#include "DelvoEngine/CoreDataHelper.h"
#include "DelvoEngine/FileSearch.h"
#include "coredata/NSPredicate.h"
#include "devicegen/AppBundle.h"
#include "dispatch/Dispatch.h"
#include "dispatch/MainLoop.h"
#include "foundation/DeviceRoot.h"
#include "foundation/NSBundle.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSString.h"
#include "ui/UIApplication.h"

namespace {

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::vector<std::size_t> heapAtAppStart;  // heap in use at the first file of each app

class BenchSearch : public delvo::FileSearch {
public:
    void defineExtensions() override {
        for (const char* e : {"mp3", "m4a", "aac", "wav", "aif", "aiff", "caf"}) extensions().push_back(e);
    }
    bool extraCheck(const std::string& fullPath) override {
        // The folder below the apps' folder tells which app this is.
        const auto parts = foundation::NSString::pathComponents(fullPath);
        const std::string app = parts.size() > 6 ? parts[6] : std::string();
        if (app != lastApp_) {
            lastApp_ = app;
            heapAtAppStart.push_back(mallinfo2().uordblks);
        }
        bool isDirectory = false;
        auto fm = foundation::NSFileManager::defaultManager();
        return fm->fileExistsAtPathIsDirectory(fullPath, &isDirectory) && !isDirectory && fm->isReadableFileAtPath(fullPath);
    }

private:
    std::string lastApp_;
};

class BenchList : public delvo::AppsTableViewController {
public:
    void initHelper() override { setFileType(std::string("audio")); }
    void addTextToLoadScreen(const std::string&) override {}
};

double runTools(const std::filesystem::path& root) {
    const std::string folders = "'" + root.string() + "/private/var/containers' '" + root.string() + "/private/var/mobile/Containers' '" +
                                root.string() + "/Applications/'";
    const std::string byExtension = "find " + folders +
                                    " -type f \\( -name '*.mp3' -o -name '*.m4a' -o -name '*.aac' -o -name '*.wav' -o -name '*.aif'"
                                    " -o -name '*.aiff' -o -name '*.caf' \\) > /dev/null 2>&1";
    const std::string withoutExtension = "find " + folders + " -type f ! -name '*.*' -exec file --mime-type {} + > /dev/null 2>&1";
    const auto t = Clock::now();
    if (std::system(byExtension.c_str()) != 0 || std::system(withoutExtension.c_str()) != 0)
        std::cerr << "bench-search: find or file failed\n";
    return secondsSince(t);
}

}  // namespace

int main(int argc, char** argv) {
    int apps = 200, files = 100000;
    std::optional<std::filesystem::path> keep;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--apps") apps = std::atoi(argv[i + 1]);
        else if (a == "--files") files = std::atoi(argv[i + 1]);
        else if (a == "--keep") keep = argv[i + 1];
    }
    devicegen::DeviceOptions options;
    options.systemVersion = "9.3";
    options.apps.bulkApps = apps;
    options.apps.bulkFiles = files;
    benchsupport::BenchDevice device("bench-search", keep, options);
    if (!device.ok()) return 1;
    foundation::DeviceRoot::setCurrent(device.root());
    foundation::NSBundle::setMainBundlePath(std::string(devicegen::kAppBundleDevicePath));

    dispatch::MainLoop loop;
    delvo::FileSearch::setProductInitialiser([](const std::shared_ptr<delvo::CoreDataHelper>& helper) {
        auto search = std::make_shared<BenchSearch>();
        search->init();
        search->setCoreDataHelper(helper->copy());
        return std::static_pointer_cast<delvo::FileSearch>(search);
    });
    auto delegate = std::make_shared<delvo::AppDelegate>();
    ui::UIApplication::sharedApplication()->setDelegate(delegate);
    auto cdh = delvo::CoreDataHelper::init();
    cdh->setInitialDirectoryPath();
    cdh->setEntityName(std::string("AudioApp"));
    cdh->setSortKeyNamesAndSorters({{"appName", "localizedCaseInsensitiveCompare:"}, {"bundleID", "localizedCaseInsensitiveCompare:"}});
    cdh->setPredicate(coredata::NSPredicate::predicateWithFormat("delvoFiles.@count > 0"));
    cdh->setSectionNameKeyPath(std::string("uppercaseFirstLetterOfName"));
    delegate->setCdh(cdh);
    auto list = std::make_shared<BenchList>();
    list->init();
    list->setCoreDataHelper(cdh);
    delegate->setAppsTableViewController(list);
    (void)cdh->fetchedResultsController();

    // The tools first, so both walks find the folders in the host's cache alike.
    const double tools = runTools(device.root());
    // On a queue of its own, as the Apps list runs it, while the main queue takes its texts.
    const auto t = Clock::now();
    auto search = delvo::FileSearch::initWithCoreDataHelper(cdh);
    std::atomic<bool> done{false};
    double searchSeconds = 0;
    auto queue = dispatch::dispatch_queue_create("fileSearch");
    dispatch::dispatch_async(queue, [&] {
        search->performSearchWithCallAtEnd(false, std::string("fullFileSearchDidComplete"));
        searchSeconds = secondsSince(t);
        done = true;
    });
    while (!done) loop.runOnce(std::chrono::milliseconds(10));
    loop.runUntilIdle();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("apps %d, files found %lld in %lld passes\n", apps, static_cast<long long>(search->totalDelvoFiles()),
                static_cast<long long>(search->totalDelvoApps()));
    std::printf("search %.2f s, find + file %.2f s, ratio %.2f (goal 1.5)\n", searchSeconds, tools, searchSeconds / tools);
    std::printf("peak resident %.1f MB\n", usage.ru_maxrss / 1024.0);
    if (!heapAtAppStart.empty())
        std::printf("heap at first, middle, last app: %.1f, %.1f, %.1f MB\n", heapAtAppStart.front() / 1048576.0,
                    heapAtAppStart[heapAtAppStart.size() / 2] / 1048576.0, heapAtAppStart.back() / 1048576.0);
    delvo::FileSearch::setProductInitialiser(nullptr);
    ui::UIApplication::resetSharedApplication();
    return 0;
}
