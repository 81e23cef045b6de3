#include "ui/SLComposeViewController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "dispatch/TestMainLoop.h"
#include "foundation/PropertyList.h"
#include "support/TestDeviceRoot.h"
#include "ui/UIKit.h"

namespace {

using foundation::PlistValue;
using ui::SLComposeViewController;
using ui::SLComposeViewControllerResult;

devicegen::DeviceOptions withAccounts(bool facebook, bool twitter) {
    devicegen::DeviceOptions o;
    o.profile["FacebookAccount"] = facebook;
    o.profile["TwitterAccount"] = twitter;
    return o;
}

class SLComposeViewControllerTest : public ::testing::Test {
protected:
    ~SLComposeViewControllerTest() override { ui::UIApplication::resetSharedApplication(); }

    // A screen in a visible window to present the sheet from.
    std::shared_ptr<ui::UIViewController> showHost() {
        auto host = std::make_shared<ui::UIViewController>();
        window_ = std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds());
        window_->setRootViewController(host);
        window_->makeKeyAndVisible();
        return host;
    }
    std::optional<PlistValue::Array> posts() {
        return foundation::arrayWithContentsOfFile(SLComposeViewController::kPostsPath);
    }

    dispatch::TestMainLoop loop_;
    std::shared_ptr<ui::UIWindow> window_;
};

TEST_F(SLComposeViewControllerTest, OffersOnlyServicesWithAnAccountOnTheDevice) {
    struct Case {
        bool facebook, twitter;
    };
    for (Case c : {Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(testing::Message() << "facebook " << c.facebook << ", twitter " << c.twitter);
        testsupport::TestDeviceRoot device(withAccounts(c.facebook, c.twitter));
        EXPECT_EQ(SLComposeViewController::isAvailableForServiceType(ui::SLServiceTypeFacebook), c.facebook);
        EXPECT_EQ(bool(SLComposeViewController::composeViewControllerForServiceType(ui::SLServiceTypeFacebook)),
                  c.facebook);
        EXPECT_EQ(bool(SLComposeViewController::composeViewControllerForServiceType(ui::SLServiceTypeTwitter)),
                  c.twitter);
        EXPECT_FALSE(SLComposeViewController::composeViewControllerForServiceType("com.apple.social.sinaweibo"));
    }
    testsupport::TestDeviceRoot plain;
    EXPECT_FALSE(SLComposeViewController::isAvailableForServiceType(ui::SLServiceTypeTwitter))
        << "the default profile has no social accounts";
}

TEST_F(SLComposeViewControllerTest, PostsAreRecordedInTheDeviceAndEndTheSheet) {
    testsupport::TestDeviceRoot device(withAccounts(true, true));
    auto host = showHost();
    std::vector<SLComposeViewControllerResult> results;

    for (const char* service : {ui::SLServiceTypeTwitter, ui::SLServiceTypeFacebook}) {
        auto sheet = SLComposeViewController::composeViewControllerForServiceType(service);
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->setInitialText(std::string("Hello from ") + sheet->serviceName()));
        sheet->setCompletionHandler([&](SLComposeViewControllerResult r) { results.push_back(r); });
        host->presentViewControllerAnimatedCompletion(sheet, true, nullptr);
        ASSERT_EQ(host->presentedViewController(), sheet);
        EXPECT_FALSE(sheet->setInitialText("too late")) << "the text is fixed once the sheet shows";
        EXPECT_EQ(sheet->text(), "Hello from " + sheet->serviceName());
        ASSERT_TRUE(ui::EventInjection::tapText("Post"));
        EXPECT_FALSE(host->presentedViewController());
    }
    EXPECT_EQ(results, (std::vector{SLComposeViewControllerResult::Done, SLComposeViewControllerResult::Done}));
    const PlistValue::Array want{
        PlistValue::Dictionary{{"Service", ui::SLServiceTypeTwitter}, {"Text", "Hello from Twitter"}},
        PlistValue::Dictionary{{"Service", ui::SLServiceTypeFacebook}, {"Text", "Hello from Facebook"}},
    };
    EXPECT_EQ(posts(), want) << "each post is appended";
}

TEST_F(SLComposeViewControllerTest, CancelRecordsNothingAndAnUnreadableRecordKeepsTheSheetOpen) {
    testsupport::TestDeviceRoot device(withAccounts(true, false));
    auto host = showHost();
    std::vector<SLComposeViewControllerResult> results;
    auto handler = [&](SLComposeViewControllerResult r) { results.push_back(r); };

    auto sheet = SLComposeViewController::composeViewControllerForServiceType(ui::SLServiceTypeFacebook);
    sheet->setCompletionHandler(handler);
    host->presentViewControllerAnimatedCompletion(sheet, false, nullptr);
    ASSERT_TRUE(ui::EventInjection::tapText("Cancel"));
    EXPECT_FALSE(host->presentedViewController());
    EXPECT_EQ(results, std::vector{SLComposeViewControllerResult::Cancelled});
    EXPECT_FALSE(posts());

    // A record that is not a property list is neither replaced nor lost.
    auto record = device.hostPath(SLComposeViewController::kPostsPath);
    std::filesystem::create_directories(record.parent_path());
    std::ofstream(record) << "not a plist";
    sheet = SLComposeViewController::composeViewControllerForServiceType(ui::SLServiceTypeFacebook);
    sheet->setCompletionHandler(handler);
    host->presentViewControllerAnimatedCompletion(sheet, false, nullptr);
    sheet->post();
    EXPECT_EQ(host->presentedViewController(), sheet);
    EXPECT_EQ(results.size(), 1u);
    std::ifstream in(record);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a plist");
}

}  // namespace
