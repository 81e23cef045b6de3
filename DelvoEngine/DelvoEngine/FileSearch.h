#pragma once
// The search of the installed apps for media files of the product's kind, recorded in the engine's
// cache: one DelvoApp record per app AppList lists, one DelvoFile record per accepted file. Each app
// gets a bundle pass and, from system 7.99 on, a data-container pass (not for system or stashed apps).
// A file is accepted when its extension is listed and the product's extraCheck agrees, or when it has
// no extension and its MIME type (libmagic) contains the Apps list's fileType.
//
// Three kinds of search: full (every app record deleted first), partial (complete records kept,
// incomplete ones rescanned, records of apps AppList no longer lists removed) and one app (its record
// replaced). A partial search with an identifier touches only that app's record. A record is marked
// complete when its app's last pass ends (the data pass where there is one), and a partial search
// that scans an app's bundle scans its data container too, so a search resumed after an interruption
// ends with the records of one that was never interrupted.
//
// The walk stays inside the device root: links are resolved there, linked folders are not descended
// into, and an entry that vanishes or cannot be read meanwhile is skipped with a log line.
//
// The product derives its search from this class: defineExtensions and extraCheck are required, the
// extra-fields hook is optional, and the product's initialiser (registered with setProductInitialiser)
// stands for initWithCoreDataHelper:.
//
// Thread: one search object serves one search and is used on the search's queue only; every screen
// change goes to the main queue, in order of submission. Owned through std::shared_ptr.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DelvoEngine/CoreDataHelper.h"

namespace apps {
class ALApplicationList;
}
namespace coredata {
class NSManagedObject;
}

namespace delvo {

class AppsTableViewController;
class DelvoApp;
class DelvoFile;

class FileSearch : public std::enable_shared_from_this<FileSearch> {
public:
    virtual ~FileSearch() = default;

    // initWithCoreDataHelper: — the product's search over (a helper of) the cache, through the
    // initialiser the product registered; none (logged) when none is registered.
    using ProductInitialiser = std::function<std::shared_ptr<FileSearch>(const std::shared_ptr<CoreDataHelper>&)>;
    static void setProductInitialiser(ProductInitialiser initialiser);
    static std::shared_ptr<FileSearch> initWithCoreDataHelper(const std::shared_ptr<CoreDataHelper>& helper);

    // init's work, for the product's initialiser: extensions emptied and filled by defineExtensions, al
    // = AppDelegate::appList(). Leaves coreDataHelper unset.
    void init();

    // --- product hooks
    // Adds the accepted extensions, without the dot, to extensions().
    virtual void defineExtensions() = 0;
    // extraCheck: — for every file whose extension is listed (full device path): YES keeps it.
    virtual bool extraCheck(const std::string& fullPath) = 0;
    // addDelvoFile_ExtraFields: — optional; the default answers that the product has none.
    virtual bool respondsToAddDelvoFile_ExtraFields() const { return false; }
    virtual void addDelvoFile_ExtraFields(const std::shared_ptr<DelvoFile>& file) {}

    std::vector<std::string>& extensions() { return extensions_; }

    // The search (runs on the caller's thread and returns when done). callAtEnd names one of the Apps
    // list's completion operations ("fullFileSearchDidComplete", "partialFileSearchDidComplete",
    // "singleAppFileSearchDidComplete:"); none or an unknown name is logged "error with selector: %@"
    // and no completion is sent.
    void performSearchWithCallAtEndForOneApp(bool partial, const std::optional<std::string>& callAtEnd,
                                             const std::optional<std::string>& bundleID);
    void performSearchWithCallAtEnd(bool partial, const std::optional<std::string>& callAtEnd) {
        performSearchWithCallAtEndForOneApp(partial, callAtEnd, std::nullopt);
    }
    void performSearchForOneAppWithCallAtEnd(const std::string& bundleID, const std::optional<std::string>& callAtEnd) {
        performSearchWithCallAtEndForOneApp(true, callAtEnd, bundleID);
    }

    // One pass over one app (its bundle, or with data its data container).
    void processOneAppForSearchUsingAndSearchDataContainer(const std::string& bundleID, bool partial,
                                                           const std::shared_ptr<AppsTableViewController>& atvc, bool data);
    void fileFoundForAppAtPathFoundInDataContainer(const std::string& relative, const std::shared_ptr<DelvoApp>& app,
                                                   const std::string& root, bool data);
    void addDelvoFileForAppAtPathFoundInDataContainer(const std::string& relative, const std::shared_ptr<DelvoApp>& app,
                                                      const std::string& root, bool data);

    // magicFileCheck: — whether libmagic's MIME text for the file contains the Apps list's fileType.
    // Loads and unloads the library for every call; NO (logged) without it.
    static bool magicFileCheck(const std::string& fullPath);

    std::shared_ptr<DelvoApp> getApp(const std::string& bundleID);
    std::shared_ptr<DelvoApp> addApp(const std::string& bundleID);
    void deleteManagedObject(const std::shared_ptr<coredata::NSManagedObject>& object);
    void saveData();
    // The root folder that a recorded file's fileRelativePath is measured from.
    std::string getAppPathForDelvoFile(const std::shared_ptr<DelvoFile>& file);

    const std::shared_ptr<CoreDataHelper>& coreDataHelper() const { return coreDataHelper_; }
    void setCoreDataHelper(std::shared_ptr<CoreDataHelper> helper) { coreDataHelper_ = std::move(helper); }
    const std::shared_ptr<apps::ALApplicationList>& al() const { return al_; }
    void setAl(std::shared_ptr<apps::ALApplicationList> al) { al_ = std::move(al); }

    // Read after the search.
    std::int64_t totalDelvoFiles() const { return totalDelvoFiles_; }
    std::int64_t totalDelvoApps() const { return totalDelvoApps_; }
    std::int64_t totalRemovedApps() const { return totalRemovedApps_; }
    // Whether a save of this search failed (a full disk): then not all it found is in the cache.
    bool anySaveFailed() const { return saveFailed_.load(); }

private:
    void showText(const std::string& text);
    std::optional<std::string> displayNameOf(const std::string& bundleID) const;

    std::vector<std::string> extensions_;
    std::int64_t totalDelvoFiles_ = 0;
    std::int64_t totalDelvoApps_ = 0;
    std::int64_t totalRemovedApps_ = 0;
    std::atomic<bool> saveFailed_{false};  // set on the search queue, read on the main queue at the end
    std::uint64_t currentAppDelvoFileCount_ = 0;
    std::string overlayText_;
    std::shared_ptr<AppsTableViewController> atvc_;
    std::shared_ptr<CoreDataHelper> coreDataHelper_;
    std::shared_ptr<apps::ALApplicationList> al_;
    std::set<std::string> scannedBundles_;  // apps whose bundle pass this search has run
};

}  // namespace delvo
