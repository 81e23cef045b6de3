// The file search over hostile app folders: link loops, links out of the device root, a very deep tree,
// names of invalid UTF-8, with line feeds or of 255 bytes, FIFOs and sockets without extension, an app
// without or with a damaged Info.plist, two apps with one identifier, and files that vanish or grow
// while the search runs. Each search runs under a real-time watchdog. Checked: the search ends; no file
// in the canary folder beside the device root is opened (inotify); what is recorded is exactly the
// regular files inside the root that the extensions, the product and libmagic accept.

#include <fcntl.h>
#include <malloc.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>

#include "DelvoEngine/DelvoApp.h"
#include "DelvoEngine/DelvoFile.h"
#include "DelvoEngine/FilesTableViewControllerListing.h"
#include "dispatch/Dispatch.h"
#include "SearchFixture.h"
#include "coredata/NSFetchRequest.h"
#include "support/RunLoopUntil.h"
#include "support/TempFolder.h"
#include "ui/UINavigationController.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;
using delvo::DelvoApp;
using delvo::DelvoFile;
using Found = std::tuple<std::int64_t, std::string, std::string>;

std::string mp3Bytes() {
    std::string frame = std::string("\xff\xfb\x90\x64", 4) + std::string(413, '\0');
    return frame + frame;
}

// Stops the process when the search has not ended within the limit: a hang fails the run at once.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock lock(mutex_);
              if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "FileSearchHostileTest: the search did not end within %lld s\n", static_cast<long long>(limit.count()));
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

// Every open or read of a file in a folder, from now on.
class OpenWatch {
public:
    explicit OpenWatch(const fs::path& folder) : fd_(inotify_init1(IN_NONBLOCK)) {
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_directory()) inotify_add_watch(fd_, e.path().c_str(), IN_OPEN | IN_ACCESS);
        inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS);
    }
    ~OpenWatch() { ::close(fd_); }
    // The names opened or read since (the folders' own listing by the watch set-up aside).
    std::set<std::string> opened() const {
        std::set<std::string> names;
        alignas(inotify_event) char buffer[8192];
        ssize_t n;
        while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (char* p = buffer; p < buffer + n;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                if (e->len > 0) names.insert(e->name);
                p += sizeof(inotify_event) + e->len;
            }
        }
        return names;
    }

private:
    int fd_;
};

// The test product's search, which can act on the device while the search runs: at its first accepted
// file it removes and grows what the walk has not reached yet.
class DisturbedSearch : public AudioFileSearch {
public:
    std::function<void()> atFirstCheck;
    std::function<void()> atEveryCheck;
    bool extraCheck(const std::string& fullPath) override {
        if (atFirstCheck) std::exchange(atFirstCheck, nullptr)();
        if (atEveryCheck) atEveryCheck();
        return AudioFileSearch::extraCheck(fullPath);
    }
};

class FileSearchHostileTest : public SearchFixture {
protected:
    FileSearchHostileTest() {
        fs::create_directories(canary_.path() / "folder");
        std::ofstream(canary_.path() / "secret.mp3") << "outside";
        std::ofstream(canary_.path() / "secret", std::ios::binary) << mp3Bytes();
        std::ofstream(canary_.path() / "folder" / "deep.mp3") << "outside";
        delvo::FileSearch::setProductInitialiser([this](const std::shared_ptr<delvo::CoreDataHelper>& helper) {
            auto search = std::make_shared<DisturbedSearch>();
            search->init();
            search->setCoreDataHelper(helper->copy());
            search->atFirstCheck = atFirstCheck_;
            search->atEveryCheck = atEveryCheck_;
            return std::static_pointer_cast<delvo::FileSearch>(search);
        });
    }

