#include "ui/UIImagePickerController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dispatch/TestMainLoop.h"
#include "librarygen/PhotoLibrary.h"
#include "support/TestDeviceRoot.h"
#include "ui/UIKit.h"

namespace {

using namespace ui;

devicegen::DeviceOptions device(foundation::InterfaceIdiom idiom, bool photos = true) {
    devicegen::DeviceOptions options;
    options.idiom = idiom;
    if (photos) {
        options.steps.push_back({"photos", [](const std::filesystem::path& root, const devicegen::DeviceOptions&, std::string* error) {
                                     return librarygen::generatePhotoLibrary(root, 1, error).has_value();
                                 }});
    }
    return options;
}

class Recorder : public UIImagePickerControllerDelegate {
public:
    explicit Recorder(bool implementsCancel = true) : implementsCancel_(implementsCancel) {}
    void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController&,
                                                           const UIImagePickerControllerMediaInfo& info) override {
        picked.push_back(info.referenceURL ? info.referenceURL->absoluteString() : "(nil)");
    }
    void imagePickerControllerDidCancel(UIImagePickerController&) override { ++cancels; }
    bool respondsToImagePickerControllerDidCancel() const override { return implementsCancel_; }

    std::vector<std::string> picked;
    int cancels = 0;

private:
    bool implementsCancel_;
};

class UIImagePickerControllerTest : public ::testing::Test {
protected:
    ~UIImagePickerControllerTest() override { UIApplication::resetSharedApplication(); }

    void start(foundation::InterfaceIdiom idiom, bool photos = true) {
        device_ = std::make_unique<testsupport::TestDeviceRoot>(device(idiom, photos));
        if (photos) photos_ = *librarygen::readPhotoIndex(device_->hostRoot());
        root_ = std::make_shared<UIViewController>();
        window_ = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        picker_ = std::make_shared<UIImagePickerController>();
        picker_->setSourceType(UIImagePickerControllerSourceType::PhotoLibrary);
    }

    // The thumbnail button shown for the photo at index (none when there is none).
    std::shared_ptr<UIButton> thumbnailAt(NSInteger index) {
        auto point = picker_->pointForPhotoAtIndex(index);
        if (!point) return nullptr;
        return std::dynamic_pointer_cast<UIButton>(window_->hitTestWithEvent(*point, nullptr));
    }
    bool tapPhoto(NSInteger index) {
        auto point = picker_->pointForPhotoAtIndex(index);
        return point && EventInjection::tap(*point);
    }
    std::shared_ptr<UIBarButtonItem> cancelItem() { return picker_->topViewController()->navigationItem()->rightBarButtonItem(); }

    dispatch::TestMainLoop loop_;
    std::unique_ptr<testsupport::TestDeviceRoot> device_;
    std::vector<librarygen::PhotoAsset> photos_;
    std::shared_ptr<UIViewController> root_;
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIImagePickerController> picker_;
};

TEST_F(UIImagePickerControllerTest, PhoneShowsEveryPhotoModallyAndATapHandsOnItsURL) {
    start(foundation::InterfaceIdiom::Phone);
    auto recorder = std::make_shared<Recorder>();
    picker_->setDelegate(recorder);
    root_->presentModalViewControllerAnimated(picker_, true);
    ASSERT_EQ(root_->presentedViewController(), picker_);

    const std::string screen = dumpScreen(window_);
    EXPECT_NE(screen.find("Navigation: \"Camera Roll\" [right: Cancel]"), std::string::npos) << screen;
    EXPECT_NE(screen.find("3 rows"), std::string::npos) << screen;  // nine photos, four to a row
    ASSERT_EQ(picker_->numberOfPhotos(), static_cast<NSInteger>(photos_.size()));
    ASSERT_EQ(photos_.size(), 9u);

    for (std::size_t i = 0; i < photos_.size(); ++i) {
        auto button = thumbnailAt(static_cast<NSInteger>(i));
        ASSERT_TRUE(button) << i;
        ASSERT_TRUE(button->currentImage()) << i;
        EXPECT_EQ(button->currentImage()->size().width, 75);
        EXPECT_EQ(button->currentImage()->size().height, 75);
        EXPECT_EQ(button->currentImage()->CGImage()->width(), 150);  // the phone's scale 2
        ASSERT_TRUE(tapPhoto(static_cast<NSInteger>(i))) << i;
        ASSERT_EQ(recorder->picked.size(), i + 1);
        EXPECT_EQ(recorder->picked.back(), photos_[i].assetURL()) << "camera-roll order";
    }
    // Closing is the delegate's business.
    EXPECT_EQ(root_->presentedViewController(), picker_);
    EXPECT_FALSE(picker_->pointForPhotoAtIndex(9));
    EXPECT_FALSE(picker_->pointForPhotoAtIndex(-1));
}

