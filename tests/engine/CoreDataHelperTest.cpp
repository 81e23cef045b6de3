#include "DelvoEngine/CoreDataHelper.h"

#include <fstream>

#include "CacheFixture.h"
#include "DelvoEngine/AppDelegate.h"
#include "DelvoEngine/DelvoApp.h"
#include "DelvoEngine/DelvoFile.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSManagedObjectID.h"
#include "dispatch/Dispatch.h"
#include "foundation/NSLog.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;
using coredata::NSEntityDescription;
using delvo::CoreDataHelper;
using delvo::DelvoApp;
using delvo::DelvoFile;

class CoreDataHelperTest : public CacheFixture {
protected:
    // An app record with n files, in the helper's context.
    static std::shared_ptr<DelvoApp> addApp(CoreDataHelper& h, const std::string& name, const std::string& id, int files) {
        auto ctx = h.managedObjectContext();
        auto app = std::dynamic_pointer_cast<DelvoApp>(NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("AudioApp", ctx));
        app->setAppName(name);
        app->setBundleID(id);
        for (int i = 0; i < files; ++i) {
            auto f = std::dynamic_pointer_cast<DelvoFile>(NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("AudioFile", ctx));
            f->setFileName("f" + std::to_string(i) + ".mp3");
            f->setDelvoApp(app);
        }
        return app;
    }
    static void save(CoreDataHelper& h) {
        std::optional<foundation::NSError> error;
        ASSERT_TRUE(h.managedObjectContext()->save(&error)) << error->description();
    }
    static std::vector<std::string> sortKeys(coredata::NSFetchedResultsController& frc) {
        std::vector<std::string> out;
        for (auto& s : frc.fetchRequest()->sortDescriptors()) out.push_back(s->key() + " " + s->selector());
        return out;
    }
};

TEST_F(CoreDataHelperTest, TheStoreFileIsNamedAfterTheBundleNameTrimmedOfPlus) {
    struct Case {
        const char* bundleName;
        const char* file;
    };
    for (const Case c : {Case{"+Tunes+", "Tunes.sqldata"}, Case{"Tu+nes", "Tu+nes.sqldata"}, Case{"++Ring+Tones++", "Ring+Tones.sqldata"},
                         Case{"Plain", "Plain.sqldata"}}) {
        SCOPED_TRACE(c.bundleName);
        useBundleNamed(c.bundleName);
        auto h = CoreDataHelper::init();
        h->setInitialDirectoryPath();
        auto coordinator = h->persistentStoreCoordinator();
        ASSERT_TRUE(coordinator && coordinator->persistentStore());
        EXPECT_TRUE(fs::is_regular_file(cacheFolder() / c.file));
        EXPECT_EQ(coordinator->persistentStore()->URL()->path(), std::string("/var/mobile/Library/Caches/") + kCacheBundleId + "/" + c.file);
    }
}

TEST_F(CoreDataHelperTest, TheStoreFolderIsTheBundlesCachesFolderAndTheFlagLiesBesideTheStore) {
    auto h = CoreDataHelper::init();
    EXPECT_FALSE(h->directoryPath());
    h->setInitialDirectoryPath();
    EXPECT_EQ(h->directoryPath()->absoluteString(), std::string("file://localhost/var/mobile/Library/Caches/") + kCacheBundleId + "/");
    EXPECT_TRUE(fs::is_directory(cacheFolder()));

    auto delegate = std::make_shared<delvo::AppDelegate>();
    ui::UIApplication::sharedApplication()->setDelegate(delegate);
    delegate->setCdh(h);
    auto flag = delvo::AppDelegate::getSearchCompletedFlagFilePath();
    ASSERT_TRUE(flag);
    EXPECT_EQ(flag->path(), std::string("/var/mobile/Library/Caches/") + kCacheBundleId + "/.TX+searchCompleted");
}

TEST_F(CoreDataHelperTest, WithoutAFolderThereIsNoStoreAndTheNextReadTriesAgain) {
    auto h = CoreDataHelper::init();
    h->setEntityName("AudioApp");
    EXPECT_FALSE(h->persistentStoreCoordinator());
    EXPECT_EQ(frontAlertText(), "Core Data Error / Directory not found.");
    ASSERT_TRUE(ui::EventInjection::pressAlertButtonWithTitle("OK"));
    EXPECT_FALSE(h->managedObjectContext());
    EXPECT_FALSE(h->fetchedResultsController());
    while (ui::EventInjection::pressAlertButtonWithTitle("OK")) {
    }
    h->setInitialDirectoryPath();
    EXPECT_TRUE(h->fetchedResultsController());
    EXPECT_FALSE(frontAlertText());
}

