#include <vector>

#include "CoreDataFixture.h"
#include "coredata/NSManagedObjectID.h"

namespace coredatatest {
namespace {

// Shelves of their own class, whose deleter holds a token: the token's count less one is the number of
// records' control blocks still in memory, kept by the records or by weak references to them.
const std::shared_ptr<int>& token() {
    static const auto t = std::make_shared<int>(0);
    return t;
}
std::int64_t blocksAlive() { return token().use_count() - 1; }

class CountedShelfTest : public CoreDataFixture {
protected:
    void SetUp() override {
        CoreDataFixture::SetUp();
        coredata::NSManagedObject::registerClass("CountedShelf", [] {
            return std::shared_ptr<coredata::NSManagedObject>(new coredata::NSManagedObject,
                                                              [t = token()](coredata::NSManagedObject* o) { delete o; });
        });
        writeSource("Shelves3", "entity Shelf class CountedShelf\n  attribute title string\n");
        setCurrentVersion("Shelves3");
    }
};

TEST_F(CountedShelfTest, ALongLivedContextKeepsNoTraceOfRecordsReadOnceAndGone) {
    auto c = coordinator();
    ASSERT_TRUE(c);
    constexpr int kShelves = 3000;
    std::vector<std::shared_ptr<const coredata::NSManagedObjectID>> ids;
    {
        auto writer = context(c);
        std::vector<std::shared_ptr<coredata::NSManagedObject>> shelves;
        for (int i = 0; i < kShelves; ++i) shelves.push_back(insert(writer, "Shelf"));
        std::optional<foundation::NSError> error;
        ASSERT_TRUE(writer->save(&error));
        for (auto& s : shelves) ids.push_back(s->objectID());
    }
    ASSERT_EQ(blocksAlive(), 0);

    // Each record read, used and let go, as a list scrolled over a large store lets its rows go.
    auto reader = context(c);
    for (const auto& id : ids) {
        std::optional<foundation::NSError> error;
        auto shelf = reader->existingObjectWithIDError(id, &error);
        ASSERT_TRUE(shelf);
        EXPECT_TRUE(shelf->valueForKey("title").isNil());
    }
    // A few hundred at most await the next sweep; without one there would be one per record read.
    EXPECT_LT(blocksAlive(), kShelves / 4);

    // A record still held stays the context's own.
    std::optional<foundation::NSError> error;
    auto kept = reader->existingObjectWithIDError(ids.front(), &error);
    for (const auto& id : ids) ASSERT_TRUE(reader->existingObjectWithIDError(id, &error));
    EXPECT_EQ(reader->objectWithID(ids.front()), kept);
}

}  // namespace
}  // namespace coredatatest
