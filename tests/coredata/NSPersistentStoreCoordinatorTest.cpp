/*
 * Tests the store beneath the contexts: saving and merging, object identifiers, validation, delete
 * rules, migration between model versions, refusal of unsuitable files, and batched fetching. The
 * cases usually write through one context and check through another over the same coordinator, so
 * that the second has to get its values from the store or from a merge. Cases about files switch
 * the current model version and open a new coordinator, which is where migration or refusal takes
 * place. Two helpers fetch sorted values and look up the identifier of a named record.
 */
#include <fstream>
#include <sstream>

#include "CoreDataFixture.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSManagedObjectID.h"
#include "foundation/NSException.h"

namespace coredatatest {
namespace {

using coredata::NSEntityDescription;
using coredata::Value;

// Binary mode keeps the bytes unchanged for comparison. A file that cannot be opened gives an
// empty string.
std::string contentsOf(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

class StoreTest : public CoreDataFixture {
protected:
    // The identifier of the saved record of ctx shown as "Entity:name".
    static std::shared_ptr<const coredata::NSManagedObjectID> writerObjectNamed(const std::shared_ptr<coredata::NSManagedObjectContext>& ctx,
                                                                               const std::string& shown) {
        // Splits at the first colon, so "Book:e" asks for the entity Book with the name "e".
        const auto colon = shown.find(':');
        auto request = coredata::NSFetchRequest::init();
        request->setEntity(NSEntityDescription::entityForNameInManagedObjectContext(shown.substr(0, colon), ctx));
        request->setPredicate(coredata::NSPredicate::predicateWithFormat("name == %@", {Value(shown.substr(colon + 1))}));
        std::optional<foundation::NSError> error;
        auto list = ctx->executeFetchRequestError(*request, &error);
        // Two records of the same name give null just as none does, so names must be unique within
        // the entity.
        return list && list->count() == 1 ? list->objectAtIndex(0)->objectID() : nullptr;
    }
    std::vector<std::string> titles(const std::shared_ptr<coredata::NSManagedObjectContext>& ctx, const char* entity = "Shelf",
                                    const char* key = "title") {
        auto request = coredata::NSFetchRequest::init();
        request->setEntity(NSEntityDescription::entityForNameInManagedObjectContext(entity, ctx));
        request->setSortDescriptors({coredata::NSSortDescriptor::sortDescriptorWithKeyAscending(key, true)});
        std::optional<foundation::NSError> error;
        auto list = ctx->executeFetchRequestError(*request, &error);
        // ASSERT_TRUE needs a function returning void, so a failed fetch is reported here and an
        // empty list is returned.
        EXPECT_TRUE(list) << (error ? error->description() : "");
        std::vector<std::string> out;
        if (list)
            for (auto o : *list) out.push_back(o->valueForKey(key).description());
        return out;
    }
};

TEST_F(StoreTest, ASaveInOneContextIsMergedIntoAnotherOverTheSameCoordinator) {
    auto c = coordinator();
    ASSERT_TRUE(c);
    auto writer = context(c), reader = context(c);
    auto shelf = insert(writer, "Shelf");
    shelf->setValueForKey("Poetry", "title");
    std::optional<foundation::NSError> error;
    ASSERT_TRUE(writer->save(&error)) << error->description();

    // Reading the title now loads "Poetry" into the reader, so the later check of "Prose" shows
    // that a merge refreshes a record already in use.
    auto seen = reader->objectWithID(shelf->objectID());
    EXPECT_EQ(seen->valueForKey("title").description(), "Poetry");

    // Observation starts after the first save, so posted[0] describes the second one.
    std::vector<std::shared_ptr<const foundation::NSNotification>> posted;
    auto token = foundation::NSNotificationCenter::defaultCenter().addObserverForNameObjectUsingBlock(
        coredata::NSManagedObjectContextDidSaveNotification, foundation::NotificationObject(writer),
        [&](const foundation::NSNotification& n) {
            auto* saved = dynamic_cast<const coredata::ContextDidSaveNotification*>(&n);
            ASSERT_TRUE(saved);
            posted.push_back(std::make_shared<coredata::ContextDidSaveNotification>(*saved));
        });
    shelf->setValueForKey("Prose", "title");
    auto book = insert(writer, "Book");
    book->setValueForKey(shelf, "shelf");
    auto gone = insert(writer, "Shelf");
    // This save gives the extra shelf a stored row, so that deleting it afterwards is reported as
    // a deletion in a notification of its own.
    ASSERT_TRUE(writer->save(&error));
    writer->deleteObject(gone);
    ASSERT_TRUE(writer->save(&error));
    ASSERT_EQ(posted.size(), 2u);
    const auto& info = *posted[0]->userInfo();
    // Inserted are the book and the extra shelf; updated is the renamed shelf.
    EXPECT_EQ(info.at("inserted").asArray()->size(), 2u);
    EXPECT_EQ(info.at("updated").asArray()->size(), 1u);
    EXPECT_EQ(info.at("deleted").asArray()->size(), 0u);
    EXPECT_EQ(posted[1]->userInfo()->at("deleted").asArray()->size(), 1u);

    // Taken before the merges, though the row has already left the store, to see that merging
    // marks a record the reader already holds as deleted.
    auto goneHere = reader->objectWithID(gone->objectID());
    // Merged in the order posted, since the first notification inserts the shelf that the second
    // deletes.
    for (auto& n : posted) reader->mergeChangesFromContextDidSaveNotification(*n);
    EXPECT_EQ(seen->valueForKey("title").description(), "Prose");
    EXPECT_EQ(seen->valueForKeyPath("books.@count").integerValue(), 1);
    EXPECT_TRUE(goneHere->isDeleted());
    EXPECT_EQ(titles(reader), std::vector<std::string>{"Prose"});
}

TEST_F(StoreTest, ObjectIDsAreTemporaryUntilTheFirstSave) {
    auto c = coordinator();
    auto ctx = context(c);
    auto shelf = insert(ctx, "Shelf");
    EXPECT_TRUE(shelf->isInserted());
    EXPECT_TRUE(shelf->objectID()->isTemporaryID());
    auto book = insert(ctx, "Book");
    // Both ends still have temporary identifiers here, so the save has to replace them in the link
    // as well.
    book->setValueForKey(shelf, "shelf");
    std::optional<foundation::NSError> error;
    ASSERT_TRUE(ctx->save(&error));
    EXPECT_FALSE(shelf->isInserted());
    EXPECT_FALSE(shelf->objectID()->isTemporaryID());
    EXPECT_FALSE(ctx->hasChanges());
    // The link written at the save names the permanent row.
    auto other = context(c);
    auto b = other->objectWithID(book->objectID());
    // A record obtained by its identifier is a fault until a value is read; reading the link below
    // fills it.
    EXPECT_TRUE(b->isFault());
    EXPECT_TRUE(b->valueForKey("shelf").object()->objectID()->isEqual(*shelf->objectID()));
    EXPECT_FALSE(b->isFault());
}

TEST_F(StoreTest, AFailedSaveReportsAnErrorAndKeepsTheChanges) {
    auto c = coordinator();
    auto ctx = context(c);
    auto shelf = insert(ctx, "Shelf");
    EXPECT_EQ(shelf->valueForKey("rank").integerValue(), 5);  // the model's default
    // An empty value replaces the default in a property that the model requires, which makes the
    // save fail validation.
    shelf->setValueForKey(Value(), "rank");
    std::optional<foundation::NSError> error;
    EXPECT_FALSE(ctx->save(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, coredata::NSValidationMissingMandatoryPropertyError);
    EXPECT_TRUE(ctx->hasChanges());
    EXPECT_TRUE(shelf->isInserted());
    // The same pending record is corrected and saved, which works because the failed save dropped
    // nothing.
    shelf->setValueForKey(3, "rank");
    EXPECT_TRUE(ctx->save(&error));
}

TEST_F(StoreTest, DeletingARecordAppliesTheDeleteRules) {
    auto c = coordinator();
    auto ctx = context(c);
    auto shelf = insert(ctx, "Shelf");
    for (int i = 0; i < 3; ++i) insert(ctx, "Book")->setValueForKey(shelf, "shelf");
    // This book has no shelf, so the cascade must leave it alone.
    auto tagged = insert(ctx, "Book");
    auto tag = insert(ctx, "Tag");
    tagged->setValueForKey(tag, "tag");
    std::optional<foundation::NSError> error;
    ASSERT_TRUE(ctx->save(&error));
    EXPECT_EQ(tag->valueForKey("item").object(), tagged);  // the inverse follows

    // Cascade: the books go with their shelf; nullify: a deleted tag leaves its book.
    auto fresh = context(c);
    // The new context has not loaded the books, so the cascade has to find them through the store.
    fresh->deleteObject(fresh->objectWithID(shelf->objectID()));
    // Fetched before its tag is deleted, so the check below sees the link cleared in a record
    // already held, ahead of the save.
    auto book = fresh->objectWithID(tagged->objectID());
    fresh->deleteObject(fresh->objectWithID(tag->objectID()));
    EXPECT_TRUE(book->valueForKey("tag").isNil());
    ASSERT_TRUE(fresh->save(&error));
    auto check = context(c);
    // Of four books, three went with the shelf.
    EXPECT_TRUE(titles(check, "Book", "name").size() == 1);
    EXPECT_TRUE(titles(check, "Tag", "label").empty());
}

TEST_F(StoreTest, AStoreOfTheOlderVersionIsMigratedWithItsRows) {
    setCurrentVersion("Shelves1");
    {
        // The block's scope lets go of this coordinator and context before the version changes and
        // the file is opened again.
        auto c = coordinator();
        ASSERT_TRUE(c);
        auto ctx = context(c);
        auto shelf = insert(ctx, "Shelf");
        shelf->setValueForKey("Poetry", "title");
        // The newer model has no such attribute, so reading it after the migration throws.
        shelf->setValueForKey("red", "colour");
        shelf->setValueForKey(7, "shelfCode");
        auto book = insert(ctx, "Book");
        book->setValueForKey("Odes", "name");
        book->setValueForKey(80, "pages");
        book->setValueForKey(shelf, "shelf");
        insert(ctx, "Leaflet")->setValueForKey("Notice", "name");
        std::optional<foundation::NSError> error;
        ASSERT_TRUE(ctx->save(&error));
    }
    // A killed earlier attempt left its half-made file: it is not taken for the result.
    std::ofstream(folder_.path() / "store/Shelves.sqldata.migration") << "half";
    setCurrentVersion("Shelves2");
    std::optional<foundation::NSError> error;
    // Opening the coordinator performs the migration; the stale half-made file must neither stop
    // it nor remain afterwards.
    auto c = coordinator(&error);
    ASSERT_TRUE(c) << error->description();
    auto ctx = context(c);
    EXPECT_EQ(titles(ctx), std::vector<std::string>{"Poetry"});
    auto request = coredata::NSFetchRequest::init();
    request->setEntity(NSEntityDescription::entityForNameInManagedObjectContext("Shelf", ctx));
    auto shelf = ctx->executeFetchRequestError(*request, &error)->objectAtIndex(0);
    EXPECT_EQ(shelf->valueForKey("shelfCode").integerValue(), 7);
    EXPECT_EQ(shelf->valueForKey("rank").integerValue(), 5);  // new, from its default
    EXPECT_TRUE(shelf->valueForKey("open").boolValue());
    EXPECT_THROW(shelf->valueForKey("colour"), foundation::NSException);
    auto books = shelf->valueForKey("books").objects();
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(books[0]->valueForKey("name").description(), "Odes");
    EXPECT_EQ(books[0]->valueForKey("pages").integerValue(), 80);
    // Fetching Item also lists its sub-entities, so the book and the leaflet come back together.
    EXPECT_EQ(titles(ctx, "Item", "name"), (std::vector<std::string>{"Notice", "Odes"}));
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "store/Shelves.sqldata.migration"));
    // Writing goes on with fresh keys.
    insert(ctx, "Shelf")->setValueForKey("Drama", "title");
    // A new row must not take the key of a migrated one; both shelves appear in the list that
    // follows.
    EXPECT_TRUE(ctx->save(&error));
    EXPECT_EQ(titles(context(c)), (std::vector<std::string>{"Drama", "Poetry"}));
}

// Each case writes its file, then the current model opens it: it fails with an error and the file is
// left byte for byte.
TEST_F(StoreTest, AFileThatIsNoStoreOfThisModelFailsAndIsLeftAsItWas) {
    struct Case {
        const char* name;
        std::function<void()> make;
        long code;
    };
    // Leaves a store with one saved shelf, made under the given model text. Its coordinator and
    // context end with the call, so the file is closed before a case alters it.
    auto writeStoreWith = [&](const char* version, const char* text) {
        writeSource(version, text);
        setCurrentVersion(version);
        auto c = coordinator();
        ASSERT_TRUE(c);
        auto ctx = context(c);
        insert(ctx, "Shelf");
        std::optional<foundation::NSError> error;
        ASSERT_TRUE(ctx->save(&error));
    };
    const Case cases[] = {
        {"text", [&] { std::ofstream(storeHostPath()) << "not a database at all"; }, coredata::NSFileReadCorruptFileError},
        {"foreign SQLite", [&] {
             std::ofstream(folder_.path() / "x.sql") << "";
             // Needs the sqlite3 command on the path. The result is a valid database, but one with
             // a table the store did not make.
             std::string cmd = "sqlite3 '" + storeHostPath().string() + "' 'CREATE TABLE t(a); INSERT INTO t VALUES (1);'";
             ASSERT_EQ(std::system(cmd.c_str()), 0);
         }, coredata::NSPersistentStoreInvalidTypeError},
        {"cut short", [&] {
             writeStoreWith("Shelves2", kModelV2);
             // Keeps the start of a real store and cuts off the rest, so the file still begins
             // like a database.
             std::filesystem::resize_file(storeHostPath(), 3000);
         }, coredata::NSFileReadCorruptFileError},
        {"newer version", [&] {
             writeStoreWith("Shelves3", "entity Shelf\n  attribute title string\n");
             // With its source removed, the version that wrote the store is unknown to the model
             // that opens it.
             std::filesystem::remove(folder_.path() / "src/Shelves.datamodel/Shelves3.model");
         }, coredata::NSPersistentStoreIncompatibleVersionHashError},
        {"no inferable mapping", [&] {
             // The title is a number here and a string in the current model, a change for which no
             // mapping can be inferred.
             writeStoreWith("Shelves0", "entity Shelf\n  attribute title integer16\n");
         }, coredata::NSInferredMappingModelError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(storeHostPath());
        c.make();
        // Some cases switch versions to write their file, so the current one is restored before
        // the attempt to open it.
        setCurrentVersion("Shelves2");
        // Read after the file is made and before it is opened, so any write during the failed
        // attempt shows up as a difference.
        const std::string before = contentsOf(storeHostPath());
        std::optional<foundation::NSError> error;
        EXPECT_FALSE(coordinator(&error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, c.code) << error->description();
        EXPECT_EQ(contentsOf(storeHostPath()), before);
        // Removed after the attempt, because the last case needs its source model while opening.
        // For the other cases the file does not exist, and remove then just returns false.
        std::filesystem::remove(folder_.path() / "src/Shelves.datamodel/Shelves0.model");
    }
}

// A batched list reads its rows when first asked; a row deleted by another context since the fetch (as
// a row listed only by a damaged index) gives a record without values, not a missing object.
TEST_F(StoreTest, ABatchedListGivesARecordWithoutValuesForARowGoneSinceTheFetch) {
    auto c = coordinator();
    ASSERT_TRUE(c);
    auto writer = context(c);
    for (const char* title : {"a", "b", "c"}) insert(writer, "Shelf")->setValueForKey(title, "title");
    std::optional<foundation::NSError> error;
    ASSERT_TRUE(writer->save(&error));

    auto reader = context(c);
    auto request = coredata::NSFetchRequest::init();
    request->setEntity(NSEntityDescription::entityForNameInManagedObjectContext("Shelf", reader));
    request->setSortDescriptors({coredata::NSSortDescriptor::sortDescriptorWithKeyAscending("title", true)});
    // With batches of two, the third row falls in the second batch, which is still unread when the
    // row is deleted.
    request->setFetchBatchSize(2);
    auto list = reader->executeFetchRequestError(*request, &error);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 3u);
    EXPECT_EQ(list->loadedCount(), 0u);

    auto other = context(c);
    auto gone = other->executeFetchRequestError(*request, &error);
    ASSERT_TRUE(gone);
    other->deleteObject(gone->objectAtIndex(2));
    // No batch of the list has been read yet, so both are read from a store that lacks the third
    // row.
    ASSERT_TRUE(other->save(&error));

    EXPECT_EQ(list->objectAtIndex(0)->valueForKey("title"), Value("a"));
    auto last = list->objectAtIndex(2);
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->valueForKey("title").isNil());
    for (auto o : *list) EXPECT_TRUE(o);
}

// A batched fetch of an entity with sub-entities keeps each row's own entity; one of an entity without
// them lists only its own rows.
TEST_F(StoreTest, ABatchedFetchKeepsEachRowsEntity) {
    auto c = coordinator();
    ASSERT_TRUE(c);
    auto writer = context(c);
    // The entities alternate along the name order, so a fetch that listed one entity after the
    // other would give a different sequence.
    for (auto [entity, name] : {std::pair{"Book", "a"}, std::pair{"Leaflet", "b"}, std::pair{"Book", "c"}, std::pair{"Leaflet", "d"},
                                std::pair{"Book", "e"}})
        insert(writer, entity)->setValueForKey(name, "name");
    std::optional<foundation::NSError> error;
    ASSERT_TRUE(writer->save(&error));

    struct Case {
        const char* entity;
        std::vector<std::string> rows;  // entity:name in order
    };
    const Case cases[] = {
        {"Item", {"Book:a", "Leaflet:b", "Book:c", "Leaflet:d", "Book:e"}},
        {"Book", {"Book:a", "Book:c", "Book:e"}},
        {"Leaflet", {"Leaflet:b", "Leaflet:d"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.entity);
        auto reader = context(c);
        auto request = coredata::NSFetchRequest::init();
        request->setEntity(NSEntityDescription::entityForNameInManagedObjectContext(k.entity, reader));
        request->setSortDescriptors({coredata::NSSortDescriptor::sortDescriptorWithKeyAscending("name", true)});
        request->setFetchBatchSize(2);
        auto list = reader->executeFetchRequestError(*request, &error);
        ASSERT_TRUE(list);
        // Before its batch is read, a row is found by its key and entity.
        ASSERT_EQ(list->count(), k.rows.size());
        // The identifier is looked up through the writer, so the search does not read any of the
        // list's own batches.
        auto lastInReader = reader->objectWithID(writerObjectNamed(writer, k.rows.back()));
        ASSERT_TRUE(lastInReader);
        // For Item the last row is "Book:e", at index 4 of five.
        EXPECT_EQ(list->indexOfObject(*lastInReader), k.rows.size() - 1);
        EXPECT_EQ(list->loadedCount(), 0u);
        std::vector<std::string> rows;
        for (auto o : *list) rows.push_back(o->entity().name() + ":" + o->valueForKey("name").description());
        EXPECT_EQ(rows, k.rows);
        // Walking the list reads every batch, including a shorter last one when the count is odd.
        EXPECT_EQ(list->loadedCount(), k.rows.size());
    }
}

TEST_F(StoreTest, TheStoreIsNotOpenedThroughALink) {
    // The link's target does not exist, so opening through the link would create it; the check
    // below would find that file.
    std::filesystem::create_symlink(folder_.path() / "elsewhere.sqldata", storeHostPath());
    std::optional<foundation::NSError> error;
    EXPECT_FALSE(coordinator(&error));
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "elsewhere.sqldata"));
    // Nor through a linked folder.
    std::filesystem::remove(storeHostPath());
    // The real folder is moved aside and a link takes its name, so the store's path now leads
    // through the link.
    std::filesystem::rename(folder_.path() / "store", folder_.path() / "real");
    std::filesystem::create_directory_symlink(folder_.path() / "real", folder_.path() / "store");
    // Cleared so that the check below sees the error of the second attempt.
    error.reset();
    EXPECT_FALSE(coordinator(&error));
    EXPECT_TRUE(error);
    EXPECT_TRUE(std::filesystem::is_empty(folder_.path() / "real"));
}

TEST_F(StoreTest, WithoutAStoreFetchesAndSavesFail) {
    // The coordinator is built from the model alone and no store is added. Inserting still works
    // in memory; saving and fetching have nothing to act on.
    auto c = std::make_shared<coredata::NSPersistentStoreCoordinator>(model());
    auto ctx = context(c);
    auto shelf = insert(ctx, "Shelf");
    std::optional<foundation::NSError> error;
    EXPECT_FALSE(ctx->save(&error));
    EXPECT_TRUE(error);
    auto request = coredata::NSFetchRequest::init();
    request->setEntity(NSEntityDescription::entityForNameInManagedObjectContext("Shelf", ctx));
    EXPECT_FALSE(ctx->executeFetchRequestError(*request, &error));
}

}  // namespace
}  // namespace coredatatest
