// bench-longrun-engine: the engine's memory and disk over a long stretch of use of the sample product.
// A generated device of --apps user apps holding --app-files files between them (system 9.3), the
// sample product started on it in the headless driver (manual clock), its first search answered, then
// a seeded mix of what a person does with it, for --duration seconds of wall time:
//   searches of each kind (full, partial, one app through a content list's refresh), browsing (an app
//   of the Apps list opened and its files scrolled; the file browser at a file's folder), e-mails of
//   one file (the row menu's "Send via..." / "Email") and of several (multiple selection, sent as one
//   archive), deletions (a file of the browser swiped and deleted, "Delete"), and the queue: files added
//   by the add-to submenu's "Queue" (one by its row menu, several in multiple selection) and taken out
//   of the Queue tab (one swiped, several by "Remove selected"), somewhat more taken out than added so
//   that the queue stays short as a person's does.
// The sent messages are taken out of the outbox as the mail app would send them, and the system log
// (a line per mail's result) is left out of the disk figure and shown apart, so that the disk shows
// what the engine keeps. The sample product installs its own list hooks; run with a product that installs
// none, the run installs an add-to menu of its own (which puts "Send via..." into the menus) and browser
// hooks that do nothing. The browser is pushed on the Apps list's stack at the folder of one of an app's
// files. Whatever an operation leaves open is closed after it and counted; the first of each kind of
// failure prints the screen on the standard error.
//
//   bench-longrun-engine [--duration S] [--seed N] [--apps N] [--app-files N] [--keep DIR]
//                        [--sample-seconds S] [--warmup F] [--max-slope B] [--max-growth MB]
//                        [--ops LIST] [--csv FILE]
//
// Memory and the device's files are sampled and judged as bench-longrun does (LongRunSampling.h): the
// trimmed resident set, its anonymous part, the heap (glibc) and the disk, fitted against the operation
// count after the warm-up; the run fails (exit 1) when one grows beyond both limits.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "BenchDevice.h"
#include "DelvoEngine/AppDelegate.h"
#include "DelvoEngine/AppsTableViewController.h"
#include "DelvoEngine/ContentTableViewController.h"
#include "DelvoEngine/DelvoApp.h"
#include "DelvoEngine/FilesTableViewController.h"
#include "DelvoEngine/QueueTableViewController.h"
#include "LongRunMix.h"
#include "LongRunSampling.h"
#include "devicegen/DeviceGenerator.h"
#include "dispatch/Dispatch.h"
#include "foundation/DeviceRoot.h"
#include "foundation/NSString.h"
#include "foundation/NSURL.h"
#include "sample/SampleProductAppDelegate.h"
#include "sample/SampleProductBundle.h"
#include "shell/HeadlessDriver.h"
#include "ui/MFMailComposeViewController.h"
#include "ui/UIActionSheet.h"
#include "ui/UIAlertView.h"
#include "ui/UIApplicationMain.h"
#include "ui/UINavigationController.h"
#include "ui/UITabBarController.h"
#include "ui/UITableView.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using ui::NSIndexPath;

// The browser's product hooks when the product installs none: nothing of the product's own happens on
// a tap.
class BenchFilesHooks : public delvo::FilesProductHooks {
public:
    void defaultOpenFileView(delvo::FilesTableViewController&) override {}
    std::shared_ptr<ui::UITableViewCell> helperForTableViewCellForRowAtIndexPathWithFile(delvo::FilesTableViewController&,
                                                                                      ui::UITableView&,
                                                                                      std::shared_ptr<ui::UITableViewCell> cell,
                                                                                      const NSIndexPath&, const std::string&) override {
        return cell;
    }
    void defaultSelectRowActionAtIndexPath(delvo::FilesTableViewController&, const std::optional<NSIndexPath>&) override {}
    void doubleTap(delvo::FilesTableViewController&) override {}
};

// The content list's product hooks when the product installs none: an add-to menu (its entries do
// nothing), which puts "Send via..." into the row menus as a product's own menu does.
class BenchContentHooks : public delvo::ContentProductHooks {
public:
    void initHelper(delvo::ContentTableViewController&) override {}
    void viewDidLoadHelper(delvo::ContentTableViewController&) override {}
    void initActionSheetMenusHelper(delvo::ContentTableViewController& list) override {
        list.setAddToMenu(delvo::ContentMenuEntry::submenu("Add to...", {delvo::ContentMenuEntry::text("Playlist")}));
    }
    void actionSheetHelperClickedButtonAtIndex(delvo::ContentTableViewController&, ui::UIActionSheet&, ui::NSInteger) override {}
    void helperForAlertViewDidDismissWithButtonIndex(delvo::ContentTableViewController&, ui::UIAlertView&, ui::NSInteger) override {}
};

