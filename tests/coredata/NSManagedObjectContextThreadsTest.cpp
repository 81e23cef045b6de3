/*
 * Runs one context on a private queue against another on the main thread, both over one
 * coordinator. The worker inserts and saves shelves with books; an observer copies each save
 * notification and queues its merge on the main queue. Meanwhile the main thread drains that queue
 * and fetches directly, so reads and writes overlap. The final counts are compared after the
 * worker has finished and the remaining merges have run.
 */
#include <atomic>

#include "CoreDataFixture.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSFetchedResultsController.h"

namespace coredatatest {
namespace {

using coredata::NSEntityDescription;

struct Counter : coredata::NSFetchedResultsControllerDelegate {
    int told = 0;
    void controllerDidChangeContent(coredata::NSFetchedResultsController&) override { ++told; }
};

class ContextThreadsTest : public CoreDataFixture {};

// A private-queue context saves on its queue while the main thread fetches through its own context and
// merges each save as it arrives (the way a list follows the search).
TEST_F(ContextThreadsTest, APrivateQueueContextSavesWhileTheMainContextFetchesAndMerges) {
    auto c = coordinator();
    ASSERT_TRUE(c);
    auto main = context(c);
    auto worker = context(c, coredata::NSManagedObjectContextConcurrencyType::PrivateQueue);

    auto request = coredata::NSFetchRequest::init();
    request->setEntity(NSEntityDescription::entityForNameInManagedObjectContext("Book", main));
    request->setFetchBatchSize(20);
    request->setSortDescriptors({coredata::NSSortDescriptor::sortDescriptorWithKeyAscending("name", true)});
    auto frc = coredata::NSFetchedResultsController::initWithFetchRequestManagedObjectContextSectionNameKeyPathCacheName(
        request, main, std::nullopt, std::nullopt);
    auto counter = std::make_shared<Counter>();
    frc->setDelegate(counter);
    std::optional<foundation::NSError> error;
    ASSERT_TRUE(frc->performFetch(&error));

    auto token = foundation::NSNotificationCenter::defaultCenter().addObserverForNameObjectUsingBlock(
        coredata::NSManagedObjectContextDidSaveNotification, foundation::NotificationObject(worker),
        [main](const foundation::NSNotification& n) {
            // This block leaves the main context alone: it copies the notification into shared
            // ownership, because the reference may not outlive the call, and the queued block does
            // the merge.
            auto saved = std::make_shared<coredata::ContextDidSaveNotification>(dynamic_cast<const coredata::ContextDidSaveNotification&>(n));
            dispatch::dispatch_async(dispatch::dispatch_get_main_queue(), [main, saved] { main->mergeChangesFromContextDidSaveNotification(*saved); });
        });

    constexpr int kSaves = 10, kPerSave = 20;
    std::atomic<bool> done{false};
    std::atomic<int> failedSaves{0};
    for (int s = 0; s < kSaves; ++s)
        worker->performBlock([&, worker, s] {
            auto shelf = coredata::NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("Shelf", worker);
            for (int i = 0; i < kPerSave; ++i) {
                auto book = coredata::NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("Book", worker);
                book->setValueForKey(foundation::NSString::stringWithFormat("b%02i-%02i", s, i), "name");
                book->setValueForKey(shelf, "shelf");
            }
            std::optional<foundation::NSError> e;
            if (!worker->save(&e)) ++failedSaves;
        });
    // Queued behind the ten saves, so the flag turns true after they have run.
    worker->performBlock([&] { done = true; });

    std::size_t lastSeen = 0;
    while (!done) {
        loop_.runUntilIdle();
        auto list = main->executeFetchRequestError(*request, &error);
        ASSERT_TRUE(list);
        EXPECT_GE(list->count(), lastSeen);  // saves only add
        lastSeen = list->count();
    }
    // The order matters: first wait for the worker's queue to empty, then run the merges it left
    // on the main queue. Drained the other way round, the controller could miss the last save.
    worker->performBlockAndWait([] {});
    loop_.runUntilIdle();
    EXPECT_EQ(failedSaves.load(), 0);
    EXPECT_EQ(frc->fetchedObjects().count(), static_cast<std::size_t>(kSaves * kPerSave));
    EXPECT_EQ(counter->told, kSaves);
    // The first name is "b00-00", so this counts the 20 books on the first save's shelf.
    EXPECT_EQ(frc->fetchedObjects().objectAtIndex(0)->valueForKeyPath("shelf.books.@count").integerValue(), kPerSave);
}

}  // namespace
}  // namespace coredatatest
