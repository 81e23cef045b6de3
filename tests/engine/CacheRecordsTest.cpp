#include "CacheFixture.h"
#include "DelvoEngine/DelvoApp.h"
#include "DelvoEngine/DelvoFile.h"
#include "DelvoEngine/NSManagedObject+FirstLetter.h"
#include "DelvoEngine/QueuedDelvoFile.h"
#include "coredata/NSFetchRequest.h"
#include "foundation/NSException.h"

namespace enginetest {
namespace {

using coredata::NSEntityDescription;
using delvo::DelvoApp;
using delvo::DelvoFile;

class CacheRecordsTest : public CacheFixture {
protected:
    CacheRecordsTest() {
        helper_ = delvo::CoreDataHelper::init();
        helper_->setInitialDirectoryPath();
        ctx_ = helper_->managedObjectContext();
    }
    template <class T>
    std::shared_ptr<T> insert(const char* entity) {
        return std::dynamic_pointer_cast<T>(NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext(entity, ctx_));
    }
    std::shared_ptr<DelvoApp> app(std::optional<std::string> name) {
        auto a = insert<DelvoApp>("AudioApp");
        a->setAppName(name);
        return a;
    }
    std::shared_ptr<delvo::CoreDataHelper> helper_;
    std::shared_ptr<coredata::NSManagedObjectContext> ctx_;
};

TEST_F(CacheRecordsTest, TheSectionKeyIsTheFirstLetterOfTheUpperCasedName) {
    struct Case {
        std::optional<std::string> appName;
        std::optional<std::string> key;
    };
    const Case cases[] = {
        {"Ballad Maker", "B"}, {"\xC3\x9Ftest", "S"}, {"3D Sounds", "3"}, {"\xC3\xA9t\xC3\xA9", "\xC3\x89"},
        {"a", "A"},            {"", ""},               {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.appName.value_or("(none)"));
        auto a = app(c.appName);
        EXPECT_EQ(delvo::uppercaseFirstLetterOfName(*a), c.key);
        auto v = a->valueForKey("uppercaseFirstLetterOfName");
        EXPECT_EQ(v.asString() ? std::optional<std::string>(*v.asString()) : std::nullopt, c.key);
    }
    // File records have no appName: the key comes from fileName.
    auto file = insert<DelvoFile>("AudioFile");
    file->setFileName("beat.mp3");
    EXPECT_THROW(file->valueForKey("appName"), foundation::NSException);
    EXPECT_EQ(delvo::uppercaseFirstLetterOfName(*file), "B");
    auto queued = insert<delvo::QueuedDelvoFile>("QueuedAudioFile");
    queued->setFileName("9 lives.m4a");
    EXPECT_EQ(delvo::uppercaseFirstLetterOfName(*queued), "9");
}

TEST_F(CacheRecordsTest, RecordsCompareByNameIgnoringCase) {
    auto beta = app("beta"), alpha = app("Alpha"), alpha2 = app("alpha2");
    EXPECT_EQ(alpha->caseInsensitiveCompare(*alpha2), foundation::NSComparisonResult::Ascending);
    EXPECT_EQ(beta->caseInsensitiveCompare(*alpha), foundation::NSComparisonResult::Descending);
    EXPECT_EQ(alpha->caseInsensitiveCompare(*app("ALPHA")), foundation::NSComparisonResult::Same);
    auto byName = coredata::NSSortDescriptor::initWithKeyAscendingSelector("self", true, "caseInsensitiveCompare:");
    coredata::ObjectVector apps{beta, alpha, alpha2};
    std::stable_sort(apps.begin(), apps.end(), [&](auto& a, auto& b) {
        return byName->compareObjectToObject(*a, *b) == foundation::NSComparisonResult::Ascending;
    });
    std::vector<std::string> names;
    for (auto& a : apps) names.push_back(*std::dynamic_pointer_cast<DelvoApp>(a)->appName());
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "alpha2", "beta"}));

    auto f1 = insert<DelvoFile>("AudioFile"), f2 = insert<DelvoFile>("AudioFile");
    f1->setFileName("Zed.mp3");
    f2->setFileName("apple.mp3");
    EXPECT_EQ(f1->caseInsensitiveCompare(*f2), foundation::NSComparisonResult::Descending);
}

TEST_F(CacheRecordsTest, TheSearchFlagsAreTrackedAndObserved) {
    auto a = app("Music");
    EXPECT_EQ(a->foundInSearch(), true);  // a new record never reads NO
    EXPECT_EQ(a->searchComplete(), false);
    std::vector<std::string> told;
    auto observation = a->addObserverForKey("foundInSearch", [&](coredata::NSManagedObject& o, const std::string& key) {
        told.push_back(key + "=" + o.valueForKey(key).description());
    });
    a->setFoundInSearch(false);
    EXPECT_EQ(a->foundInSearch(), false);
    EXPECT_EQ(told, std::vector<std::string>{"foundInSearch=0"});
    std::optional<foundation::NSError> error;
    ASSERT_TRUE(ctx_->save(&error));
    a->setSearchComplete(true);
    EXPECT_TRUE(a->isUpdated());
    ASSERT_TRUE(ctx_->save(&error));
    auto other = helper_->copy()->managedObjectContext();
    auto seen = std::dynamic_pointer_cast<DelvoApp>(other->objectWithID(a->objectID()));
    EXPECT_EQ(seen->searchComplete(), true);
    EXPECT_EQ(seen->foundInSearch(), false);
}

TEST_F(CacheRecordsTest, DeletingAnAppLeavesNoFileRecords) {
    auto a = app("Music");
    a->setBundleID("com.music");
    for (const char* n : {"a.mp3", "b.mp3"}) {
        auto f = insert<DelvoFile>("AudioFile");
        f->setFileName(n);
        f->setLocationType(1);
        f->setFileRelativePath("");
        // As the search links them: both sides set.
        f->setDelvoApp(a);
        auto files = a->delvoFiles();
        files.push_back(f);
        a->setDelvoFiles(files);
    }
    EXPECT_EQ(a->delvoFiles().size(), 2u);
    EXPECT_EQ(a->valueForKeyPath("delvoFiles.@count").integerValue(), 2);
    std::optional<foundation::NSError> error;
    ASSERT_TRUE(ctx_->save(&error));
    auto request = coredata::NSFetchRequest::init();
    request->setEntity(NSEntityDescription::entityForNameInManagedObjectContext("AudioApp", ctx_));
    request->setPredicate(coredata::NSPredicate::predicateWithFormat("bundleID == %@", {coredata::Value("com.music")}));
    auto found = ctx_->executeFetchRequestError(*request, &error);
    ASSERT_TRUE(found && found->count() == 1);
    ctx_->deleteObject(found->objectAtIndex(0));
    ASSERT_TRUE(ctx_->save(&error));
    request->setEntity(NSEntityDescription::entityForNameInManagedObjectContext("AudioFile", ctx_));
    request->setPredicate(nullptr);
    EXPECT_EQ(helper_->copy()->managedObjectContext()->executeFetchRequestError(*request, &error)->count(), 0u);
}

}  // namespace
}  // namespace enginetest
