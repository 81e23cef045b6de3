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
#include "support/MailTestSupport.h"
#include "support/MountedFolder.h"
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

TEST_F(MFMailComposeViewControllerTest, TheSentMessageReadsBackWithItsFieldsBodyAndOneAttachment) {
    testsupport::TestDeviceRoot device;
    auto composer = present("Caf\xC3\xA9 d\xC3\xA9j\xC3\xA0 vu.mp3");
    composer->setToRecipients({"ann@example.com", "Bob <bob@example.com>"});
    composer->setCcRecipients({"cy@example.com"});
    composer->setBccRecipients({"di@example.com"});
    composer->send();
    ASSERT_TRUE(composer->writtenMessagePath());

    const mailtest::ParsedMail mail = mailtest::parseMail(device.hostPath(*composer->writtenMessagePath()));
    ASSERT_TRUE(mail.parsed);
    EXPECT_EQ(mail.defects, "");
    EXPECT_EQ(mail.contentType, "multipart/mixed");
    EXPECT_EQ(mail.to, "ann@example.com, Bob <bob@example.com>");
    EXPECT_EQ(mail.cc, "cy@example.com");
    EXPECT_EQ(mail.bcc, "di@example.com");
    EXPECT_EQ(mail.subject, "Caf\xC3\xA9 d\xC3\xA9j\xC3\xA0 vu.mp3");
    EXPECT_EQ(mail.bodyType, "text/html");
    EXPECT_EQ(mail.body, "<p>File sent using Lumarc</p>");
    ASSERT_EQ(mail.attachments.size(), 1u);
    EXPECT_EQ(mail.attachments[0].fileName, "Caf\xC3\xA9 d\xC3\xA9j\xC3\xA0 vu.mp3");
    EXPECT_EQ(mail.attachments[0].mimeType, "audio/mpeg");
    EXPECT_EQ(mail.attachments[0].bytes, std::string(attachment_.begin(), attachment_.end()));
}

// A file name becomes the subject and the attachment's name: whatever it holds, it stays inside its own
// header.
TEST_F(MFMailComposeViewControllerTest, ControlCharactersInAFileNameNeverStartAHeader) {
    struct Case {
        std::string name;
        std::string shown;  // as the subject and the attachment's name read back
    };
    const std::vector<Case> cases = {
        {"a\r\nBcc: x@y.mp3", "a Bcc: x@y.mp3"},
        {"b\nX-Injected: 1.mp3", "b X-Injected: 1.mp3"},
        {"c\rX-Injected: 1.mp3", "c X-Injected: 1.mp3"},
        {"d\r\n\r\n<b>body</b>.mp3", "d <b>body</b>.mp3"},
        {std::string("e\0\x01\x1b\x7f\tf.mp3", 11), "e f.mp3"},
    };
    testsupport::TestDeviceRoot device;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "file name " << testing::PrintToString(c.name));
        delegate_->results.clear();
        auto composer = present(c.name);
        composer->send();
        ASSERT_TRUE(composer->writtenMessagePath());
        const mailtest::ParsedMail mail = mailtest::parseMail(device.hostPath(*composer->writtenMessagePath()));
        ASSERT_TRUE(mail.parsed);
        EXPECT_EQ(mail.defects, "");
        EXPECT_EQ(mail.headerNames, (std::vector<std::string>{"Date", "Subject", "MIME-Version", "Content-Type"}));
        EXPECT_EQ(mail.subject, c.shown);
        EXPECT_EQ(mail.body, "<p>File sent using Lumarc</p>");
        ASSERT_EQ(mail.attachments.size(), 1u);
        EXPECT_EQ(mail.attachments[0].fileName, c.shown);
        EXPECT_EQ(mail.attachments[0].mimeType, "audio/mpeg");
        EXPECT_EQ(mail.attachments[0].bytes, std::string(attachment_.begin(), attachment_.end()));
    }
}

