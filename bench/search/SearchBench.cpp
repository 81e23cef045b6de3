// A full file search over a generated device (200 user apps, 100,000 files by default, system 9.3),
// with a product that accepts mp3, m4a, aac, wav, aif, aiff and caf (readable regular files) and MIME
// types containing "audio", against the floor of the same work done by the host's tools: find listing
// the files by extension, plus file --mime-type for the files without extension.
//
//   bench-search [--apps N] [--files M] [--keep DIR]
//
// Prints both times, their ratio (goal: within 1.5x), the peak resident memory, and the heap in use at
// the first file of five apps along the way, with SQLite's share (goal: flat from one app to the next).

#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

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

// Heap in use at the first file of each app, and how much of it SQLite holds then (its page cache
// fills up to its bound as the store grows, then stays).
struct HeapSample {
    std::size_t heap;
    std::size_t sqlite;
};
std::vector<HeapSample> heapAtAppStart;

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
            heapAtAppStart.push_back({mallinfo2().uordblks, static_cast<std::size_t>(sqlite3_memory_used())});
        }
        // A readable regular file, with one resolution of its path.
        const auto host = foundation::DeviceRoot::resolve(fullPath);
        std::error_code ec;
        return host && std::filesystem::is_regular_file(*host, ec) && ::access(host->c_str(), R_OK) == 0;
    }

private:
    std::string lastApp_;
};

class BenchList : public delvo::AppsTableViewController {
public:
    void initHelper() override { setFileType(std::string("audio")); }
    void addTextToLoadScreen(const std::string&) override {}
};

double cpuSeconds(const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double toolsCpu = 0;  // user and system time of find and file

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
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    toolsCpu = cpuSeconds(children);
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
    double searchSeconds = 0, searchCpu = 0;
    auto queue = dispatch::dispatch_queue_create("fileSearch");
    dispatch::dispatch_async(queue, [&] {
        const double cpu = threadCpuSeconds();
        search->performSearchWithCallAtEnd(false, std::string("fullFileSearchDidComplete"));
        searchSeconds = secondsSince(t);
        searchCpu = threadCpuSeconds() - cpu;
        done = true;
    });
    while (!done) loop.runOnce(std::chrono::milliseconds(10));
    loop.runUntilIdle();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("apps %d, files found %lld in %lld passes\n", apps, static_cast<long long>(search->totalDelvoFiles()),
                static_cast<long long>(search->totalDelvoApps()));
    std::printf("search %.2f s, find + file %.2f s, ratio %.2f (goal 1.5)\n", searchSeconds, tools, searchSeconds / tools);
    // Processor time does not count the waits of a loaded machine.
    std::printf("processor time: search's thread %.2f s, find + file %.2f s, ratio %.2f\n", searchCpu, toolsCpu, searchCpu / toolsCpu);
    std::printf("peak resident %.1f MB\n", usage.ru_maxrss / 1024.0);
    if (!heapAtAppStart.empty()) {
        std::printf("heap at the first file of the pass (of %zu; MB): whole, SQLite, the rest\n", heapAtAppStart.size());
        for (std::size_t i : {std::size_t{0}, heapAtAppStart.size() / 4, heapAtAppStart.size() / 2, heapAtAppStart.size() * 3 / 4,
                              heapAtAppStart.size() - 1}) {
            const auto& h = heapAtAppStart[i];
            std::printf("  pass %4zu: %6.2f %6.2f %6.2f\n", i + 1, h.heap / 1048576.0, h.sqlite / 1048576.0,
                        (static_cast<double>(h.heap) - static_cast<double>(h.sqlite)) / 1048576.0);
        }
    }
    delvo::FileSearch::setProductInitialiser(nullptr);
    ui::UIApplication::resetSharedApplication();
    return 0;
}
