#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "ContentFixture.h"
#include "DelvoEngine/ContentTableViewController.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "support/MailTestSupport.h"
#include "ui/MFMailComposeViewController.h"

namespace enginetest {
namespace {

using delvo::ContentTableViewController;
using Strings = std::vector<std::string>;

constexpr const char* kBundleId = "net.delvo.mailtest";
constexpr const char* kArchive = "/private/var/mobile/tmp/net.delvo.mailtest/zip/MailerFiles.zip";

class ContentTableViewControllerEmailTest : public ContentFixture {
protected:
    explicit ContentTableViewControllerEmailTest(const devicegen::DeviceOptions& options = deviceOptions("9.3"))
        : ContentFixture(options) {
        content_ = showApp(makeApp("com.example.a", "A", named({"a"})));
        // A product bundle with a display name, which names the archive (the cache keeps its own).
        const std::string bundlePath = "/Library/TestBundles/Mailer.app";
        auto host = device_.hostPath(bundlePath);
        std::filesystem::create_directories(host);
        std::filesystem::copy(testsupport::assembledAppBundle() / "DelvoEngine.bundle", host / "DelvoEngine.bundle",
                              std::filesystem::copy_options::recursive);
        EXPECT_TRUE(foundation::writePropertyListAtHostPath(
            foundation::PlistValue::Dictionary{
                {"CFBundleName", "Mailer"}, {"CFBundleDisplayName", "Mailer"}, {"CFBundleIdentifier", kBundleId}},
            host / "Info.plist"));
        foundation::NSBundle::setMainBundlePath(bundlePath);
    }

    // A file of that many bytes, sparse: nothing of it is written.
    void sparseFile(const std::string& devicePath, off_t size) {
        file(devicePath, "");
        const int fd = ::open(device_.hostPath(devicePath).c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
    }
    std::shared_ptr<ui::MFMailComposeViewController> composer() const {
        return std::dynamic_pointer_cast<ui::MFMailComposeViewController>(content_->presentedViewController());
    }
    // The composer closed and any alert taken down, for the next mail.
    void closeMail() {
        while (auto a = frontAlertView()) a->dismissWithClickedButtonIndexAnimated(0, false);
        content_->dismissModalViewControllerAnimated(false);
        loop_.runUntilIdle();
    }
    Strings archiveEntries() {
        Strings names;
        const std::string command = "unzip -Z1 '" + device_.hostPath(kArchive).string() + "'";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return names;
        char line[4096];
        while (std::fgets(line, sizeof line, pipe)) {
            std::string name(line);
            while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
            names.push_back(name);
        }
        ::pclose(pipe);
        return names;
    }

    std::shared_ptr<ContentTableViewController> content_;
};

TEST_F(ContentTableViewControllerEmailTest, OneLargeFileIsAttachedAsItIsWithTheSizeWarning) {
    sparseFile("/var/mobile/Documents/big.mp3", 200 * 1000 * 1000);
    content_->sendDelvoFilesViaEmail({"/var/mobile/Documents/big.mp3"});

    auto alert = frontAlertView();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Warning");
    EXPECT_EQ(alert->message(), "File may be too large. Proceed with caution.");
    EXPECT_EQ(buttons(*alert), Strings{"OK"});
    auto mail = composer();
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->subject(), "big.mp3");
    ASSERT_EQ(mail->attachments().size(), 1U);
    EXPECT_EQ(mail->attachments()[0].fileName, "big.mp3");
    EXPECT_EQ(mail->attachments()[0].mimeType, "audio/mpeg");
    EXPECT_EQ(mail->attachments()[0].data.size(), 200U * 1000 * 1000);
    EXPECT_FALSE(std::filesystem::exists(device_.hostPath(kArchive)));
    // Its dismissal goes to the product.
    press("OK");
    EXPECT_EQ(contentHooks_->calls.back(), "helperForAlertView 0 0");
}

TEST_F(ContentTableViewControllerEmailTest, TheWarningShowsAboveTheLimitOnly) {
    const std::vector<std::pair<off_t, bool>> cases = {{113486920, false}, {113486921, true}};
    for (const auto& [size, warns] : cases) {
        sparseFile("/var/mobile/Documents/edge.m4a", size);
        content_->sendDelvoFilesViaEmail({"/var/mobile/Documents/edge.m4a"});
        EXPECT_EQ(frontAlertView() != nullptr, warns) << size;
        ASSERT_TRUE(composer()) << size;
        closeMail();
    }
}

TEST_F(ContentTableViewControllerEmailTest, SeveralFilesGoAsOneArchiveNamedAfterTheDisplayName) {
    file("/var/mobile/Documents/one.mp3", "first");
    file("/var/mobile/Documents/Sub/two.wav", "second");
    file("/var/mobile/Documents/three.caf", "third");
    content_->sendDelvoFilesViaEmail(
        {"/var/mobile/Documents/one.mp3", "/var/mobile/Documents/Sub/two.wav", "/var/mobile/Documents/three.caf"});
    EXPECT_FALSE(frontAlertView());
    auto mail = composer();
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->subject(), "MailerFiles.zip");
    ASSERT_EQ(mail->attachments().size(), 1U);
    EXPECT_EQ(mail->attachments()[0].fileName, "MailerFiles.zip");
    EXPECT_EQ(mail->attachments()[0].mimeType, "application/zip");
    EXPECT_EQ(archiveEntries(), (Strings{"one.mp3", "two.wav", "three.caf"}));
    EXPECT_EQ(mail->attachments()[0].data.size(), std::filesystem::file_size(device_.hostPath(kArchive)));
    EXPECT_TRUE(mail->isHTML());
    EXPECT_EQ(mail->messageBody(), "File sent using Mailer\nhttps://repo.delvo.net/package/net.delvo.mailtest");