TEST_F(MFMailComposeViewControllerTest, CancelOffersToDeleteOrSaveTheDraft) {
    testsupport::TestDeviceRoot device;
    const auto drafts = device.hostPath(MFMailComposeViewController::kDraftsPath);
    const auto outbox = device.hostPath(MFMailComposeViewController::kOutboxPath);

    // The sheet's own cancel button goes back to the message.
    auto composer = present();
    ASSERT_TRUE(ui::EventInjection::tapText("Cancel"));
    auto sheet = composer->draftSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->buttonTitleAtIndex(MFMailComposeViewController::kDeleteDraftIndex), "Delete Draft");
    EXPECT_EQ(sheet->buttonTitleAtIndex(MFMailComposeViewController::kSaveDraftIndex), "Save Draft");
    ASSERT_TRUE(sheet->pressButtonAtIndex(sheet->cancelButtonIndex()));
    EXPECT_FALSE(composer->draftSheet());
    EXPECT_TRUE(delegate_->results.empty());
    EXPECT_EQ(host_->presentedViewController(), composer);

    ASSERT_TRUE(ui::EventInjection::tapText("Cancel"));
    ASSERT_TRUE(ui::EventInjection::tapText("Delete Draft"));
    ASSERT_EQ(delegate_->results.size(), 1u);
    EXPECT_EQ(delegate_->results[0].result, MFMailComposeResult::Cancelled);
    EXPECT_FALSE(host_->presentedViewController());
    EXPECT_FALSE(composer->writtenMessagePath());
    EXPECT_TRUE(filesIn(drafts).empty());

    composer = present();
    composer->cancel();
    ASSERT_TRUE(ui::EventInjection::tapText("Save Draft"));
    ASSERT_EQ(delegate_->results.size(), 2u);
    EXPECT_EQ(delegate_->results[1].result, MFMailComposeResult::Saved);
    EXPECT_FALSE(delegate_->results[1].error);
    ASSERT_EQ(filesIn(drafts).size(), 1u);
    EXPECT_EQ(filesIn(drafts)[0], device.hostPath(*composer->writtenMessagePath()));
    EXPECT_EQ(mailtest::parseMail(filesIn(drafts)[0]).attachments.size(), 1u);
    EXPECT_TRUE(filesIn(outbox).empty());
}

TEST_F(MFMailComposeViewControllerTest, AFailedWriteReportsWhyAndLeavesNothingBehind) {
    testsupport::TestDeviceRoot device;
    const auto outbox = device.hostPath(MFMailComposeViewController::kOutboxPath);

    // A file where the outbox folder should be.
    fs::create_directories(outbox.parent_path());
    std::ofstream(outbox) << "not a folder";
    auto composer = present();
    composer->send();
    ASSERT_EQ(delegate_->results.size(), 1u);
    EXPECT_EQ(delegate_->results[0].result, MFMailComposeResult::Failed);
    ASSERT_TRUE(delegate_->results[0].error);
    EXPECT_EQ(delegate_->results[0].error->code, ENOTDIR);
    EXPECT_NE(delegate_->results[0].error->localizedDescription.find("Not a directory"), std::string::npos)
        << delegate_->results[0].error->localizedDescription;
    EXPECT_EQ(contentsOf(outbox), "not a folder");
    EXPECT_FALSE(composer->writtenMessagePath());
    fs::remove(outbox);

    // A full disk: the temporary file is removed again.
    testsupport::MountedFolder disk(outbox, "size=64k,mode=0755");
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs here";
    delegate_->results.clear();
    attachment_.assign(256 * 1024, 0x5a);
    composer = present();
    composer->send();
    ASSERT_EQ(delegate_->results.size(), 1u);
    EXPECT_EQ(delegate_->results[0].result, MFMailComposeResult::Failed);
    ASSERT_TRUE(delegate_->results[0].error);
    EXPECT_EQ(delegate_->results[0].error->code, ENOSPC);
    EXPECT_NE(delegate_->results[0].error->localizedDescription.find("No space left on device"), std::string::npos)
        << delegate_->results[0].error->localizedDescription;
    EXPECT_TRUE(filesIn(outbox).empty());
}

TEST_F(MFMailComposeViewControllerTest, TheScreenShowsTheFieldsAndTheAttachmentsNameAndSize) {
    testsupport::TestDeviceRoot device;
    attachment_.assign(1536, 1);
    auto composer = present();
    composer->setToRecipients({"ann@example.com"});
    composer->setBccRecipients({"di@example.com"});
    EXPECT_EQ(composer->displayLines(),
              (std::vector<std::string>{"To: ann@example.com", "Cc/Bcc: di@example.com", "Subject: song.mp3",
                                        "Attachment: song.mp3 (1.5 KB)", "<p>File sent using Lumarc</p>"}));
    struct Case {
        std::size_t bytes;
        const char* text;
    };
    for (Case c : {Case{0, "0 bytes"}, Case{1, "1 byte"}, Case{1023, "1023 bytes"}, Case{1024, "1.0 KB"},
                   Case{200u * 1024 * 1024, "200.0 MB"}, Case{113486921, "108.2 MB"}}) {
        EXPECT_EQ(MFMailComposeViewController::sizeText(c.bytes), c.text);
    }
}

}  // namespace