TEST_F(UIImagePickerControllerTest, CancelAsksTheDelegateWhenItCanElseThePickerCloses) {
    struct Case {
        const char* what;
        bool implementsCancel;
        bool stillPresented;
    };
    for (const Case& c : {Case{"delegate with cancel", true, true}, Case{"delegate without cancel", false, false}}) {
        start(foundation::InterfaceIdiom::Phone);
        auto recorder = std::make_shared<Recorder>(c.implementsCancel);
        picker_->setDelegate(recorder);
        root_->presentModalViewControllerAnimated(picker_, true);
        ASSERT_TRUE(cancelItem()) << c.what;
        ASSERT_TRUE(EventInjection::tapBarButtonItem(*cancelItem())) << c.what;
        EXPECT_EQ(recorder->cancels, c.implementsCancel ? 1 : 0) << c.what;
        EXPECT_TRUE(recorder->picked.empty()) << c.what;
        EXPECT_EQ(root_->presentedViewController() == picker_, c.stillPresented) << c.what;
        UIApplication::resetSharedApplication();
        device_.reset();
    }
}

TEST_F(UIImagePickerControllerTest, WithItsDelegateGoneAPickClosesThePicker) {
    start(foundation::InterfaceIdiom::Phone);
    {
        auto recorder = std::make_shared<Recorder>();
        picker_->setDelegate(recorder);
    }
    root_->presentModalViewControllerAnimated(picker_, true);
    ASSERT_TRUE(tapPhoto(0));
    EXPECT_FALSE(root_->presentedViewController());
}

TEST_F(UIImagePickerControllerTest, PadShowsThePickerInAPopoverThatATapOutsideCloses) {
    start(foundation::InterfaceIdiom::Pad);
    auto recorder = std::make_shared<Recorder>();
    picker_->setDelegate(recorder);
    auto popover = UIPopoverController::initWithContentViewController(picker_);
    popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(CGRect{{300, 300}, {100, 44}}, root_->view(),
                                                                         UIPopoverArrowDirection::Any, true);
    ASSERT_TRUE(popover->isPopoverVisible());
    // No Cancel in a popover.
    EXPECT_FALSE(cancelItem());
    const std::string screen = dumpScreen(window_);
    EXPECT_NE(screen.find("Navigation: \"Camera Roll\"\n"), std::string::npos) << screen;

    auto button = thumbnailAt(4);
    ASSERT_TRUE(button);
    // The thumbnail lies inside the popover's box.
    CGRect inWindow = button->convertRectToView(button->bounds(), nullptr);
    const CGRect box = popover->popoverFrame();
    EXPECT_TRUE(CGRectContainsPoint(box, inWindow.origin));
    EXPECT_TRUE(CGRectContainsPoint(box, CGPoint{inWindow.origin.x + inWindow.size.width, inWindow.origin.y + inWindow.size.height}));
    ASSERT_TRUE(tapPhoto(4));
    ASSERT_EQ(recorder->picked, std::vector<std::string>{photos_[4].assetURL()});

    ASSERT_TRUE(EventInjection::tap(CGPoint{10, window_->bounds().size.height - 10}));
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(recorder->cancels, 0);
    EXPECT_EQ(recorder->picked.size(), 1u);
}

TEST_F(UIImagePickerControllerTest, APhotoThatCannotBeReadShowsGreyAndCanStillBePicked) {
    start(foundation::InterfaceIdiom::Phone);
    std::ofstream(device_->hostPath(photos_[5].devicePath), std::ios::binary | std::ios::trunc) << "not an image";
    auto recorder = std::make_shared<Recorder>();
    picker_->setDelegate(recorder);
    root_->presentModalViewControllerAnimated(picker_, false);
    auto button = thumbnailAt(5);
    ASSERT_TRUE(button && button->currentImage());
    auto c = button->currentImage()->CGImage()->colorAt(40, 40);
    EXPECT_EQ(c.r, c.g);
    EXPECT_EQ(c.g, c.b);
    EXPECT_NEAR(c.r, 204, 2);
    ASSERT_TRUE(tapPhoto(5));
    EXPECT_EQ(recorder->picked, std::vector<std::string>{photos_[5].assetURL()});
}

TEST_F(UIImagePickerControllerTest, TheLibraryIsReadAgainEachTimeThePickerAppears) {
    start(foundation::InterfaceIdiom::Phone);
    root_->presentModalViewControllerAnimated(picker_, false);
    EXPECT_EQ(picker_->numberOfPhotos(), 9);
    root_->dismissModalViewControllerAnimated(false);

    std::filesystem::remove(device_->hostPath(librarygen::kPhotoIndexPath));
    root_->presentModalViewControllerAnimated(picker_, false);
    EXPECT_EQ(picker_->numberOfPhotos(), 0);
    EXPECT_FALSE(picker_->pointForPhotoAtIndex(0));
    const std::string screen = dumpScreen(window_);
    EXPECT_NE(screen.find("Label: \"No Photos or Videos\""), std::string::npos) << screen;
}

TEST(UIImagePickerControllerSourceTest, OnlyThePhotoSourcesAreAvailable) {
    EXPECT_TRUE(UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::PhotoLibrary));
    EXPECT_TRUE(UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::SavedPhotosAlbum));
    EXPECT_FALSE(UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::Camera));
    auto picker = std::make_shared<UIImagePickerController>();
    picker->setSourceType(UIImagePickerControllerSourceType::SavedPhotosAlbum);
    picker->setSourceType(UIImagePickerControllerSourceType::Camera);
    EXPECT_EQ(picker->sourceType(), UIImagePickerControllerSourceType::SavedPhotosAlbum);
}

}  // namespace
