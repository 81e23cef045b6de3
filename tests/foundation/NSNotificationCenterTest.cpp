#include "foundation/NSNotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using foundation::NotificationObject;
using foundation::NotificationToken;
using foundation::NSNotification;
using foundation::NSNotificationCenter;
using foundation::PlistValue;

namespace {

struct Context {};  // a stand-in sender, like an object-store context

}  // namespace

TEST(NSNotificationCenterTest, NameAndSenderFilters) {
    NSNotificationCenter center;
    auto contextA = std::make_shared<Context>();
    auto contextB = std::make_shared<Context>();
    std::vector<std::string> seen;
    auto anySender = center.addObserverForNameObjectUsingBlock("didSave", nullptr, [&](const NSNotification& n) {
        seen.push_back(n.object().as<Context>() == contextB ? "any:B" : "any:not B");
    });
    auto onlyA = center.addObserverForNameObjectUsingBlock("didSave", contextA, [&](const NSNotification& n) {
        EXPECT_EQ(n.object().as<Context>(), contextA);
        seen.push_back("onlyA");
    });
    auto everything = center.addObserverForNameObjectUsingBlock(std::nullopt, nullptr,
                                                                [&](const NSNotification& n) { seen.push_back("all:" + n.name()); });

    center.postNotificationNameObject("didSave", contextA);
    center.postNotificationNameObject("didSave", contextB);
    center.postNotificationNameObject("other", contextA);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"any:not B", "onlyA", "all:didSave", "any:B", "all:didSave", "all:other"}));

    // A sender filter holds its sender weakly: once it is gone, nothing matches it, not even a new object
    // at the same address (made here with an aliasing pointer to the old address).
    seen.clear();
    Context* oldAddress = contextA.get();
    contextA.reset();
    auto owner = std::make_shared<int>(0);
    center.postNotificationNameObject("didSave", std::shared_ptr<Context>(owner, oldAddress));
    EXPECT_EQ(seen, (std::vector<std::string>{"any:not B", "all:didSave"}));
}

// A settings screen posts the changed key as the object and the new value in the user information.
TEST(NSNotificationCenterTest, TextObjectsUserInfoAndTypedNotifications) {
    NSNotificationCenter center;
    std::optional<double> received;
    auto token = center.addObserverForNameObjectUsingBlock("kSettingChanged", nullptr, [&](const NSNotification& n) {
        const std::string* key = n.object().asString();
        if (!key || *key != "ringtoneDurationSlider" || !n.userInfo()) return;
        auto value = n.userInfo()->find("ringtoneDurationSlider");
        if (value != n.userInfo()->end()) received = value->second.doubleValue();
    });
    center.postNotificationNameObjectUserInfo("kSettingChanged", NotificationObject(std::string("otherKey")),
                                              PlistValue::Dictionary{{"otherKey", 1}});
    EXPECT_FALSE(received);
    center.postNotificationNameObjectUserInfo("kSettingChanged", NotificationObject(std::string("ringtoneDurationSlider")),
                                              PlistValue::Dictionary{{"ringtoneDurationSlider", 59.5}});
    EXPECT_EQ(received, 59.5);
    EXPECT_FALSE(NotificationObject(std::make_shared<int>(1)).asString());

    struct SaveNotification : NSNotification {
        SaveNotification() : NSNotification("didSave") {}
        int inserted = 3;
    };
    int inserted = 0;
    auto typed = center.addObserverForNameObjectUsingBlock("didSave", nullptr, [&](const NSNotification& n) {
        if (auto save = dynamic_cast<const SaveNotification*>(&n)) inserted = save->inserted;
    });
    center.postNotification(SaveNotification());
    EXPECT_EQ(inserted, 3);
}

