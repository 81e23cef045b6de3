/*
 * Runs predicates and sort descriptors through two routes, a fetch from the store and an
 * evaluation on objects in memory, and expects the same answer from both. SetUp saves a small set
 * of shelves, select() sends one predicate down both routes, and the table-driven tests compare
 * each resulting set of shelf codes with a hand-written one. The remaining tests cover what sits
 * around that: pending changes, texts that do not parse, a key the entity lacks, and sort order.
 * GoogleTest builds a new fixture object for each test, so a test may alter its shelves_ without
 * affecting the next.
 */
#include <algorithm>
#include <set>

#include "CoreDataFixture.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSPredicate.h"
#include "foundation/NSException.h"

namespace coredatatest {
namespace {

using coredata::NSEntityDescription;
using coredata::NSPredicate;
using coredata::Value;

// The expected sets in the tests are written against the rows of SetUp, so changing a title, code
// or book count there means working out those sets again.
class PredicateTest : public CoreDataFixture {
protected:
    void SetUp() override {
        CoreDataFixture::SetUp();
        c_ = coordinator();
        ctx_ = context(c_);
        struct Row {
            const char* title;
            int code;
            int books;
        };
        // The rows cover the cases the tables need: a capital and a small initial, a missing title
        // (code 3), a quote inside a text, and book counts of 2, 0, 1 and 0.
        for (Row r : {Row{"Alpha", 1, 2}, Row{"beta", 2, 0}, Row{nullptr, 3, 1}, Row{"Ab'c", 4, 0}}) {
            auto s = insert(ctx_, "Shelf");
            // A null title is left unset rather than stored as an empty text, which is what makes
            // "title == nil" select shelf 3.
            if (r.title) s->setValueForKey(r.title, "title");
            s->setValueForKey(r.code, "shelfCode");
            // Books are attached from their own side, through "shelf"; the books.@count cases rely
            // on the shelf's "books" reflecting this.
            for (int i = 0; i < r.books; ++i) insert(ctx_, "Book")->setValueForKey(s, "shelf");
            shelves_.push_back(s);
        }
        std::optional<foundation::NSError> error;
        ASSERT_TRUE(ctx_->save(&error));
    }

    // The shelf codes that the predicate selects, by the store's SQL and in memory.
    std::pair<std::set<int>, std::set<int>> select(const std::shared_ptr<NSPredicate>& predicate) {
        // The fetch covers the Shelf records the context knows, while the loop further down covers
        // just shelves_. The two halves can therefore be compared only while both hold the same
        // records; a test that inserts or deletes shelves has to look at the first set alone.
        auto request = coredata::NSFetchRequest::init();
        request->setEntity(NSEntityDescription::entityForNameInManagedObjectContext("Shelf", ctx_));
        request->setPredicate(predicate);
        std::optional<foundation::NSError> error;
        auto list = ctx_->executeFetchRequestError(*request, &error);
        // A fatal assertion cannot be used in a function that returns a value, so a failed fetch
        // is recorded here and leaves bySQL empty. The test still fails, even where the expected
        // set is empty too.
        EXPECT_TRUE(list) << (error ? error->description() : "");
        std::set<int> bySQL, inMemory;
        if (list)
            for (auto o : *list) bySQL.insert(static_cast<int>(o->valueForKey("shelfCode").integerValue()));
        for (auto& s : shelves_)
            if (predicate->evaluateWithObject(*s)) inMemory.insert(static_cast<int>(s->valueForKey("shelfCode").integerValue()));
        return {bySQL, inMemory};
    }