    void search() {
        Watchdog watchdog(std::chrono::seconds(120));
        auto s = delvo::FileSearch::initWithCoreDataHelper(list_->coreDataHelper());
        s->performSearchWithCallAtEndForOneApp(false, std::string("fullFileSearchDidComplete"), std::nullopt);
        loop_.runUntilIdle();
    }
    std::map<std::string, std::set<Found>> recorded() {
        auto h = list_->coreDataHelper()->copy();
        auto request = coredata::NSFetchRequest::init();
        request->setEntity(coredata::NSEntityDescription::entityForNameInManagedObjectContext("AudioApp", h->managedObjectContext()));
        std::optional<foundation::NSError> error;
        std::map<std::string, std::set<Found>> out;
        for (auto& o : h->managedObjectContext()->executeFetchRequestError(*request, &error)->allObjects()) {
            auto app = std::dynamic_pointer_cast<DelvoApp>(o);
            auto& files = out[app->bundleID().value_or("?")];
            for (auto& f : app->delvoFiles()) {
                auto file = std::dynamic_pointer_cast<DelvoFile>(f);
                files.insert({file->locationType().value_or(0), file->fileRelativePath().value_or("?"), file->fileName().value_or("?")});
            }
        }
        helpers_.push_back(h);
        return out;
    }
    fs::path host(const std::string& devicePath) const { return device_.hostRoot() / devicePath.substr(1); }

    testsupport::TempFolder canary_;
    std::function<void()> atFirstCheck_;
    std::function<void()> atEveryCheck_;
    std::vector<std::shared_ptr<delvo::CoreDataHelper>> helpers_;
};