TEST(NSNotificationCenterTest, RemovalByTokenExplicitlyAndDuringAPost) {
    NSNotificationCenter center;
    int calls = 0;
    {
        auto scoped = center.addObserverForNameObjectUsingBlock("n", nullptr, [&](const NSNotification&) { ++calls; });
        center.postNotificationNameObject("n", nullptr);
    }
    center.postNotificationNameObject("n", nullptr);
    EXPECT_EQ(calls, 1);

    auto kept = center.addObserverForNameObjectUsingBlock("n", nullptr, [&](const NSNotification&) { ++calls; });
    NotificationToken moved = std::move(kept);
    EXPECT_FALSE(kept.isActive());
    center.postNotificationNameObject("n", nullptr);
    EXPECT_EQ(calls, 2);
    center.removeObserver(moved);
    center.postNotificationNameObject("n", nullptr);
    EXPECT_EQ(calls, 2);

    // The first observer removes the second before its turn, then itself; its captured state stays
    // alive until its own call has ended.
    NotificationToken first, second;
    auto state = std::make_shared<int>(0);
    std::weak_ptr<int> watch = state;
    bool secondCalled = false;
    first = center.addObserverForNameObjectUsingBlock("n", nullptr, [&, state](const NSNotification&) {
        second.remove();
        first.remove();
        ++*state;  // still valid: the block is released only when this call returns
    });
    second = center.addObserverForNameObjectUsingBlock("n", nullptr, [&](const NSNotification&) { secondCalled = true; });
    state.reset();
    center.postNotificationNameObject("n", nullptr);
    EXPECT_FALSE(secondCalled);
    EXPECT_TRUE(watch.expired());  // released after the call
    center.postNotificationNameObject("n", nullptr);
    EXPECT_FALSE(secondCalled);

    // A token may outlive its centre.
    auto orphan = std::make_unique<NSNotificationCenter>();
    NotificationToken late = orphan->addObserverForNameObjectUsingBlock("n", nullptr, [](const NSNotification&) {});
    orphan.reset();
    late.remove();
    EXPECT_FALSE(late.isActive());
}

TEST(NSNotificationCenterTest, PostsFromSeveralThreadsAndRemovalWhilePosting) {
    NSNotificationCenter center;
    std::atomic<int> counted{0};
    std::atomic<bool> removed{false};
    std::atomic<int> callsAfterRemoval{0};
    auto counter = center.addObserverForNameObjectUsingBlock("tick", nullptr, [&](const NSNotification&) { ++counted; });
    auto doomed = center.addObserverForNameObjectUsingBlock("tick", nullptr, [&](const NSNotification&) {
        if (removed) ++callsAfterRemoval;
    });

    constexpr int kThreads = 4;
    constexpr int kPosts = 2000;
    std::atomic<int> started{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&] {
            ++started;
            for (int i = 0; i < kPosts; ++i) center.postNotificationNameObject("tick", nullptr);
        });
    }
    std::thread churn([&] {
        while (started < kThreads) std::this_thread::yield();
        for (int i = 0; i < 200; ++i) {
            auto t = center.addObserverForNameObjectUsingBlock("tick", nullptr, [](const NSNotification&) {});
        }
        doomed.remove();  // returns only once no call of it is running
        removed = true;
    });
    for (auto& p : posters) p.join();
    churn.join();
    EXPECT_EQ(counted.load(), kThreads * kPosts);
    EXPECT_EQ(callsAfterRemoval.load(), 0);
}

TEST(NSNotificationCenterTest, DefaultCenterIsOneCentre) {
    EXPECT_EQ(&NSNotificationCenter::defaultCenter(), &NSNotificationCenter::defaultCenter());
    int calls = 0;
    auto token = NSNotificationCenter::defaultCenter().addObserverForNameObjectUsingBlock(
        "UITextFieldTextDidChangeNotification", nullptr, [&](const NSNotification&) { ++calls; });
    NSNotificationCenter other;
    other.postNotificationNameObject("UITextFieldTextDidChangeNotification", nullptr);
    NSNotificationCenter::defaultCenter().postNotificationNameObject("UITextFieldTextDidChangeNotification", nullptr);
    EXPECT_EQ(calls, 1);
}