    // The next mail makes the archive anew.
    closeMail();
    content_->sendDelvoFilesViaEmail({"/var/mobile/Documents/three.caf", "/var/mobile/Documents/one.mp3"});
    EXPECT_EQ(archiveEntries(), (Strings{"three.caf", "one.mp3"}));
}

TEST_F(ContentTableViewControllerEmailTest, FilesOfOneNameKeepApartInTheArchive) {
    file("/var/mobile/Documents/A/a.mp3", "from A");
    file("/var/mobile/Documents/B/a.mp3", "from B");
    file("/var/mobile/Documents/C/a.mp3", "from C");
    content_->sendDelvoFilesViaEmail(
        {"/var/mobile/Documents/A/a.mp3", "/var/mobile/Documents/B/a.mp3", "/var/mobile/Documents/C/a.mp3"});
    EXPECT_EQ(archiveEntries(), (Strings{"a.mp3", "a (2).mp3", "a (3).mp3"}));
}

TEST_F(ContentTableViewControllerEmailTest, ArchiveFailuresAreLoggedAndTheMailStillOpens) {
    foundation::NSLogCapture log;
    content_->sendDelvoFilesViaEmail({"/var/mobile/Documents/missing1.mp3", "/var/mobile/Documents/missing2.mp3"});
    EXPECT_TRUE(log.contains("Error adding file to zip archive"));
    auto mail = composer();
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->subject(), "MailerFiles.zip");
}

TEST_F(ContentTableViewControllerEmailTest, TheSavedResultIsLoggedAndClosesTheComposerWithoutAnAlert) {
    file("/var/mobile/Documents/one.mp3", "first");
    content_->sendDelvoFilesViaEmail({"/var/mobile/Documents/one.mp3"});
    auto mail = composer();
    ASSERT_TRUE(mail);
    foundation::NSLogCapture log;
    mail->saveDraft();
    loop_.runUntilIdle();
    EXPECT_TRUE(log.contains("mailComposeController:didFinishWithResult:error:"));
    EXPECT_TRUE(log.contains("saved"));
    EXPECT_FALSE(frontAlertView());
    EXPECT_FALSE(composer());
}

TEST_F(ContentTableViewControllerEmailTest, AFailedSendShowsTheErrorsDescription) {
    file("/var/mobile/Documents/one.mp3", "first");
    content_->sendDelvoFilesViaEmail({"/var/mobile/Documents/one.mp3"});
    auto mail = composer();
    ASSERT_TRUE(mail);
    content_->mailComposeControllerDidFinishWithResultError(
        *mail, ui::MFMailComposeResult::Failed,
        foundation::NSError{ui::MFMailComposeErrorDomain, 28, "No space left on device", {}});
    auto alert = frontAlertView();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Error sending email!");
    EXPECT_EQ(alert->message(), "No space left on device");
    EXPECT_EQ(buttons(*alert), Strings{"Error"});
    EXPECT_FALSE(composer());
}

TEST_F(ContentTableViewControllerEmailTest, AControlCharacterInTheFileNameStartsNoHeader) {
    const std::string name = "a\r\nBcc: someone@example.com.mp3";
    file("/var/mobile/Documents/" + name, "song");
    content_->sendDelvoFilesViaEmail({"/var/mobile/Documents/" + name});
    auto mail = composer();
    ASSERT_TRUE(mail);
    mail->send();
    loop_.runUntilIdle();
    ASSERT_TRUE(mail->writtenMessagePath());
    const auto parsed = mailtest::parseMail(device_.hostPath(*mail->writtenMessagePath()));
    ASSERT_TRUE(parsed.parsed) << parsed.defects;
    for (const auto& header : parsed.headerNames) EXPECT_NE(header, "Bcc");
    EXPECT_TRUE(parsed.bcc.empty());
    EXPECT_NE(parsed.subject.find("someone@example.com.mp3"), std::string::npos);
    ASSERT_EQ(parsed.attachments.size(), 1U);
    EXPECT_EQ(parsed.attachments[0].bytes, "song");
}

TEST_F(ContentTableViewControllerEmailTest, TheMIMETypeComesFromTheExtension) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"/a/b.mp3", "audio/mpeg"},
        {"/a/b.MP3", "audio/mpeg"},
        {"/a/b.zip", "application/zip"},
        {"/a/readme", std::nullopt},
        {"/a/b.nosuchextension", std::nullopt},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(ContentTableViewController::fileMIMEType(path), type) << path;
}

class ContentTableViewControllerNoMailTest : public ContentTableViewControllerEmailTest {
protected:
    static devicegen::DeviceOptions noAccount() {
        auto o = deviceOptions("9.3");
        o.profile["MailAccount"] = false;
        return o;
    }
    ContentTableViewControllerNoMailTest() : ContentTableViewControllerEmailTest(noAccount()) {}
};

TEST_F(ContentTableViewControllerNoMailTest, WithoutAMailAccountOnlyTheAlertShows) {
    file("/var/mobile/Documents/one.mp3", "first");
    content_->sendDelvoFilesViaEmail({"/var/mobile/Documents/one.mp3"});
    auto alert = frontAlertView();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Error");
    EXPECT_EQ(alert->message(), "Email not available.");
    EXPECT_FALSE(alert->delegate());
    EXPECT_FALSE(composer());
}

}  // namespace
}  // namespace enginetest