TEST_F(CoreDataHelperTest, TheQuerySortsByQueueTypeFirstUnlessItsSectionKeyIsTheFirstLetter) {
    struct Case {
        std::optional<std::string> sectionKey;
        std::vector<std::string> sorts;
    };
    const Case cases[] = {
        {std::nullopt, {"queueType compare:", "fileName localizedCaseInsensitiveCompare:"}},
        {"QueueType", {"queueType compare:", "fileName localizedCaseInsensitiveCompare:"}},
        {"uppercaseFirstLetterOfName", {"fileName localizedCaseInsensitiveCompare:"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sectionKey.value_or("none"));
        auto h = CoreDataHelper::init();
        h->setInitialDirectoryPath();
        h->setEntityName("QueuedAudioFile");
        h->setSectionNameKeyPath(c.sectionKey);
        h->setSortKeyNamesAndSorters({{"fileName", "localizedCaseInsensitiveCompare:"}});
        auto frc = h->fetchedResultsController();
        ASSERT_TRUE(frc);
        EXPECT_EQ(sortKeys(*frc), c.sorts);
        EXPECT_EQ(frc->fetchRequest()->fetchBatchSize(), 20u);
        EXPECT_EQ(frc->managedObjectContext()->stalenessInterval(), 0);
        EXPECT_EQ(frc->managedObjectContext()->concurrencyType(), coredata::NSManagedObjectContextConcurrencyType::PrivateQueue);
    }
}

TEST_F(CoreDataHelperTest, TheAppsQueryOrdersByNameThenIdentifierInFirstLetterSections) {
    auto h = appsHelper();
    addApp(*h, "beta", "b.2", 1);
    addApp(*h, "Beta", "b.1", 2);
    addApp(*h, "alpha", "a.1", 1);
    addApp(*h, "\xC3\x9Ftest", "s.1", 1);  // ßtest
    addApp(*h, "3D Sounds", "d.1", 1);
    addApp(*h, "Empty", "e.1", 0);  // no files: not listed
    save(*h);
    auto frc = h->fetchedResultsController();
    ASSERT_TRUE(frc);
    std::vector<std::string> rows, sections;
    for (auto o : frc->fetchedObjects()) {
        auto app = std::dynamic_pointer_cast<DelvoApp>(o);
        rows.push_back(app->appName().value_or("?") + "/" + app->bundleID().value_or("?"));
    }
    for (auto& s : frc->sections()) sections.push_back(s->name() + ":" + std::to_string(s->numberOfObjects()));
    EXPECT_EQ(rows, (std::vector<std::string>{"3D Sounds/d.1", "alpha/a.1", "Beta/b.1", "beta/b.2", "\xC3\x9Ftest/s.1"}));
    EXPECT_EQ(sections, (std::vector<std::string>{"3:1", "A:1", "B:2", "S:1"}));
    EXPECT_EQ(frc->sectionIndexTitles(), (std::vector<std::string>{"3", "A", "B", "S"}));
}

// The Queue list's query: queueType first, then the tag's album and track through the to-one id3tag,
// sectioned by QueueType.
TEST_F(CoreDataHelperTest, TheQueueQuerySortsThroughTheTagRecord) {
    auto h = CoreDataHelper::init();
    h->setInitialDirectoryPath();
    h->setEntityName("QueuedAudioFile");
    h->setSectionNameKeyPath("QueueType");
    h->setSortKeyNamesAndSorters({{"id3tag.album", "localizedCaseInsensitiveCompare:"}, {"id3tag.trackNumber", "compare:"},
                                  {"fileName", "localizedCaseInsensitiveCompare:"}});
    auto ctx = h->managedObjectContext();
    struct Row {
        int queueType;
        const char* section;
        const char* album;
        int track;
        const char* file;
    };
    for (Row r : {Row{1, "Ringtones", "b", 2, "x4"}, Row{0, "Songs", "B", 1, "x3"}, Row{0, "Songs", "a", 9, "x2"},
                  Row{0, "Songs", nullptr, 0, "x1"}, Row{1, "Ringtones", "b", 10, "x5"}}) {
        auto q = NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("QueuedAudioFile", ctx);
        q->setValueForKey(r.queueType, "queueType");
        q->setValueForKey(r.section, "QueueType");
        q->setValueForKey(r.file, "fileName");
        if (r.album) {
            auto tag = NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("ID3Tag", ctx);
            tag->setValueForKey(r.album, "album");
            tag->setValueForKey(r.track, "trackNumber");
            q->setValueForKey(tag, "id3tag");
        }
    }
    save(*h);
    auto frc = h->fetchedResultsController();
    ASSERT_TRUE(frc);
    std::vector<std::string> files, sections;
    for (auto o : frc->fetchedObjects()) files.push_back(o->valueForKey("fileName").description() + ":" + o->valueForKeyPath("id3tag.album").description());
    for (auto& s : frc->sections()) sections.push_back(s->name() + ":" + std::to_string(s->numberOfObjects()));
    EXPECT_EQ(files, (std::vector<std::string>{"x1:(null)", "x2:a", "x3:B", "x4:b", "x5:b"}));
    EXPECT_EQ(sections, (std::vector<std::string>{"Songs:3", "Ringtones:2"}));
}

TEST_F(CoreDataHelperTest, ACopyOpensTheStoreFirstAndDropsTheFilter) {
    auto h = appsHelper();
    auto delegate = std::make_shared<coredata::NSFetchedResultsControllerDelegate>();
    h->setFetchedResultsControllerDelegate(delegate);
    EXPECT_FALSE(fs::exists(cacheFolder() / "Tunes.sqldata"));
    auto c = h->copy();
    EXPECT_TRUE(fs::is_regular_file(cacheFolder() / "Tunes.sqldata"));  // the original's store opened
    EXPECT_EQ(c->persistentStoreCoordinator(), h->persistentStoreCoordinator());
    EXPECT_EQ(c->managedObjectModel(), h->managedObjectModel());
    EXPECT_EQ(c->directoryPath(), h->directoryPath());
    EXPECT_EQ(c->entityName(), h->entityName());
    EXPECT_EQ(c->sectionNameKeyPath(), h->sectionNameKeyPath());
    EXPECT_EQ(c->sortKeyNamesAndSorters(), h->sortKeyNamesAndSorters());
    EXPECT_EQ(c->fetchedResultsControllerDelegate(), delegate);
    EXPECT_TRUE(h->predicate());
    EXPECT_FALSE(c->predicate());
    EXPECT_NE(c->managedObjectContext(), h->managedObjectContext());
    addApp(*h, "Listed", "l.1", 1);
    addApp(*h, "Unlisted", "u.1", 0);
    save(*h);
    EXPECT_EQ(h->fetchedResultsController()->fetchedObjects().count(), 1u);
    EXPECT_EQ(c->fetchedResultsController()->fetchedObjects().count(), 2u);
}

TEST_F(CoreDataHelperTest, TheQueryIsBuiltOnceAndFetchedOnce) {
    auto h = appsHelper();
    auto first = h->fetchedResultsController();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->fetchedObjects().count(), 0u);
    // A save through another context that this one never merges: a second fetch would see it.
    auto other = h->copy();
    addApp(*other, "Later", "l.1", 1);
    save(*other);
    h->setEntityName("AudioFile");
    auto second = h->fetchedResultsController();
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->fetchedObjects().count(), 0u);
    EXPECT_EQ(second->fetchRequest()->entity()->name(), "AudioApp");
}