class Session : public LongRunMix<Session> {
    friend class LongRunMix<Session>;

public:
    Session(shell::HeadlessDriver& driver, std::uint64_t seed) : LongRunMix(driver, seed, "bench-longrun-engine") {}

    static const std::vector<Operation>& mix() {
        static const std::vector<Operation> operations = {
            {"full", 3, &Session::fullSearch},    {"partial", 6, &Session::partialSearch},
            {"app", 10, &Session::appSearch},     {"browse", 36, &Session::browseApp},
            {"files", 15, &Session::browseFiles}, {"mail", 12, &Session::mailOne},
            {"mails", 10, &Session::mailSeveral}, {"delete", 8, &Session::deleteFile},
            {"queue", 10, &Session::queueFiles},  {"unqueue", 10, &Session::unqueueFiles},
        };
        return operations;
    }

    // The first start's question answered ("Start search", Yes) and its search waited for.
    bool firstSearch() {
        driver_.advanceClock(2.0);
        auto a = alert();
        if (!a || a->title() != "Start search" || !driver_.pressAlertButton(1)) return false;
        return waitForSearch();
    }

private:
    std::shared_ptr<ui::UIAlertView> alert() const { return std::dynamic_pointer_cast<ui::UIAlertView>(driver_.frontAlert()); }
    static std::shared_ptr<delvo::AppsTableViewController> apps() {
        auto d = delvo::AppDelegate::sharedDelegate();
        return d ? std::dynamic_pointer_cast<delvo::AppsTableViewController>(d->appsTableViewController()) : nullptr;
    }
    std::shared_ptr<ui::UINavigationController> appsNavigation() const {
        auto list = apps();
        return list ? list->navigationController() : nullptr;
    }
    bool showApps() {
        auto d = delvo::AppDelegate::sharedDelegate();
        auto tabs = d ? d->tabBarController() : nullptr;
        auto nav = appsNavigation();
        if (!tabs || !nav) return false;
        if (tabs->selectedViewController() != nav) {
            const auto& controllers = tabs->viewControllers();
            const auto at = std::find(controllers.begin(), controllers.end(), nav);
            if (at == controllers.end()) return false;
            tabs->setSelectedIndex(static_cast<ui::NSUInteger>(at - controllers.begin()));
            driver_.settle();
        }
        nav->popToRootViewControllerAnimated(false);
        driver_.settle();
        return nav->topViewController() == apps();
    }
    std::shared_ptr<delvo::ContentTableViewController> frontContent() const {
        auto nav = appsNavigation();
        return nav ? std::dynamic_pointer_cast<delvo::ContentTableViewController>(nav->topViewController()) : nullptr;
    }

