#include "ui/UIActivityViewController.h"

#include <gtest/gtest.h>

#include "FileHandOffTestSupport.h"
#include "foundation/NSURL.h"

namespace {

using namespace ui;
namespace fs = std::filesystem;

using Titles = std::vector<std::string>;
struct Completion {
    int calls = 0;
    std::optional<std::string> type;
    bool completed = false;
};

class UIActivityViewControllerTest : public uitest::FileHandOffTest {
protected:
    void SetUp() override { useDevice(320, 480); }

    std::vector<std::shared_ptr<foundation::NSURL>> files(const std::vector<std::string>& names) {
        std::vector<std::shared_ptr<foundation::NSURL>> urls;
        for (const auto& n : names) {
            const std::string path = "/private/var/mobile/tmp/files/" + n;
            put(path, "bytes of " + n);
            urls.push_back(foundation::NSURL::fileURLWithPathIsDirectory(path, false));
        }
        return urls;
    }

    std::shared_ptr<UIActivityViewController> present(std::vector<std::shared_ptr<foundation::NSURL>> items,
                                                      const std::shared_ptr<UIViewController>& from) {
        auto sheet = UIActivityViewController::initWithActivityItemsApplicationActivities(std::move(items));
        sheet->setCompletionHandler([this](const std::optional<std::string>& type, bool completed) {
            ++completion_.calls;
            completion_.type = type;
            completion_.completed = completed;
        });
        from->presentViewControllerAnimatedCompletion(sheet, true, nullptr);
        return sheet;
    }

    Completion completion_;
};

TEST_F(UIActivityViewControllerTest, OffersTheDesktopTheCopyAndAppsThatTakeEveryFile) {
    app("/Applications/Player.app", "com.example.player", "Player", {"public.audio"});
    app("/Applications/Mp3s.app", "com.example.mp3s", "Mp3s", {"public.mp3"});
    auto screen = std::make_shared<UIViewController>();
    auto window = show(screen);
    auto sheet = present(files({"a.mp3", "b.m4a", "c.mp3"}), screen);
    ASSERT_EQ(screen->presentedViewController(), sheet);
    EXPECT_EQ(sheet->activityItems().size(), 3u);
    EXPECT_EQ(sheet->activityTitles(), (Titles{"Open with Default Application", "Copy to Folder…", "Open in Player"}))
        << "Mp3s cannot take the m4a";
    const std::string dump = dumpScreen();
    EXPECT_NE(dump.find("Label: \"3 files\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("Button: \"Cancel\""), std::string::npos) << dump;
    // On the phone the sheet stands at the bottom of the window.
    const CGRect panel = sheet->panelRect();
    EXPECT_NEAR(panel.origin.y + panel.size.height, sheet->view()->bounds().size.height - 8, 0.5);

    ASSERT_TRUE(EventInjection::tapText("Cancel"));
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_EQ(completion_.calls, 1);
    EXPECT_EQ(completion_.type, std::nullopt);
    EXPECT_FALSE(completion_.completed);
    EXPECT_FALSE(sheet->cancel()) << "no longer presented";
}

TEST_F(UIActivityViewControllerTest, CopyToFolderTakesEveryFileAndTellsTheCompletion) {
    auto screen = std::make_shared<UIViewController>();
    auto window = show(screen);
    auto sheet = present(files({"a.mp3", "b.mp3"}), screen);
    ASSERT_TRUE(EventInjection::tapText("Copy to Folder…"));
    EXPECT_FALSE(screen->presentedViewController()) << "the sheet goes before the activity runs";
    EXPECT_EQ(completion_.calls, 0) << "not before the copy is done";
    ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle("Copy"));
    EXPECT_EQ(completion_.calls, 1);
    EXPECT_EQ(completion_.type, std::string(UIActivityTypeCopyToFolder));
    EXPECT_TRUE(completion_.completed);
    EXPECT_EQ(read(home_.path() / "Downloads/a.mp3"), "bytes of a.mp3");
    EXPECT_EQ(read(home_.path() / "Downloads/b.mp3"), "bytes of b.mp3");

