// A mail written on a full disk: a small tmpfs holds the device's mail folder (outbox and drafts), filled
// so that the failure comes at different points of the message's write. A file mailed from a content
// list, by Send or by Save Draft, either goes through whole or fails: the composer reports Failed with
// the error's description, the list shows "Error sending email!" with it, nothing of the failed message
// stays behind, and the messages written before keep every byte.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "FaultTestSupport.h"
#include "engine/ContentFixture.h"
#include "support/MailTestSupport.h"
#include "ui/MFMailComposeViewController.h"

namespace faulttest {
namespace {

using ui::MFMailComposeViewController;

constexpr const char* kSong = "/var/mobile/Documents/song.mp3";
constexpr std::size_t kSongBytes = 600 * 1024;
constexpr std::uint64_t kMailDisk = 8u << 20;

class MailDiskFullTest : public enginetest::ContentFixture {
protected:
    void SetUp() override {
        content_ = showApp(makeApp("com.example.a", "A", named({"song.mp3"})));
        std::string song(kSongBytes, '\0');
        for (std::size_t i = 0; i < song.size(); ++i) song[i] = static_cast<char>((i * 13 + i / 509) & 0xff);
        file(kSong, song);
        song_ = song;
        mail_ = device_.hostPath("/var/mobile/Library/Mail");
        fs::create_directories(device_.hostPath(MFMailComposeViewController::kOutboxPath));
        fs::create_directories(device_.hostPath(MFMailComposeViewController::kDraftsPath));
        disk_ = std::make_unique<DiskInPlaceOf>(mail_, kMailDisk);
        if (!disk_->mounted()) GTEST_SKIP() << kNoMount;
    }
    void TearDown() override {
        closeMail();
        disk_.reset();
    }

    // Every file under the mail folder (the filler apart), by path under it.
    std::map<std::string, std::string> mailFiles() const {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(mail_))
            if (e.is_regular_file() && e.path().filename() != DiskInPlaceOf::kFillerName)
                files[fs::relative(e.path(), mail_).string()] = bytesOf(e.path());
        return files;
    }
    std::shared_ptr<MFMailComposeViewController> composer() const {
        return std::dynamic_pointer_cast<MFMailComposeViewController>(content_->presentedViewController());
    }
    void closeMail() {
        while (auto a = frontAlertView()) a->dismissWithClickedButtonIndexAnimated(0, false);
        if (content_ && content_->presentedViewController()) content_->dismissModalViewControllerAnimated(false);
        loop_.runUntilIdle();
    }
    // The song mailed from the list and the composer's button pressed: Send, or Cancel then Save Draft.
    // The message's device path when it was written.
    std::optional<std::string> mailSong(bool draft) {
        content_->sendDelvoFilesViaEmail({kSong});
        auto mail = composer();
        if (!mail) {
            ADD_FAILURE() << "no composer";
            return std::nullopt;
        }
        if (draft) {
            mail->cancel();
            if (!mail->draftSheet() || !mail->draftSheet()->pressButtonAtIndex(MFMailComposeViewController::kSaveDraftIndex))
                ADD_FAILURE() << "no draft sheet";
        } else {
            mail->send();
        }
        loop_.runUntilIdle();
        EXPECT_FALSE(composer()) << "the list dismisses the composer";
        return mail->writtenMessagePath();
    }
    void expectWholeMessage(const std::string& devicePath) {
        const mailtest::ParsedMail parsed = mailtest::parseMail(device_.hostPath(devicePath));
        ASSERT_TRUE(parsed.parsed);
        EXPECT_EQ(parsed.defects, "");
        ASSERT_EQ(parsed.attachments.size(), 1u);
        EXPECT_EQ(parsed.attachments[0].fileName, "song.mp3");
        EXPECT_TRUE(parsed.attachments[0].bytes == song_) << "the attachment's bytes differ";
    }

    std::shared_ptr<delvo::ContentTableViewController> content_;
    std::string song_;
    fs::path mail_;
    std::unique_ptr<DiskInPlaceOf> disk_;
};

TEST_F(MailDiskFullTest, AMailOnAFullDiskFailsWithItsDescriptionAndKeepsTheMessagesBefore) {
    // A sent message and a draft with room: the messages that must stay, and one message's size.
    for (const bool draft : {false, true}) {
        const auto written = mailSong(draft);
        ASSERT_TRUE(written);
        expectWholeMessage(*written);
    }
    auto kept = mailFiles();
    ASSERT_EQ(kept.size(), 2u);
    const std::uint64_t needed = kept.begin()->second.size();

    int injected = 0, survived = 0, failed = 0;
    for (const std::uint64_t level : {std::uint64_t{0}, std::uint64_t{4096}, needed / 8, needed / 2, needed * 3 / 4,
                                      needed * 9 / 10, needed * 2}) {
        for (const bool draft : {false, true}) {
            SCOPED_TRACE(std::string(draft ? "Save Draft" : "Send") + ", free bytes " + std::to_string(level));
            const int failuresBefore = failuresSoFar();
            disk_->leaveFree(level);
            const auto written = mailSong(draft);
            ++injected;
            if (written) {
                expectWholeMessage(*written);
                const std::string name = fs::relative(device_.hostPath(*written), mail_).string();
                kept[name] = bytesOf(device_.hostPath(*written));
                EXPECT_FALSE(frontAlertView());
            } else {
                ++failed;
                const std::string folder(draft ? MFMailComposeViewController::kDraftsPath : MFMailComposeViewController::kOutboxPath);
                auto alert = frontAlertView();
                ASSERT_TRUE(alert);
                EXPECT_EQ(alert->title(), "Error sending email!");
                EXPECT_EQ(alert->message(), "The message could not be written to " + folder + ": " + std::strerror(ENOSPC) + ".");
                EXPECT_EQ(buttons(*alert), (std::vector<std::string>{"Error"}));
            }
            disk_->unfill();
            EXPECT_EQ(mailFiles(), kept) << "a failed write left something, or a message written before changed";
            closeMail();
            if (failuresSoFar() == failuresBefore) ++survived;
        }
    }
    EXPECT_GE(failed, 10) << "the disk was not full enough";
    EXPECT_LT(failed, injected) << "with room the mail goes through";
    printCounts("disk full, mail of one file", injected, survived, failed);
}

}  // namespace
}  // namespace faulttest