    // Until the search's completion alert shows (its queue is a real thread); it is then answered.
    bool waitForSearch() {
        const auto deadline = Clock::now() + std::chrono::minutes(10);
        while (Clock::now() < deadline) {
            driver_.settle();
            if (auto a = alert(); a && a->title() && a->title()->find("Search Complete") != std::string::npos) {
                driver_.pressAlertButton(0);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    void search(bool withDelete, const char* name) {
        auto list = apps();
        if (!list || !showApps()) return count(std::string(name) + " search failed");
        list->startFileSearch(withDelete);
        count(waitForSearch() ? std::string(name) + " search" : std::string(name) + " search failed");
    }
    void fullSearch() { search(true, "full"); }
    void partialSearch() { search(false, "partial"); }

    // An app of the Apps list opened (a row somewhere down the list); its content list on screen.
    std::shared_ptr<delvo::ContentTableViewController> openApp() {
        if (!showApps()) return nullptr;
        auto table = driver_.frontTable();
        if (!table || table->numberOfSections() == 0) return nullptr;
        const auto section = static_cast<ui::NSInteger>(uniform(0, static_cast<int>(table->numberOfSections()) - 1));
        const auto rows = table->numberOfRowsInSection(section);
        if (rows == 0) return nullptr;
        const auto row = NSIndexPath::indexPathForRowInSection(static_cast<ui::NSInteger>(uniform(0, static_cast<int>(rows) - 1)), section);
        table->scrollToRowAtIndexPathAtScrollPositionAnimated(row, ui::UITableViewScrollPosition::Middle, false);
        driver_.settle();
        if (!driver_.tapRow(row)) return nullptr;
        driver_.settle();
        auto content = frontContent();
        return content && content->sectionsSorted() && !content->sectionsSorted()->empty() ? content : nullptr;
    }
    void scrollSome() {
        for (int i = uniform(1, 4); i > 0; --i)
            if (!driver_.scrollFrontTable(static_cast<ui::CGFloat>(uniform(-800, 2500)))) driver_.scrollFrontTable(-1e7);
    }
    void browseApp() {
        if (!openApp()) return count("browse failed");
        scrollSome();
        count("browse");
    }
    void appSearch() {
        auto content = openApp();
        if (!content) return count("app search failed");
        content->refresh(nullptr);
        count(waitForSearch() ? "app search" : "app search failed");
    }

    // The sent message taken out of the outbox, as the mail app sends it.
    void drainOutbox(const std::shared_ptr<ui::MFMailComposeViewController>& mail) {
        if (!mail || !mail->writtenMessagePath()) return;
        if (auto host = foundation::DeviceRoot::resolve(*mail->writtenMessagePath())) {
            std::error_code ec;
            fs::remove(*host, ec);
        }
    }
    bool sendFrontMail() {
        auto mail = driver_.frontMailComposer();
        if (!mail) return false;
        mail->send();
        driver_.settle();
        const bool written = mail->writtenMessagePath().has_value();
        drainOutbox(mail);
        return written;
    }
    void mailOne() {
        auto content = openApp();
        if (!content) return count("mail failed");
        auto table = driver_.frontTable();
        auto visible = table ? table->indexPathsForVisibleRows() : std::vector<NSIndexPath>{};
        if (visible.empty()) return count("mail failed");
        const auto row = visible[static_cast<std::size_t>(uniform(0, static_cast<int>(visible.size()) - 1))];
        const bool ok = driver_.tapAccessory(row) && driver_.pressAlertButton("Send via...") && driver_.pressAlertButton("Email") &&
                        sendFrontMail();
        count(ok ? "mail one file" : "mail failed");
    }
    void mailSeveral() {
        auto content = openApp();
        if (!content) return count("mails failed");
        if (!driver_.tapBarButton(shell::BarButton::Right) || !driver_.pressAlertButton("Multiple selection"))
            return count("mails failed");
        auto table = driver_.frontTable();
        auto visible = table ? table->indexPathsForVisibleRows() : std::vector<NSIndexPath>{};
        const std::size_t n = std::min<std::size_t>(visible.size(), static_cast<std::size_t>(uniform(2, 5)));
        for (std::size_t i = 0; i < n; ++i) driver_.tapRow(visible[i]);
        bool ok = n >= 2 && driver_.tapBarButton(shell::BarButton::Right) && driver_.pressAlertButton("Send via...") &&
                  driver_.pressAlertButton("Email");
        // The archive is written on the list's own queue before the composer shows.
        for (int i = 0; ok && i < 500 && !driver_.frontMailComposer(); ++i) {
            driver_.settle();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ok = ok && sendFrontMail();
        if (content->multipleSelectionMode() && driver_.tapBarButton(shell::BarButton::Right)) driver_.pressAlertButton("Single selection");
        count(ok ? "mail several files" : "mails failed");
    }

    // The file browser at the folder of one of an app's files, pushed on the Apps list's stack.
    std::shared_ptr<delvo::FilesTableViewController> openBrowser() {
        auto content = openApp();
        if (!content) return nullptr;
        auto url = content->getURLFromIndexPath(NSIndexPath::indexPathForRowInSection(0, 0));
        if (!url) return nullptr;
        auto browser = delvo::FilesTableViewController::makeWithPath(foundation::NSString::stringByDeletingLastPathComponent(url->path()));
        appsNavigation()->pushViewControllerAnimated(browser, false);
        (void)browser->view();
        dispatch::dispatch_sync(browser->filesThread(), [] {});
        driver_.settle();
        return browser->files().empty() ? nullptr : browser;
    }
    void browseFiles() {
        if (!openBrowser()) return count("files failed");
        scrollSome();
        count("files");
    }
    void deleteFile() {
        auto browser = openBrowser();
        if (!browser) return count("delete failed");
        auto table = browser->tableView();
        std::optional<NSIndexPath> row;
        // A file's row, not a folder's: the deletion takes one file away.
        for (ui::NSInteger s = 0; !row && s < table->numberOfSections(); ++s)
            for (ui::NSInteger r = 0; !row && r < table->numberOfRowsInSection(s); ++r) {
                const auto ip = NSIndexPath::indexPathForRowInSection(r, s);
                auto url = browser->getURLFromIndexPath(ip);
                auto host = url ? foundation::DeviceRoot::resolve(url->path()) : std::nullopt;
                std::error_code ec;
                if (host && fs::is_regular_file(fs::symlink_status(*host, ec))) row = ip;
            }
        if (!row) return count("delete failed");
        table->showDeleteConfirmationForRowAtIndexPath(*row);
        table->commitEditingForRowAtIndexPath(*row);
        driver_.settle();
        auto confirmation = alert();
        const bool ok = confirmation && confirmation->tag() == delvo::FilesTableViewController::kDeleteAlertTag && driver_.pressAlertButton(1);
        driver_.settle();
        count(ok ? "delete" : "delete failed");
    }

    // Files of an app added to the queue through the add-to submenu's "Queue": the active row's file by
    // its row menu, or 2 to 5 rows in multiple selection by the action menu.
    void queueFiles() {
        auto content = openApp();
        auto queue = queueList();
        if (!content || !queue) return count("queue failed");
        auto table = driver_.frontTable();
        auto visible = table ? table->indexPathsForVisibleRows() : std::vector<NSIndexPath>{};
        if (visible.empty()) return count("queue failed");
        const std::size_t before = queuedFiles(*queue);
        bool ok = false;
        std::size_t added = 1;
        if (uniform(0, 1) == 0) {
            const auto row = visible[static_cast<std::size_t>(uniform(0, static_cast<int>(visible.size()) - 1))];
            ok = driver_.tapAccessory(row) && driver_.pressAlertButton("Add to...") && driver_.pressAlertButton("Queue");
        } else {
            if (!driver_.tapBarButton(shell::BarButton::Right) || !driver_.pressAlertButton("Multiple selection"))
                return count("queue failed");
            added = std::min<std::size_t>(visible.size(), static_cast<std::size_t>(uniform(2, 5)));
            for (std::size_t i = 0; i < added; ++i) driver_.tapRow(visible[i]);
            ok = driver_.tapBarButton(shell::BarButton::Right) && driver_.pressAlertButton("Add to...") && driver_.pressAlertButton("Queue");
            if (content->multipleSelectionMode() && driver_.tapBarButton(shell::BarButton::Right))
                driver_.pressAlertButton("Single selection");
        }
        settleQueue(*queue);
        ok = ok && queuedFiles(*queue) == before + added;
        count(ok ? "queue" : "queue failed");
    }
    // Files taken out of the Queue tab: one row swiped and deleted, or 2 to 8 rows selected and removed
    // by the action menu's "Remove selected" (behind its load screen, on the queue's own thread).
    void unqueueFiles() {
        auto queue = queueList();
        if (!queue || !driver_.switchTab("Queue")) return count("unqueue failed");
        driver_.settle();
        auto table = queue->tableView();
        const std::size_t before = queuedFiles(*queue);
        if (before == 0 || !table || table->numberOfSections() == 0) return count("unqueue: queue empty");
        std::vector<NSIndexPath> rows;
        for (ui::NSInteger s = 0; s < table->numberOfSections(); ++s)
            for (ui::NSInteger r = 0; r < table->numberOfRowsInSection(s); ++r) rows.push_back(NSIndexPath::indexPathForRowInSection(r, s));
        std::shuffle(rows.begin(), rows.end(), rng_);
        bool ok = false;
        std::size_t removed = 1;
        if (rows.size() == 1 || uniform(0, 1) == 0) {
            table->showDeleteConfirmationForRowAtIndexPath(rows.front());
            table->commitEditingForRowAtIndexPath(rows.front());
            ok = true;
        } else {
            if (!driver_.tapBarButton(shell::BarButton::Right) || !driver_.pressAlertButton("Multiple selection"))
                return count("unqueue failed");
            removed = std::min<std::size_t>(rows.size(), static_cast<std::size_t>(uniform(2, 8)));
            for (std::size_t i = 0; i < removed; ++i)
                table->selectRowAtIndexPathAnimatedScrollPosition(rows[i], false, ui::UITableViewScrollPosition::None);
            ok = driver_.tapBarButton(shell::BarButton::Right) && driver_.pressAlertButton("Remove selected");
        }
        settleQueue(*queue);
        if (queue->multipleSelectionMode() && driver_.tapBarButton(shell::BarButton::Right)) driver_.pressAlertButton("Single selection");
        ok = ok && queuedFiles(*queue) + removed == before;
        count(ok ? "unqueue" : "unqueue failed");
    }
    static std::shared_ptr<delvo::QueueTableViewController> queueList() {
        auto d = delvo::AppDelegate::sharedDelegate();
        return d ? std::dynamic_pointer_cast<delvo::QueueTableViewController>(d->queue()) : nullptr;
    }
    // The rows the Queue list shows.
    static std::size_t queuedFiles(delvo::QueueTableViewController& queue) {
        auto table = queue.tableView();
        std::size_t n = 0;
        for (ui::NSInteger s = 0; table && s < table->numberOfSections(); ++s) n += static_cast<std::size_t>(table->numberOfRowsInSection(s));
        return n;
    }
    // Until the queue's thread has done its work and what it saved has reached the list (and its load
    // screen, if any, has gone).
    void settleQueue(delvo::QueueTableViewController& queue) {
        for (int i = 0; i < 500; ++i) {
            dispatch::dispatch_sync(queue.queueProcessing(), [] {});
            driver_.settle();
            if (!queue.overlay() || !queue.overlay()->superview()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    void recover() {
        // A pull past the top of a content list starts a one-app search, as a person's pull does.
        if (auto d = delvo::AppDelegate::sharedDelegate(); d && d->fileSearchIsActive())
            count(waitForSearch() ? "app search by a pull" : "app search by a pull failed");
        for (int i = 0; i < 5; ++i) {
            auto front = driver_.frontAlert();
            if (!front) break;
            if (auto a = std::dynamic_pointer_cast<ui::UIAlertView>(front)) {
                count("left open: alert \"" + a->title().value_or("") + "\"");
                driver_.pressAlertButton(a->cancelButtonIndex() >= 0 ? a->cancelButtonIndex() : 0);
            } else if (auto sheet = std::dynamic_pointer_cast<ui::UIActionSheet>(front)) {
                count("left open: sheet");
                driver_.pressAlertButton(sheet->cancelButtonIndex() >= 0 ? sheet->cancelButtonIndex() : 0);
            } else {
                break;
            }
        }
        if (auto mail = driver_.frontMailComposer()) {
            count("left open: mail composer");
            mail->cancel();
            driver_.settle();
        }
        if (auto content = frontContent(); content && content->multipleSelectionMode()) {
            count("left open: multiple selection");
            content->setMultipleSelectionMode(false);
            if (auto table = content->tableView()) table->setEditing(false);
        }
        driver_.settle();
    }
};

int usage() {
    std::cerr << "usage: bench-longrun-engine [--duration S] [--seed N] [--apps N] [--app-files N] [--keep DIR]\n"
                 "                            [--sample-seconds S] [--warmup F] [--max-slope B] [--max-growth MB]\n"
                 "                            [--ops full,partial,app,browse,files,mail,mails,delete,queue,unqueue] [--csv FILE]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    ui::UIApplicationPrepareProcess();
    double duration = 3600, sampleSeconds = 0;
    longrun::Limits limits;
    std::uint64_t seed = 1;
    int appCount = 200, fileCount = 100000;
    std::optional<fs::path> keep, csvPath;
    std::vector<std::string> opNames;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        char* end = nullptr;
        const double number = std::strtod(value.c_str(), &end);
        const bool numeric = end && *end == '\0' && !value.empty();
        if (arg == "--keep") keep = value;
        else if (arg == "--csv") csvPath = value;
        else if (arg == "--ops") {
            for (std::size_t from = 0; from <= value.size();) {
                const auto comma = std::min(value.find(',', from), value.size());
                if (comma > from) opNames.push_back(value.substr(from, comma - from));
                from = comma + 1;
            }
        }
        else if (!numeric || number < 0) return usage();
        else if (arg == "--duration") duration = number;
        else if (arg == "--seed") seed = static_cast<std::uint64_t>(number);
        else if (arg == "--apps") appCount = std::max(1, static_cast<int>(number));
        else if (arg == "--app-files") fileCount = std::max(1, static_cast<int>(number));
        else if (arg == "--sample-seconds") sampleSeconds = number;
        else if (arg == "--warmup" && number < 1) limits.warmup = number;
        else if (arg == "--max-slope") limits.maxSlope = number;
        else if (arg == "--max-growth") limits.maxGrowthMB = number;
        else return usage();
    }
    if (sampleSeconds <= 0) sampleSeconds = std::max(1.0, duration / 120);
    for (const auto& name : opNames) {
        const auto& mix = Session::mix();
        if (std::none_of(mix.begin(), mix.end(), [&](const auto& m) { return name == m.name; })) {
            std::cerr << "bench-longrun-engine: no operation \"" << name << "\"\n";
            return 2;
        }
    }

    const auto generationStart = Clock::now();
    devicegen::DeviceOptions deviceOptions;
    deviceOptions.systemVersion = "9.3";
    deviceOptions.apps.bulkApps = appCount;
    deviceOptions.apps.bulkFiles = fileCount;
    const benchsupport::BenchDevice device("bench-longrun-engine", keep, deviceOptions);
    if (!device.ok()) return 1;
    const fs::path& root = device.root();
    std::string error;
    if (!delvosample::installSampleBundle(root, &error)) {
        std::cerr << "bench-longrun-engine: the sample product's bundle is not installed: " << error << "\n";
        return 1;
    }
    std::printf("device %s (9.3, %d apps, %d files): ready in %.1f s\n", root.c_str(), appCount, fileCount,
                std::chrono::duration<double>(Clock::now() - generationStart).count());

    delvosample::registerSampleProductAppDelegate();
    shell::DriverOptions options;
    options.deviceRoot = root;
    options.delegateClassName = delvosample::kSampleProductDelegateClassName;
    options.mainBundlePath = delvosample::kSampleBundleDevicePath;
    auto driver = shell::HeadlessDriver::launch(options, &error);
    if (!driver) {
        std::cerr << "bench-longrun-engine: the sample product does not start: " << error << "\n";
        return 1;
    }
    driver->settle();
    if (!delvo::ContentTableViewController::productHooks())
        delvo::ContentTableViewController::setProductHooks(std::make_shared<BenchContentHooks>());
    if (!delvo::FilesTableViewController::filesProductHooks())
        delvo::FilesTableViewController::setFilesProductHooks(std::make_shared<BenchFilesHooks>());

    Session session(*driver, seed);
    session.setEnabled(opNames);
    const auto searchStart = Clock::now();
    if (!session.firstSearch()) {
        std::cerr << "bench-longrun-engine: the first search did not complete; the screen:\n" << driver->dumpScreen() << "\n";
        return 1;
    }
    std::printf("first full search: %.1f s\n", std::chrono::duration<double>(Clock::now() - searchStart).count());

    // The system log takes a line for every mail's result and grows as the phone's does; the disk figure
    // is what the engine keeps, so the log is shown apart at the end.
    const fs::path logFolder = root / "private/var/log";
    longrun::Sampler sampler(root, csvPath, logFolder);
    if (!sampler.ok()) return 1;
    const auto start = Clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    std::int64_t operations = 0;
    std::printf("seed %llu, %.0f s, a sample every %.1f s\n", static_cast<unsigned long long>(seed), duration, sampleSeconds);
    sampler.printHeader();
    sampler.take(elapsed(), operations);
    double nextSampleAt = sampleSeconds;
    while (elapsed() < duration && driver->isRunning()) {
        session.step();
        ++operations;
        if (elapsed() >= nextSampleAt) {
            sampler.take(elapsed(), operations);
            while (nextSampleAt <= elapsed()) nextSampleAt += sampleSeconds;
        }
    }
    sampler.take(elapsed(), operations);
    const bool stillRunning = driver->isRunning();

    std::printf("\noperations (%lld in %.0f s, %.1f per second):\n", static_cast<long long>(operations), elapsed(),
                static_cast<double>(operations) / std::max(1e-9, elapsed()));
    for (const auto& [what, n] : session.counts()) std::printf("  %-40s %lld\n", what.c_str(), static_cast<long long>(n));

    std::printf("system log (left out of the disk figure): %.1f MiB\n", longrun::mib(longrun::bytesOnDisk(logFolder)));

    driver.reset();
    delvo::FilesTableViewController::setFilesProductHooks(nullptr);
    delvo::ContentTableViewController::setProductHooks(nullptr);
    delvosample::resetSampleProductState();
    return longrun::verdict(sampler.samples(), limits, stillRunning);
}