    // The desktop activity opens each file (recorded, headless).
    sheet = present(files({"c.mp3", "d.mp3"}), screen);
    ASSERT_TRUE(sheet->performActivityAtIndex(0));
    EXPECT_EQ(FileHandOff::desktopOpenedPaths(),
              (Titles{"/private/var/mobile/tmp/files/c.mp3", "/private/var/mobile/tmp/files/d.mp3"}));
    EXPECT_EQ(completion_.type, std::string(UIActivityTypeOpenWithDefaultApplication));
    EXPECT_FALSE(sheet->performActivityAtIndex(0)) << "no longer presented";
}

TEST_F(UIActivityViewControllerTest, ADesktopThatCannotOpenTheFilesSaysSo) {
    auto screen = std::make_shared<UIViewController>();
    auto window = show(screen);
    FileHandOff::setDesktopOpenHandler([](const fs::path&) { return false; });
    auto sheet = present(files({"a.mp3"}), screen);
    ASSERT_TRUE(sheet->performActivityAtIndex(0));
    EXPECT_FALSE(completion_.completed);
    auto told = std::dynamic_pointer_cast<UIAlertView>(EventInjection::frontAlert());
    ASSERT_TRUE(told) << "the failure is told, not only logged";
    EXPECT_EQ(told->title(), "Could Not Open");
    EXPECT_TRUE(EventInjection::pressAlertButtonWithTitle("OK"));
}

TEST_F(UIActivityViewControllerTest, WithoutItemsOnlyCancelIsOffered) {
    auto screen = std::make_shared<UIViewController>();
    auto window = show(screen);
    auto missing = foundation::NSURL::fileURLWithPathIsDirectory("/private/var/mobile/tmp/files/gone.mp3", false);
    for (auto items : {std::vector<std::shared_ptr<foundation::NSURL>>{}, std::vector<std::shared_ptr<foundation::NSURL>>{missing}}) {
        auto sheet = present(items, screen);
        EXPECT_TRUE(sheet->activityTitles().empty());
        EXPECT_NE(dumpScreen().find("Label: \"Nothing to share\""), std::string::npos);
        EXPECT_FALSE(sheet->performActivityAtIndex(0));
        // A tap outside the sheet cancels.
        ASSERT_TRUE(EventInjection::tap({160, 100}));
        EXPECT_FALSE(screen->presentedViewController());
    }
    EXPECT_EQ(completion_.calls, 2);
}

TEST_F(UIActivityViewControllerTest, OnThePadTheSheetStandsAtItsSourceFromSystem8On) {
    useDevice(768, 1024, "pad", 1, "7.1");
    EXPECT_FALSE(UIActivityViewController::initWithActivityItemsApplicationActivities({})->popoverPresentationController())
        << "no such property before 8.0";

    useDevice(768, 1024, "pad", 1, "8.0");
    auto root = std::make_shared<UIViewController>();
    auto nav = UINavigationController::initWithRootViewController(root);
    auto window = show(nav);
    auto sheet = UIActivityViewController::initWithActivityItemsApplicationActivities(files({"a.mp3", "b.mp3"}));
    auto popover = sheet->popoverPresentationController();
    ASSERT_TRUE(popover);
    EXPECT_EQ(sheet->popoverPresentationController(), popover);
    popover->setSourceView(root->view()->superview());
    popover->setSourceRect(CGRectZero);
    root->presentViewControllerAnimatedCompletion(sheet, true, nullptr);
    ASSERT_EQ(root->presentedViewController(), sheet);

    // The zero rectangle of the source view is its top-left corner; the box stands just below it.
    const CGRect corner = root->view()->superview()->convertRectToView(CGRectZero, nullptr);
    const CGRect panel = sheet->view()->convertRectToView(sheet->panelRect(), nullptr);
    EXPECT_EQ(panel.size.width, 272);
    EXPECT_NEAR(panel.origin.y, corner.origin.y + 8, 0.5);
    EXPECT_NEAR(panel.origin.x, 8, 0.5);
    EXPECT_EQ(dumpScreen().find("Button: \"Cancel\""), std::string::npos) << "no Cancel button on the pad";
    ASSERT_TRUE(EventInjection::tap({700, 900}));
    EXPECT_FALSE(root->presentedViewController());
}

}  // namespace