    std::shared_ptr<coredata::NSPersistentStoreCoordinator> c_;
    std::shared_ptr<coredata::NSManagedObjectContext> ctx_;
    // Filled in row order, so shelves_[i] carries shelf code i + 1 after SetUp; the tests pick
    // records by that index.
    coredata::ObjectVector shelves_;
};

TEST_F(PredicateTest, FormatsSelectTheSameRecordsInTheStoreAndInMemory) {
    struct Case {
        const char* format;
        std::vector<Value> args;
        std::set<int> codes;
    };
    // A missing title counts as different from a text, so "title != 'Alpha'" includes shelf 3. NOT
    // applies to the single comparison after it: in "(shelfCode == 1 OR shelfCode == 2) AND NOT
    // title == 'beta'" the bracket gives 1 and 2, and the last part removes 2. SetUp sets neither
    // open nor rank, so those cases depend on the values a new shelf starts with, true and 5.
    const std::vector<Case> cases = {
        {"title == 'Alpha'", {}, {1}},
        {"title = \"beta\"", {}, {2}},
        {"title == %@", {Value("beta")}, {2}},
        {"title == %@", {Value("Ab'c")}, {4}},
        {"title == 'ALPHA'", {}, {}},
        {"title ==[c] 'ALPHA'", {}, {1}},
        {"title != 'Alpha'", {}, {2, 3, 4}},
        {"title == nil", {}, {3}},
        {"title != NULL", {}, {1, 2, 4}},
        {"shelfCode > 1", {}, {2, 3, 4}},
        {"shelfCode >= 2 AND shelfCode <= 3", {}, {2, 3}},
        {"shelfCode < 2 || shelfCode => 4", {}, {1, 4}},
        {"NOT (shelfCode == 1)", {}, {2, 3, 4}},
        {"!(shelfCode == 1) && title != nil", {}, {2, 4}},
        {"(shelfCode == 1 OR shelfCode == 2) AND NOT title == 'beta'", {}, {1}},
        {"shelfCode == %@", {Value(3)}, {3}},
        {"shelfCode <> 3", {}, {1, 2, 4}},
        {"books.@count > 0", {}, {1, 3}},
        {"books.@count == 2", {}, {1}},
        {"open == YES", {}, {1, 2, 3, 4}},
        {"open == NO", {}, {}},
        {"open == TRUE AND rank == 5", {}, {1, 2, 3, 4}},
        {"title BEGINSWITH 'A'", {}, {1, 4}},
        {"title BEGINSWITH[c] 'al'", {}, {1}},
        {"title ENDSWITH 'ta'", {}, {2}},
        {"title CONTAINS[c] 'B'", {}, {2, 4}},
        {"%K == 'beta'", {Value("title")}, {2}},
        {"TRUEPREDICATE", {}, {1, 2, 3, 4}},
        {"FALSEPREDICATE", {}, {}},
        {"shelfCode == 1.0", {}, {1}},
        {"shelfCode > -1", {}, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        auto [sql, memory] = select(NSPredicate::predicateWithFormat(c.format, c.args));
        // Each side is checked against the expected set rather than against the other, so a
        // mistake shared by both still fails and a failure shows which side is wrong.
        EXPECT_EQ(sql, c.codes);
        EXPECT_EQ(memory, c.codes);
    }
}

// The store's SQL would convert a text column's value and a number into each other ("10" = 10) and order
// texts by their UTF-8 bytes; in memory a text never equals nor orders against a number, and texts
// compare by UTF-16 code units with canonically equivalent forms equal. Both must select the same.
TEST_F(PredicateTest, TextsAndNumbersCompareInTheStoreAsInMemory) {
    // The literal is split because a hex escape takes every hex digit that follows: without the
    // break, the "b" would be read as part of \x89.
    shelves_[1]->setValueForKey("\xC3\x89" "b\xC3\xA8ne", "title");  // composed É
    shelves_[3]->setValueForKey("10", "title");
    std::optional<foundation::NSError> error;
    ASSERT_TRUE(ctx_->save(&error));
    struct Case {
        const char* format;
        std::vector<Value> args;
        std::set<int> codes;
    };
    // The titles are now Alpha, Ébène, none and "10". Composed É is the unit 0xC9, above both 'b'
    // (0x62) and 'Z' (0x5A), but its decomposed form starts with E (0x45), below both. That is why
    // "title < 'b'" includes shelf 2 and "title > 'Z'" selects nothing. "title != 10" selects
    // every shelf, because a text or a missing title is never equal to a number.
    const std::vector<Case> cases = {
        {"title == 10", {}, {}},
        {"title == %@", {Value(10)}, {}},
        {"title != 10", {}, {1, 2, 3, 4}},
        {"title > 5", {}, {}},
        {"title <= 99", {}, {}},
        {"title BEGINSWITH 1", {}, {}},
        {"shelfCode == '1'", {}, {}},
        {"shelfCode != %@", {Value("1")}, {1, 2, 3, 4}},
        {"title < 'b'", {}, {1, 2, 4}},
        {"title == %@", {Value("E\xCC\x81" "b\xC3\xA8ne")}, {2}},  // decomposed É
        {"title > 'Z'", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        auto [sql, memory] = select(NSPredicate::predicateWithFormat(c.format, c.args));
        EXPECT_EQ(sql, c.codes);
        EXPECT_EQ(memory, c.codes);
    }
}

// Values that memory never finds equal nor ordered (a record and a number, a text and a number, records
// of two entities) select nothing in the store either, and a comparison with nil under NOT is true as
// in memory (SQL's comparison with NULL is neither true nor false).
TEST_F(PredicateTest, ValuesThatCannotBeComparedAndNilUnderNotSelectAsInMemory) {
    struct Case {
        const char* format;
        std::set<int> codes;
    };
    // For "NOT title > 'B'", only beta is greater than 'B'; the comparison with shelf 3's missing
    // title is false, so NOT makes it true and the result is 1, 3 and 4. In the second case
    // shelves 2 and 4 meet both conditions and drop out, while shelf 3 stays because its missing
    // title fails "title < 'z'".
    const Case cases[] = {
        {"NOT title > 'B'", {1, 3, 4}},
        {"NOT (shelfCode > 1 AND title < 'z')", {1, 3}},
        {"SELF == 2", {}},
        {"SELF != 2", {1, 2, 3, 4}},
        {"SELF >= books.@count", {}},
        {"open != SELF", {1, 2, 3, 4}},
        {"title == rank", {}},
        {"title != rank", {1, 2, 3, 4}},
        {"shelfCode BEGINSWITH 1", {}},
        {"title CONTAINS nil", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        auto [sql, memory] = select(NSPredicate::predicateWithFormat(c.format));
        EXPECT_EQ(sql, c.codes);
        EXPECT_EQ(memory, c.codes);
    }
    // Here the records are books, each of which has a shelf. "self == shelf" sets a book against a
    // shelf, and "shelf <= shelf" selects nothing although both sides are the same record, since
    // records have no order.
    for (const char* format : {"shelf == 1", "1 == shelf", "self == shelf", "shelf <= shelf"}) {
        SCOPED_TRACE(format);
        auto request = coredata::NSFetchRequest::init();
        request->setEntity(NSEntityDescription::entityForNameInManagedObjectContext("Book", ctx_));
        request->setPredicate(NSPredicate::predicateWithFormat(format));
        std::optional<foundation::NSError> error;
        auto list = ctx_->executeFetchRequestError(*request, &error);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->count(), 0u);
        for (auto book : *list) EXPECT_FALSE(request->predicate()->evaluateWithObject(*book));
    }
}

TEST_F(PredicateTest, SelfAndRelationshipsCompareRecords) {
    auto [sql, memory] = select(NSPredicate::predicateWithFormat("self == %@", {Value(shelves_[1])}));
    EXPECT_EQ(sql, std::set<int>{2});
    EXPECT_EQ(memory, std::set<int>{2});
    auto request = coredata::NSFetchRequest::init();
    request->setEntity(NSEntityDescription::entityForNameInManagedObjectContext("Book", ctx_));
    // The second condition follows the relationship to the shelf's title. Both conditions point to
    // the Alpha shelf, which SetUp gave two books, hence the count of 2.
    request->setPredicate(NSPredicate::predicateWithFormat("shelf == %@ AND shelf.title == 'Alpha'", {Value(shelves_[0])}));
    std::optional<foundation::NSError> error;
    EXPECT_EQ(ctx_->executeFetchRequestError(*request, &error)->count(), 2u);
    // An unsaved record is no row of the store: it selects nothing there.
    auto unsaved = insert(context(c_), "Shelf");
    // The record comes from another context on the same coordinator and was never saved. Only the
    // store's half is checked.
    EXPECT_EQ(select(NSPredicate::predicateWithFormat("self == %@", {Value(unsaved)})).first, std::set<int>{});
}

// Nothing is saved here, so the store still has codes 1 to 4. The fetch has to use the pending 9
// in place of the stored 1, leave out the deleted shelf 2 and add the new 5, giving 3, 4, 5 and 9.
// Only the first set is used because shelves_ still holds the deleted shelf and lacks the new one.
TEST_F(PredicateTest, AFetchSeesTheContextsUnsavedChanges) {
    shelves_[0]->setValueForKey(9, "shelfCode");
    ctx_->deleteObject(shelves_[1]);
    insert(ctx_, "Shelf")->setValueForKey(5, "shelfCode");
    EXPECT_EQ(select(NSPredicate::predicateWithFormat("shelfCode > 2")).first, (std::set<int>{3, 4, 5, 9}));
}

TEST_F(PredicateTest, TextsThatDoNotParseRaiseThePlatformsException) {
    // No arguments are passed, so "title == %@" fails for want of a value, not for its syntax.
    for (const char* text : {"", "title ==", "== 'a'", "(title == 'a'", "title == 'a')", "title == %@", "title ~ 'a'",
                             "title == 'unterminated", "title == 'a' AND", "title == 'a' title", "title ==[x] 'a'",
                             "title..name == 1", "shelfCode == %d"}) {
        SCOPED_TRACE(text);
        try {
            // Reaching the next line means the text was accepted. An exception of another type is
            // not caught below and fails the test as well.
            NSPredicate::predicateWithFormat(text);
            ADD_FAILURE() << "parsed";
        } catch (const foundation::NSException& e) {
            EXPECT_EQ(e.name(), "NSInvalidArgumentException");
        }
    }
}

TEST_F(PredicateTest, AKeyPathTheEntityLacksFailsTheFetch) {
    auto request = coredata::NSFetchRequest::init();
    request->setEntity(NSEntityDescription::entityForNameInManagedObjectContext("Shelf", ctx_));
    // Parsing succeeds because the text names no entity; the unknown key comes to light when the
    // predicate is used. The fetch then reports it through its error, whereas evaluation in memory
    // raises an exception.
    request->setPredicate(NSPredicate::predicateWithFormat("colour == 'red'"));
    std::optional<foundation::NSError> error;
    EXPECT_FALSE(ctx_->executeFetchRequestError(*request, &error));
    EXPECT_TRUE(error);
    EXPECT_THROW(request->predicate()->evaluateWithObject(*shelves_[0]), foundation::NSException);
}

TEST_F(PredicateTest, SortDescriptorsOrderByTheirComparison) {
    for (const char* t : {"zeta", "\xC3\x89" "b\xC3\xA8ne", "beta2"}) insert(ctx_, "Shelf")->setValueForKey(t, "title");
    std::optional<foundation::NSError> error;
    ASSERT_TRUE(ctx_->save(&error));
    struct Case {
        const char* selector;
        bool ascending;
        std::vector<std::string> order;
    };
    // Seven shelves are sorted: the four of SetUp and the three added above. The missing title,
    // printed as "(null)", comes first going up and last going down. With case ignored, É sorts as
    // e and so falls after beta2; under compare: its capital E puts it before the small b of beta.
    const Case cases[] = {
        // compare: sets composed and decomposed letters equal, so É sorts as E followed by its accent.
        {"compare:", true, {"(null)", "Ab'c", "Alpha", "\xC3\x89" "b\xC3\xA8ne", "beta", "beta2", "zeta"}},
        {"caseInsensitiveCompare:", true, {"(null)", "Ab'c", "Alpha", "beta", "beta2", "\xC3\x89" "b\xC3\xA8ne", "zeta"}},
        {"localizedCaseInsensitiveCompare:", true, {"(null)", "Ab'c", "Alpha", "beta", "beta2", "\xC3\x89" "b\xC3\xA8ne", "zeta"}},
        {"localizedCaseInsensitiveCompare:", false, {"zeta", "\xC3\x89" "b\xC3\xA8ne", "beta2", "beta", "Alpha", "Ab'c", "(null)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.selector) + (c.ascending ? " up" : " down"));
        auto request = coredata::NSFetchRequest::init();
        request->setEntity(NSEntityDescription::entityForNameInManagedObjectContext("Shelf", ctx_));
        request->setSortDescriptors({coredata::NSSortDescriptor::initWithKeyAscendingSelector("title", c.ascending, c.selector)});
        std::vector<std::string> got;
        auto list = ctx_->executeFetchRequestError(*request, &error);
        ASSERT_TRUE(list);
        for (auto o : *list) got.push_back(o->valueForKey("title").description());
        EXPECT_EQ(got, c.order);
        // In memory, the same order.
        auto objects = ctx_->executeFetchRequestError(*request, &error)->allObjects();
        // The fetched list is already in the expected order, so a comparison that never reported
        // Ascending would leave it untouched and pass. Reversing it first makes the sort depend on
        // the descriptor.
        std::reverse(objects.begin(), objects.end());
        // Ascending serves as "comes before", and equal titles yield false, as the sort requires.
        // The descriptor itself must account for its direction, since the descending case uses
        // this same test.
        std::stable_sort(objects.begin(), objects.end(), [&](auto& a, auto& b) {
            return request->sortDescriptors()[0]->compareObjectToObject(*a, *b) == foundation::NSComparisonResult::Ascending;
        });
        std::vector<std::string> sorted;
        for (auto& o : objects) sorted.push_back(o->valueForKey("title").description());
        EXPECT_EQ(sorted, c.order);
    }
}

}  // namespace
}  // namespace coredatatest