TEST_F(CoreDataHelperTest, WithoutAnEntityNameThereIsNoQuery) {
    auto h = CoreDataHelper::init();
    h->setInitialDirectoryPath();
    foundation::NSLogCapture log;
    EXPECT_FALSE(h->fetchedResultsController());
    EXPECT_EQ(log.messages(), std::vector<std::string>{"entityName is null!"});
    h->setEntityName("AudioApp");
    EXPECT_TRUE(h->fetchedResultsController());
}

TEST_F(CoreDataHelperTest, ACorruptStoreIsReplacedByAnEmptyOneWithOneAlertTwoSecondsLater) {
    fs::create_directories(cacheFolder());
    std::ofstream(cacheFolder() / "Tunes.sqldata") << std::string(5000, 'x');
    fs::create_directories(cacheFolder() / "keep");
    std::ofstream(cacheFolder() / "keep/other") << "x";
    auto h = appsHelper();
    auto frc = h->fetchedResultsController();
    ASSERT_TRUE(frc);
    EXPECT_EQ(frc->fetchedObjects().count(), 0u);
    EXPECT_TRUE(h->persistentStoreCoordinator()->persistentStore());
    std::string head(15, ' ');
    std::ifstream(cacheFolder() / "Tunes.sqldata").read(head.data(), 15);
    EXPECT_EQ(head, "SQLite format 3");  // a new store in place of the damaged file
    EXPECT_TRUE(fs::exists(cacheFolder() / "keep/other"));
    EXPECT_FALSE(frontAlertText());
    loop_.advanceBySeconds(1.9);
    EXPECT_FALSE(frontAlertText());
    loop_.advanceBySeconds(0.1);
    EXPECT_EQ(frontAlertText(), "Core Data Error / There is a problem with the file cache, most likely due to an upgrade to the storage "
                                "format. The cache will be deleted and a new file search will be started.");
    ASSERT_TRUE(ui::EventInjection::pressAlertButtonWithTitle("OK"));
    loop_.advanceBySeconds(10);
    EXPECT_FALSE(frontAlertText());
    // The new store works.
    addApp(*h, "New", "n.1", 1);
    save(*h);
    EXPECT_EQ(h->copy()->fetchedResultsController()->fetchedObjects().count(), 1u);
}

