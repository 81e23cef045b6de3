/*
 * Exercises a fetched results controller: grouping sorted rows into sections, reading rows in
 * batches and telling a delegate about changes, plus key observation on one object. Before a case
 * runs, three derived section keys are registered and a coordinator and the shared context ctx_
 * are opened. A case then saves shelves, builds a controller over a case-insensitive title sort,
 * calls performFetch and compares sections, index paths and load counts with literal values. The
 * global textsNamed outlives a case, so a test that counts with it must zero it first.
 */
#include "CoreDataFixture.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSFetchedResultsController.h"
#include "foundation/NSException.h"
#include "foundation/NSString.h"

namespace coredatatest {
namespace {

using coredata::NSEntityDescription;
using coredata::NSFetchedResultsController;
using coredata::Value;

// The first character of the title, as a section key, in two registrations: one that the controller
// may compute from the store's column, one it must compute from the objects.
int textsNamed = 0;  // calls of initialByFirstCharacter's text naming
// A value that holds no string, such as the nil title of a new shelf, gives an empty Value, so the
// pointer is not dereferenced. "3D" gives "3".
Value initialOf(const Value& title) {
    if (!title.asString()) return Value();
    return Value(foundation::NSString::substringToIndex(*title.asString(), 1));
}
void registerKeys() {
    // The first function computes the key from an object, the second names the attribute whose
    // column can stand in for it, and the third turns that column's value into the key. Both
    // routes end in initialOf, so they must agree on the section name.
    coredata::NSManagedObject::registerDerivedKey(
        "initialFromColumn", {[](coredata::NSManagedObject& o) { return initialOf(o.valueForKey("title")); },
                              [](const coredata::NSEntityDescription& e) -> std::optional<std::string> {
                                  // An entity without a title attribute offers no column, hence
                                  // the empty optional.
                                  if (e.attributeNamed("title")) return std::string("title");
                                  return std::nullopt;
                              },
                              initialOf, nullptr, nullptr});
    coredata::NSManagedObject::registerDerivedKey(
        "initialFromObject", {[](coredata::NSManagedObject& o) { return initialOf(o.valueForKey("title")); }, nullptr, nullptr, nullptr, nullptr});
    // The same key from the column's text, named once for each change of the text's first character.
    coredata::NSManagedObject::registerDerivedKey(
        "initialByFirstCharacter",
        {[](coredata::NSManagedObject& o) { return initialOf(o.valueForKey("title")); },
         [](const coredata::NSEntityDescription& e) -> std::optional<std::string> {
             if (e.attributeNamed("title")) return std::string("title");
             return std::nullopt;
         },
         initialOf,
         [](std::string_view text) -> std::optional<std::string> {
             // Counted here and not in initialOf, so names computed from objects or from whole
             // values leave the count alone.
             ++textsNamed;
             return foundation::NSString::substringToIndex(text, 1);
         },
         [](std::string_view text) -> std::size_t {
             // Byte length of the first UTF-8 character: one lead byte, then the continuation
             // bytes of the form 10xxxxxx. For the bytes C3 9F 78 the loop accepts 9F, stops at 78
             // and returns 2. Empty text gives 0.
             std::size_t n = text.empty() ? 0 : 1;
             while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) ++n;
             return n;
         }});
}

struct Delegate : coredata::NSFetchedResultsControllerDelegate {
    int told = 0;
    void controllerDidChangeContent(NSFetchedResultsController&) override { ++told; }
};

class FetchedResultsTest : public CoreDataFixture {
protected:
    void SetUp() override {
        CoreDataFixture::SetUp();
        registerKeys();
        c_ = coordinator();
        ctx_ = context(c_);
    }
    void addShelves(std::initializer_list<const char*> titles) {
        // The returned record is dropped at once; the context has to keep the pending insert until
        // the save. A failed ASSERT_TRUE in this helper leaves the helper, not the test that
        // called it.
        for (const char* t : titles) insert(ctx_, "Shelf")->setValueForKey(t, "title");
        std::optional<foundation::NSError> error;
        ASSERT_TRUE(ctx_->save(&error));
    }
    std::shared_ptr<NSFetchedResultsController> controller(std::optional<std::string> sectionKey, std::size_t batch = 20,
                                                           const std::shared_ptr<coredata::NSManagedObjectContext>& ctx = nullptr) {
        auto c = ctx ? ctx : ctx_;
        auto request = coredata::NSFetchRequest::init();
        request->setEntity(NSEntityDescription::entityForNameInManagedObjectContext("Shelf", c));
        request->setFetchBatchSize(batch);
        // Rows of one section must be adjacent, so the sort has to suit the section key. This one
        // ignores case while the keys do not, which puts "Alpha" and "alpha2" side by side but in
        // different sections.
        request->setSortDescriptors(
            {coredata::NSSortDescriptor::initWithKeyAscendingSelector("title", true, "localizedCaseInsensitiveCompare:")});
        return NSFetchedResultsController::initWithFetchRequestManagedObjectContextSectionNameKeyPathCacheName(request, c, sectionKey,
                                                                                                              std::nullopt);
    }
    static std::vector<std::string> summary(const NSFetchedResultsController& frc) {
        std::vector<std::string> out;
        // Without a section key the single section has an empty name, so eight rows read ":8".
        for (auto& s : frc.sections()) out.push_back(s->name() + ":" + std::to_string(s->numberOfObjects()));
        return out;
    }

