#include "ui/MFMailComposeViewController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dispatch/TestMainLoop.h"
#include "support/TestDeviceRoot.h"
#include "ui/UIKit.h"

namespace {

namespace fs = std::filesystem;
using ui::MFMailComposeResult;
using ui::MFMailComposeViewController;

struct Finished {
    MFMailComposeResult result;
    std::optional<foundation::NSError> error;
};

// Records each result and dismisses the composer, as the engine's list does.
class RecordingDelegate : public ui::MFMailComposeViewControllerDelegate {
public:
    void mailComposeControllerDidFinishWithResultError(MFMailComposeViewController& controller,
                                                       MFMailComposeResult result,
                                                       const std::optional<foundation::NSError>& error) override {
        results.push_back({result, error});
        controller.dismissViewControllerAnimatedCompletion(true, nullptr);
    }
    std::vector<Finished> results;
};

devicegen::DeviceOptions withMailAccount(bool account) {
    devicegen::DeviceOptions o;
    o.profile["MailAccount"] = account;
    return o;
}

std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) files.push_back(entry.path());
    return files;
}

std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class MFMailComposeViewControllerTest : public ::testing::Test {
protected:
    ~MFMailComposeViewControllerTest() override { ui::UIApplication::resetSharedApplication(); }

    // A composer with a subject, an HTML body and one attachment, presented from a screen in a window.
    std::shared_ptr<MFMailComposeViewController> present(const std::string& fileName = "song.mp3") {
        host_ = std::make_shared<ui::UIViewController>();
        window_ = std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds());
        window_->setRootViewController(host_);
        window_->makeKeyAndVisible();
        auto composer = std::make_shared<MFMailComposeViewController>();
        composer->setMailComposeDelegate(delegate_);
        composer->setSubject(fileName);
        composer->setMessageBody("<p>File sent using Lumarc</p>", true);
        composer->addAttachmentData(attachment_, "audio/mpeg", fileName);
        host_->presentModalViewControllerAnimated(composer, true);
        return composer;
    }

    dispatch::TestMainLoop loop_;
    std::shared_ptr<ui::UIWindow> window_;
    std::shared_ptr<ui::UIViewController> host_;
    std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
    foundation::NSData attachment_{'I', 'D', '3', 0, 1, 2, 0xff, '\r', '\n'};
};

TEST_F(MFMailComposeViewControllerTest, CanSendMailFollowsTheDevicesMailAccount) {
    {
        testsupport::TestDeviceRoot device(withMailAccount(false));
        EXPECT_FALSE(MFMailComposeViewController::canSendMail());
    }
    testsupport::TestDeviceRoot device;
    EXPECT_TRUE(MFMailComposeViewController::canSendMail()) << "the default profile has a mail account";
}

TEST_F(MFMailComposeViewControllerTest, SendWritesOneMessageIntoTheOutbox) {
    testsupport::TestDeviceRoot device;
    auto composer = present();
    ASSERT_TRUE(ui::EventInjection::tapText("Send"));
    ASSERT_EQ(delegate_->results.size(), 1u);
    EXPECT_EQ(delegate_->results[0].result, MFMailComposeResult::Sent);
    EXPECT_FALSE(delegate_->results[0].error);
    EXPECT_FALSE(host_->presentedViewController());
    const auto outbox = filesIn(device.hostPath(MFMailComposeViewController::kOutboxPath));
    ASSERT_EQ(outbox.size(), 1u) << "no temporary file stays behind";
    ASSERT_TRUE(composer->writtenMessagePath());
    EXPECT_EQ(device.hostPath(*composer->writtenMessagePath()), outbox[0]);
    EXPECT_EQ(outbox[0].extension(), ".eml");
    EXPECT_NE(contentsOf(outbox[0]).find("Content-Type: multipart/mixed"), std::string::npos);
    EXPECT_TRUE(filesIn(device.hostPath(MFMailComposeViewController::kDraftsPath)).empty());
}

}  // namespace