TEST_F(CoreDataHelperTest, AStoreThatFailsTwiceLeavesACoordinatorWithoutStore) {
    // A folder where the store file should be: it is neither opened nor removed.
    fs::create_directories(cacheFolder() / "Tunes.sqldata");
    auto h = appsHelper();
    foundation::NSLogCapture log;
    auto coordinator = h->persistentStoreCoordinator();
    ASSERT_TRUE(coordinator);
    EXPECT_FALSE(coordinator->persistentStore());
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].rfind("Unresolved error ", 0), 0u);
    EXPECT_TRUE(fs::is_directory(cacheFolder() / "Tunes.sqldata"));
    addApp(*h, "Lost", "l.1", 0);
    std::optional<foundation::NSError> error;
    EXPECT_FALSE(h->managedObjectContext()->save(&error));
    loop_.advanceBySeconds(2.0);
    EXPECT_TRUE(frontAlertText());
}

TEST_F(CoreDataHelperTest, ASiblingsSaveIsMergedOnTheMainThread) {
    auto h = appsHelper();
    auto frc = h->fetchedResultsController();
    auto sibling = h->copy();
    auto stranger = appsHelper();  // its own coordinator over the same file
    stranger->persistentStoreCoordinator();
    auto token = foundation::NSNotificationCenter::defaultCenter().addObserverForNameObjectUsingBlock(
        coredata::NSManagedObjectContextDidSaveNotification, nullptr,
        [h](const foundation::NSNotification& n) { h->_mocDidSaveNotification(n); });

    addApp(*stranger, "Stranger", "s.1", 1);
    save(*stranger);
    EXPECT_EQ(frc->fetchedObjects().count(), 0u);  // another coordinator: ignored

    // The sibling saves on a work queue; the merge waits for the main thread.
    std::atomic<bool> done{false};
    dispatch::dispatch_async(dispatch::dispatch_get_global_queue(dispatch::DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
        sibling->managedObjectContext()->performBlockAndWait([&] {
            addApp(*sibling, "Sibling", "t.1", 1);
            std::optional<foundation::NSError> error;
            EXPECT_TRUE(sibling->managedObjectContext()->save(&error));
        });
        done = true;
    });
    while (!done) loop_.runUntilIdle();
    std::vector<std::string> names;
    for (auto o : frc->fetchedObjects()) names.push_back(*std::dynamic_pointer_cast<DelvoApp>(o)->appName());
    EXPECT_EQ(names, (std::vector<std::string>{"Sibling", "Stranger"}));
}

}  // namespace
}  // namespace enginetest