TEST_F(FileSearchHostileTest, HostileFoldersEndTheSearchAndOnlyRightfulFilesAreRecorded) {
    auto my = userApp("com.example.my", "MyApp", "0A1B");
    const std::string docs = my.data + "/Documents";
    file(docs + "/good.mp3");
    // Links: loops, and every way out of the device root.
    link("loopA", docs + "/loopB");
    link("loopB", docs + "/loopA");
    link("self.mp3", docs + "/self.mp3");
    link((canary_.path() / "secret.mp3").string(), docs + "/hostout.mp3");
    link((canary_.path() / "secret").string(), docs + "/hostout");
    link("../../../../../../../../../../../../../../../../../../.." + (canary_.path() / "secret.mp3").string(), docs + "/climb.mp3");
    link(canary_.path().string(), docs + "/canaryfolder");
    link("/private/var/mobile/Media", docs + "/elsewhere");
    // A tree deeper than a path may be long.
    {
        fs::create_directories(host(docs + "/deep"));
        int at = ::open(host(docs + "/deep").c_str(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < 1500 && at >= 0; ++i) {
            ASSERT_EQ(::mkdirat(at, "dd", 0755), 0);
            const int next = ::openat(at, "dd", O_RDONLY | O_DIRECTORY);
            ::close(at);
            at = next;
        }
        ASSERT_GE(at, 0);
        const int bottom = ::openat(at, "bottom.mp3", O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(bottom, 0);
        ::close(bottom);
        ::close(at);
    }
    // Names.
    file(docs + "/bad\xff\xfe.mp3");
    file(docs + "/line\nfeed.mp3");
    const std::string longName = std::string(251, 'n') + ".mp3";
    file(docs + "/" + longName);
    // Special files without extension, and with one.
    ASSERT_EQ(::mkfifo(host(docs + "/pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(host(docs + "/pipe.mp3").c_str(), 0600), 0);
    {
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = host(docs + "/sock").string();
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(s);
    }
    // What changes while the search runs: a folder the walk has not reached vanishes, a file grows.
    file(docs + "/zz-vanishing/gone.mp3");
    file(docs + "/zz-growing.mp3", "a");
    atFirstCheck_ = [this, docs] {
        fs::remove_all(host(docs + "/zz-vanishing"));
        std::ofstream(host(docs + "/zz-growing.mp3"), std::ios::app) << std::string(1 << 20, 'g');
    };
    // Apps whose Info.plist is missing or damaged, and a second app with the first one's identifier.
    auto noInfo = userApp("com.example.noinfo", "NoInfo", "0C1D");
    fs::remove(host(noInfo.bundle + "/Info.plist"));
    file(noInfo.bundle + "/noinfo.mp3");
    auto damaged = userApp("com.example.damaged", "Damaged", "0E1F");
    std::ofstream(host(damaged.bundle + "/Info.plist"), std::ios::trunc) << "<plist><dict><key>CFBundleIdentifier";
    file(damaged.bundle + "/damaged.mp3");
    const std::string twin = std::string(apps::userBundleFolder(foundation::SystemVersion::current())) + "/0F2E/Twin.app";
    writeInfo(host(twin), "com.example.my", "Twin");
    file(twin + "/twin.mp3");

    OpenWatch watch(canary_.path());
    search();
    EXPECT_EQ(watch.opened(), std::set<std::string>{}) << "a file outside the device root was opened";

    const auto all = recorded();
    ASSERT_TRUE(all.count("com.example.my"));
    std::set<Found> expected{{2, "Documents", "good.mp3"},
                             {2, "Documents", "bad\xff\xfe.mp3"},
                             {2, "Documents", "line\nfeed.mp3"},
                             {2, "Documents", longName},
                             {2, "Documents", "zz-growing.mp3"}};
    // The bottom of the deep tree is recorded only when its path could be followed; nothing else is.
    auto found = all.at("com.example.my");
    for (auto it = found.begin(); it != found.end();)
        it = std::get<2>(*it) == "bottom.mp3" ? found.erase(it) : std::next(it);
    EXPECT_EQ(found, expected);
    for (const char* other : {"com.example.noinfo", "com.example.damaged"}) EXPECT_FALSE(all.count(other)) << other;
    // Every record names a regular file inside the root.
    for (const auto& [id, files] : all)
        for (const auto& [kind, folder, name] : files) {
            const fs::path p = host((kind == 2 ? my.data : fs::path(my.bundle).parent_path().string()) + "/" + folder + "/" + name);
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(p))) << p;
        }
}

// A folder and a file that the user may not read, the search running as an unprivileged user (the
// tests may run as root, for whom permissions do not count): both are skipped, the rest recorded.
TEST_F(FileSearchHostileTest, UnreadableFoldersAndFilesAreSkipped) {
    auto my = userApp("com.example.my", "MyApp", "0A1B");
    const std::string docs = my.data + "/Documents";
    file(docs + "/ok.mp3");
    file(docs + "/locked/inside.mp3");
    file(docs + "/secret.mp3");
    file(docs + "/secret", mp3Bytes());
    (void)list_->coreDataHelper()->fetchedResultsController();  // the store exists before the switch
    const bool root = geteuid() == 0;
    if (root) {
        std::error_code ec;
        ::chown(device_.hostRoot().c_str(), 65534, 65534);
        for (const auto& e : fs::recursive_directory_iterator(device_.hostRoot(), ec)) ::lchown(e.path().c_str(), 65534, 65534);
    }
    fs::permissions(host(docs + "/locked"), fs::perms::none);
    for (const char* name : {"/secret.mp3", "/secret"}) fs::permissions(host(docs + name), fs::perms::none);
    // Real and effective user both (a readability check may ask for either); the saved one stays root.
    if (root) {
        ASSERT_TRUE(setresgid(65534, 65534, 0) == 0 && setresuid(65534, 65534, 0) == 0);
    }
    search();
    if (root && (setresuid(0, 0, 0) != 0 || setresgid(0, 0, 0) != 0)) std::abort();  // the rest of the run needs root back
    fs::permissions(host(docs + "/locked"), fs::perms::owner_all);
    EXPECT_EQ(recorded().at("com.example.my"), (std::set<Found>{{2, "Documents", "ok.mp3"}}));
}

// The search on its own queue ("fileSearch", a real thread, saving through its private-queue context)
// while the user reads the Apps list on the main thread, browses a folder the search walks (listed on
// a queue of the browser's kind), and queues and removes files through the queue's copy of the helper:
// every save reaches the others, the search ends with all it found and the queue holds what the user
// left in it. Run under ThreadSanitizer with the engine's tests.
TEST_F(FileSearchHostileTest, ASearchRunsWhileTheUserBrowsesQueuesAndRemovesFiles) {
    for (int a = 0; a < 6; ++a) {
        auto app = userApp("com.example.app" + std::to_string(a), "App" + std::to_string(a), "1A" + std::to_string(a));
        for (int f = 0; f < 40; ++f) file(app.data + "/Documents/f" + std::to_string(f) + ".mp3");
    }
    auto nav = ui::UINavigationController::initWithRootViewController(list_);
    window_->setRootViewController(nav);
    (void)list_->view();
    loop_.runUntilIdle();
    loop_.advanceBySeconds(2.0);
    auto question = std::dynamic_pointer_cast<ui::UIAlertView>(ui::EventInjection::frontAlert());
    ASSERT_TRUE(question);
    ASSERT_TRUE(question->pressButtonAtIndex(1));

    auto queue = list_->coreDataHelper()->copy();
    queue->setEntityName(std::string("QueuedAudioFile"));
    auto queueContext = queue->managedObjectContext();
    int queued = 0, removed = 0, reads = 0;
    auto viewer = dispatch::dispatch_queue_create("fileViewer");
    auto listings = std::make_shared<std::atomic<int>>(0);  // outlives blocks still queued
    const std::string browsed = std::string(apps::kDataContainersFolder) + "/D1A0/Documents";
    Watchdog watchdog(std::chrono::seconds(120));
    const bool ended = testsupport::runLoopUntil(
        loop_.loop(),
        [&] {
            // Browsing: the Apps list as it stands.
            if (auto frc = list_->coreDataHelper()->fetchedResultsController()) {
                std::optional<foundation::NSError> error;
                (void)frc->performFetch(&error);
                for (auto o : frc->fetchedObjects()) (void)std::dynamic_pointer_cast<DelvoApp>(o)->appName();
                ++reads;
            }
            // Browsing: the folder listed apart, as the file browser lists it.
            dispatch::dispatch_async(viewer, [listings, browsed] {
                auto listing = delvo::makeFilesListing(*foundation::NSFileManager::defaultManager(), browsed, {"mp3"}, nullptr);
                if (listing.files.size() == 40) ++*listings;
            });
            // Queueing one file and removing every third.
            queueContext->performBlockAndWait([&] {
                auto q = coredata::NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("QueuedAudioFile", queueContext);
                q->setValueForKey("q" + std::to_string(queued) + ".mp3", "fileName");
                ++queued;
                if (queued % 3 == 0) {
                    queueContext->deleteObject(q);
                    ++removed;
                }
                std::optional<foundation::NSError> error;
                EXPECT_TRUE(queueContext->save(&error)) << (error ? error->description() : "");
            });
            auto a = std::dynamic_pointer_cast<ui::UIAlertView>(ui::EventInjection::frontAlert());
            return a && a->title() && a->title()->find("Search Complete") != std::string::npos;
        },
        std::chrono::seconds(100));
    ASSERT_TRUE(ended);
    dispatch::dispatch_sync(viewer, [] {});
    EXPECT_GT(listings->load(), 0);
    auto result = std::dynamic_pointer_cast<ui::UIAlertView>(ui::EventInjection::frontAlert());
    EXPECT_EQ(result->message(), "App found 6 apps containing 240 audio files.");
    result->pressButtonAtIndex(0);
    loop_.runUntilIdle();
    EXPECT_GT(reads, 0);

    const auto all = recorded();
    std::size_t files = 0;
    for (const auto& [id, found] : all) files += found.size();
    EXPECT_EQ(files, 240u);
    auto request = coredata::NSFetchRequest::init();
    std::optional<std::size_t> inQueue;
    auto reader = list_->coreDataHelper()->copy();
    auto ctx = reader->managedObjectContext();
    ctx->performBlockAndWait([&] {
        request->setEntity(coredata::NSEntityDescription::entityForNameInManagedObjectContext("QueuedAudioFile", ctx));
        std::optional<foundation::NSError> error;
        inQueue = ctx->countForFetchRequestError(*request, &error);
    });
    EXPECT_EQ(inQueue, static_cast<std::size_t>(queued - removed));
}

// ---- many small files in one folder ----

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Bytes in use on the heap: the arenas' chunks and the large blocks mapped apart.
std::size_t heapInUse() {
    const auto m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
}

// A line "Key:   N kB" of /proc/self/status, in bytes.
std::size_t statusBytes(const std::string& key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1)) * 1024;
    return 0;
}

// The names of the first run: LUMARC_MANY_NAMES, else 100,000 (a quarter of that under a sanitizer,
// which checks only the records); the second run has four times as many.
std::size_t manyNames() {
    const char* v = std::getenv("LUMARC_MANY_NAMES");
    return v && *v ? std::stoull(v) : kSanitized ? 25000 : 100000;
}

// SQLite's page cache of one connection at its default size (2,000 KiB), which the search's saves may
// fill, and an allowance for the allocator's rounding.
constexpr std::size_t kPageCache = 2000 * 1024;
constexpr std::size_t kAllowance = 1 << 20;

// For the fixture's life, temporary folders (its device among them) go to /dev/shm where that is a
// writable folder: making and deleting half a million files is slow on a journalled disk.
class TemporaryFoldersInMemory {
public:
    TemporaryFoldersInMemory() {
        if (::access("/dev/shm", W_OK | X_OK) != 0) return;
        if (const char* old = std::getenv("TMPDIR")) previous_ = old;
        ::setenv("TMPDIR", "/dev/shm", 1);
        changed_ = true;
    }
    ~TemporaryFoldersInMemory() {
        if (!changed_) return;
        if (previous_) {
            ::setenv("TMPDIR", previous_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    TemporaryFoldersInMemory(const TemporaryFoldersInMemory&) = delete;
    TemporaryFoldersInMemory& operator=(const TemporaryFoldersInMemory&) = delete;

private:
    std::optional<std::string> previous_;
    bool changed_ = false;
};

// The hostile-folder fixture with its device in memory (the first base is made first).
class FileSearchManyFilesTest : private TemporaryFoldersInMemory, public FileSearchHostileTest {};

// One folder of a container holding N small files, nearly all of them of no listed extension, then
// 4 N: the search ends and records exactly the rightful files each time, and neither its peak heap
// (sampled at every file the product checks, against the heap before the search) nor the process's
// peak resident memory grows with the names by more than the page cache and a small allowance.
// Under the sanitizers only the records are checked (their allocators keep freed memory apart).
TEST_F(FileSearchManyFilesTest, ManySmallFilesInOneFolderLeaveTheSearchsMemoryFlat) {
    const std::size_t n = manyNames();
    auto app = userApp("com.example.many", "Many", "0A3C");
    const std::string folder = app.data + "/Documents/cache";
    fs::create_directories(host(folder));
    std::set<Found> rightful;
    std::size_t made = 0;
    auto fill = [&](std::size_t upTo) {
        char name[32];
        for (; made < upTo; ++made) {
            // Sixteen rightful files among the first N; every other name has an extension that is not listed.
            const bool audio = made % (n / 16) == 7 && made < n;
            std::snprintf(name, sizeof name, "c%08zu.%s", made, audio ? "mp3" : made % 3 ? "dat" : "png");
            const int fd = ::open((host(folder) / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0) << name;
            ::close(fd);
            if (audio) rightful.insert({2, "Documents/cache", name});
        }
    };
    fill(n);
    // Without extension: one that libmagic takes for audio (recorded), one it takes for text.
    file(folder + "/noext-audio", mp3Bytes());
    file(folder + "/noext-text", "plain words");
    rightful.insert({2, "Documents/cache", "noext-audio"});

    struct Usage {
        std::size_t heap = 0, resident = 0;
        double seconds = 0;
    };
    auto run = [&]() -> Usage {
        loop_.runUntilIdle();
        const std::size_t before = heapInUse();
        std::size_t peak = before;
        atEveryCheck_ = [&peak] { peak = std::max(peak, heapInUse()); };
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak resident size starts again from now
        const std::size_t resident = statusBytes("VmRSS");
        const auto started = std::chrono::steady_clock::now();
        search();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        atEveryCheck_ = nullptr;
        EXPECT_EQ(recorded()["com.example.many"], rightful);
        return {peak - before, statusBytes("VmHWM") - resident, took.count()};
    };
    const Usage atN = run();
    fill(4 * n);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const Usage at4N = run();
    std::printf("[ memory   ] search over %zu and %zu names in one folder (%.1f and %.1f s): peak heap +%.2f and +%.2f MiB, "
                "peak resident +%.2f and +%.2f MiB over what the search started with\n",
                n, 4 * n, atN.seconds, at4N.seconds, static_cast<double>(atN.heap) / (1 << 20), static_cast<double>(at4N.heap) / (1 << 20),
                static_cast<double>(atN.resident) / (1 << 20), static_cast<double>(at4N.resident) / (1 << 20));
    if (kSanitized) GTEST_SKIP() << "memory figures mean nothing under a sanitizer's allocator; the records were checked";
    EXPECT_LT(at4N.heap, atN.heap + kPageCache + kAllowance);
    EXPECT_LT(at4N.resident, atN.resident + kPageCache + kAllowance);
}

}  // namespace
}  // namespace enginetest