    std::shared_ptr<coredata::NSPersistentStoreCoordinator> c_;
    std::shared_ptr<coredata::NSManagedObjectContext> ctx_;
};

TEST_F(FetchedResultsTest, SectionsAndIndexTitlesFollowTheSectionKey) {
    addShelves({"beta", "Alpha", "alpha2", "3D", "Zulu", "3E", "zoo", "Bravo"});
    for (const char* key : {"initialFromColumn", "initialFromObject", "initialByFirstCharacter"}) {
        SCOPED_TRACE(key);
        auto frc = controller(std::string(key));
        std::optional<foundation::NSError> error;
        ASSERT_TRUE(frc->performFetch(&error));
        // The sorted order is 3D, 3E, Alpha, alpha2, beta, Bravo, zoo, Zulu; a new section starts
        // wherever the first character changes, case included.
        EXPECT_EQ(summary(*frc), (std::vector<std::string>{"3:2", "A:1", "a:1", "b:1", "B:1", "z:1", "Z:1"}));
        // Index titles fold case, so the seven sections share four titles.
        EXPECT_EQ(frc->sectionIndexTitles(), (std::vector<std::string>{"3", "A", "B", "Z"}));
        // "B" leads to the first of its two sections, "b" at 3. "Q" is unknown, so place 3
        // decides: the title there is "Z", whose first section is "z" at 5.
        EXPECT_EQ(frc->sectionForSectionIndexTitleAtIndex("B", 2), 3u);
        EXPECT_EQ(frc->sectionForSectionIndexTitleAtIndex("Q", 3), 5u);  // no such title: the one at that place
        EXPECT_EQ(frc->fetchedObjects().count(), 8u);
        auto zoo = frc->objectAtIndexPath(ui::NSIndexPath(5, 0));
        EXPECT_EQ(zoo->valueForKey("title").description(), "zoo");
        EXPECT_EQ(frc->indexPathForObject(*zoo), ui::NSIndexPath(5, 0));
        EXPECT_EQ(frc->sections()[0]->objects().size(), 2u);
        // Section 1 holds one row, so row 1 is past its end; the last section is 6, so 7 is past
        // the list.
        EXPECT_THROW(frc->objectAtIndexPath(ui::NSIndexPath(1, 1)), foundation::NSException);
        EXPECT_THROW(frc->objectAtIndexPath(ui::NSIndexPath(7, 0)), foundation::NSException);
    }
    // Named once per run of one first character ("3D" and "3E" share it), not once per row.
    textsNamed = 0;
    std::optional<foundation::NSError> error;
    ASSERT_TRUE(controller(std::string("initialByFirstCharacter"))->performFetch(&error));
    // Eight titles form seven runs. The reset above discards what the loop's last key had already
    // counted.
    EXPECT_EQ(textsNamed, 7);
    auto plain = controller(std::nullopt);
    ASSERT_TRUE(plain->performFetch(&error));
    EXPECT_EQ(summary(*plain), std::vector<std::string>{":8"});
    EXPECT_EQ(coredata::NSFetchedResultsController::sectionIndexTitleForSectionName("\xC3\x9F" "x"), "S");
}

TEST_F(FetchedResultsTest, ABatchedFetchReadsRowsAsTheyAreAskedFor) {
    // Zero padding makes text order equal number order, so index 25 is "S025".
    for (int i = 0; i < 100; ++i) insert(ctx_, "Shelf")->setValueForKey(foundation::NSString::stringWithFormat("S%03i", i), "title");
    std::optional<foundation::NSError> error;
    ASSERT_TRUE(ctx_->save(&error));
    auto other = context(c_);
    auto frc = controller(std::nullopt, 20, other);
    ASSERT_TRUE(frc->performFetch(&error));
    const auto& list = frc->fetchedObjects();
    EXPECT_EQ(list.count(), 100u);
    EXPECT_EQ(list.loadedCount(), 0u);
    EXPECT_EQ(list.objectAtIndex(25)->valueForKey("title").description(), "S025");
    // One batch of 20 is read, not the 26 rows up to the index asked for.
    EXPECT_EQ(list.loadedCount(), 20u);
    EXPECT_EQ(list.objectAtIndex(99)->valueForKey("title").description(), "S099");
    // The last row also brings a full batch, so that batch reaches back before index 99, and the
    // rows in between stay unread.
    EXPECT_EQ(list.loadedCount(), 40u);
}

TEST_F(FetchedResultsTest, TheDelegateIsToldAfterSavesAndMerges) {
    addShelves({"Alpha"});
    auto delegate = std::make_shared<Delegate>();
    auto frc = controller(std::string("initialFromColumn"));
    frc->setDelegate(delegate);
    std::optional<foundation::NSError> error;
    ASSERT_TRUE(frc->performFetch(&error));
    addShelves({"Beta"});
    EXPECT_EQ(delegate->told, 1);
    EXPECT_EQ(summary(*frc), (std::vector<std::string>{"A:1", "B:1"}));

    auto writer = context(c_);
    std::optional<foundation::NotificationToken> token;
    std::unique_ptr<coredata::ContextDidSaveNotification> saved;
    token = foundation::NSNotificationCenter::defaultCenter().addObserverForNameObjectUsingBlock(
        coredata::NSManagedObjectContextDidSaveNotification, foundation::NotificationObject(writer), [&](const foundation::NSNotification& n) {
            // The block receives a reference, so the notification is copied to be merged after the
            // save has returned. The cast throws if the notification is of another type.
            saved = std::make_unique<coredata::ContextDidSaveNotification>(dynamic_cast<const coredata::ContextDidSaveNotification&>(n));
        });
    insert(writer, "Shelf")->setValueForKey("Charlie", "title");
    ASSERT_TRUE(writer->save(&error));
    EXPECT_EQ(delegate->told, 1);  // another context's save reaches it only through a merge
    ASSERT_TRUE(saved);
    ctx_->mergeChangesFromContextDidSaveNotification(*saved);
    EXPECT_EQ(delegate->told, 2);
    EXPECT_EQ(summary(*frc), (std::vector<std::string>{"A:1", "B:1", "C:1"}));
}

TEST_F(FetchedResultsTest, ObserversAreToldOfEachChangeOfTheirKey) {
    addShelves({"Alpha"});
    auto obj = insert(ctx_, "Shelf");
    std::vector<std::string> told;
    {
        // The observation lasts as long as this handle: leaving the scope ends it, so "Three" goes
        // unrecorded. The block reads the new value, so it runs after the change.
        auto observation = obj->addObserverForKey("title", [&](coredata::NSManagedObject& o, const std::string& key) {
            told.push_back(key + "=" + o.valueForKey(key).description());
        });
        obj->setValueForKey("One", "title");
        obj->setValueForKey(2, "rank");
        obj->setValueForKey("Two", "title");
    }
    obj->setValueForKey("Three", "title");
    EXPECT_EQ(told, (std::vector<std::string>{"title=One", "title=Two"}));
    EXPECT_THROW(obj->valueForKey("nothing"), foundation::NSException);
    EXPECT_THROW(obj->setValueForKey(1, "nothing"), foundation::NSException);
    EXPECT_EQ(obj->valueForKeyPath("books.@count").integerValue(), 0);
}

}  // namespace
}  // namespace coredatatest
