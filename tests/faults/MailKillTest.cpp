// A mail being written, killed at random points: a forked child writes message after message through
// the composer, by turns with Send (into the outbox) and Save Draft (into the drafts), each with an
// attachment large enough that building, writing and flushing it take a while, and is SIGKILLed after a
// delay spread over several messages' length (seeded). After each kill every message file of the two
// folders is a whole message that parses, with its one attachment byte for byte; what a killed write
// leaves is its hidden temporary ".message-*" file, which has no message's name.
//
// The children are forked from a parent that runs no thread of its own; they report on a pipe and end
// with _exit.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ForkedChild.h"
#include "SearchAndMigrationSupport.h"
#include "dispatch/TestMainLoop.h"
#include "support/MailTestSupport.h"
#include "support/TestDeviceRoot.h"
#include "ui/MFMailComposeViewController.h"
#include "ui/UIApplication.h"
#include "ui/UIScreen.h"
#include "ui/UIWindow.h"

namespace faulttest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ui::MFMailComposeResult;
using ui::MFMailComposeViewController;

constexpr std::size_t kAttachmentBytes = 1536 * 1024;

// The same bytes in every message, every byte value among them.
foundation::NSData attachmentBytes() {
    foundation::NSData data(kAttachmentBytes);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>((i * 7 + i / 251) & 0xff);
    return data;
}

class Dismissing : public ui::MFMailComposeViewControllerDelegate {
public:
    void mailComposeControllerDidFinishWithResultError(MFMailComposeViewController& controller, MFMailComposeResult r,
                                                       const std::optional<foundation::NSError>&) override {
        result = r;
        controller.dismissViewControllerAnimatedCompletion(false, nullptr);
    }
    MFMailComposeResult result = MFMailComposeResult::Cancelled;
};

// The child: up to `count` messages, the even ones sent and the odd ones saved as drafts through the
// draft sheet. Reports "ready", then "wrote N" after each.
[[noreturn]] void writeMessages(int report, int count) {
    dispatch::TestMainLoop loop;
    auto host = std::make_shared<ui::UIViewController>();
    auto window = std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds());
    window->setRootViewController(host);
    window->makeKeyAndVisible();
    auto delegate = std::make_shared<Dismissing>();
    const foundation::NSData bytes = attachmentBytes();
    say(report, "ready");
    for (int n = 0; n < count; ++n) {
        auto composer = std::make_shared<MFMailComposeViewController>();
        composer->setMailComposeDelegate(delegate);
        composer->setSubject("message " + std::to_string(n));
        composer->setMessageBody("<p>File sent using Lumarc</p>", true);
        composer->addAttachmentData(bytes, "audio/mpeg", "song " + std::to_string(n) + ".mp3");
        host->presentModalViewControllerAnimated(composer, false);
        loop.runUntilIdle();
        MFMailComposeResult wanted = MFMailComposeResult::Sent;
        if (n % 2 == 0) {
            composer->send();
        } else {
            composer->cancel();
            if (!composer->draftSheet() || !composer->draftSheet()->pressButtonAtIndex(MFMailComposeViewController::kSaveDraftIndex))
                ::_exit(3);
            wanted = MFMailComposeResult::Saved;
        }
        if (delegate->result != wanted) ::_exit(4);
        loop.runUntilIdle();
        say(report, "wrote " + std::to_string(n));
    }
    ::_exit(0);
}

Child forkWriter(int count) {
    return forkChild([&](int report) { writeMessages(report, count); });
}

struct Folders {
    int messages = 0;   // whole messages that parse, as checked
    int temporary = 0;  // the hidden temporary files of killed writes
};

class MailKillTest : public ::testing::Test {
protected:
    fs::path outbox() const { return device_.hostPath(MFMailComposeViewController::kOutboxPath); }
    fs::path drafts() const { return device_.hostPath(MFMailComposeViewController::kDraftsPath); }

    // Checks every file of both folders: a message has the composer's name and parses whole, with the
    // subject's number sent or saved in the right folder; a temporary file has no message's name.
    Folders check(const std::string& attachment) {
        Folders found;
        for (const auto& [folder, even] : {std::pair{outbox(), true}, std::pair{drafts(), false}}) {
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(folder, ec)) {
                const std::string name = entry.path().filename().string();
                SCOPED_TRACE(entry.path().string());
                EXPECT_TRUE(entry.is_regular_file());
                if (name.rfind(".message-", 0) == 0) {
                    EXPECT_NE(entry.path().extension(), ".eml");
                    ++found.temporary;
                    continue;
                }
                EXPECT_EQ(entry.path().extension(), ".eml");
                const mailtest::ParsedMail mail = mailtest::parseMail(entry.path());
                EXPECT_TRUE(mail.parsed) << "a half-written message stands in " << folder;
                EXPECT_EQ(mail.defects, "");
                const bool numbered = mail.subject.rfind("message ", 0) == 0;
                EXPECT_TRUE(numbered) << mail.subject;
                if (!mail.parsed || !numbered || mail.attachments.size() != 1) {
                    ADD_FAILURE() << mail.attachments.size() << " attachments";
                    continue;
                }
                const int n = std::stoi(mail.subject.substr(8));
                EXPECT_EQ(n % 2 == 0, even) << "message " << n << " in the wrong folder";
                EXPECT_EQ(mail.attachments[0].fileName, "song " + std::to_string(n) + ".mp3");
                EXPECT_TRUE(mail.attachments[0].bytes == attachment) << "the attachment's bytes differ";
                ++found.messages;
            }
        }
        return found;
    }
    void clearFolders() {
        fs::remove_all(outbox());
        fs::remove_all(drafts());
    }

    testsupport::TestDeviceRoot device_;
};

TEST_F(MailKillTest, AMailKilledWhileItIsWrittenLeavesOnlyWholeMessages) {
    ASSERT_EQ(threadsOfThisProcess(), 1) << "the children are forked: the test itself runs no thread";
    const foundation::NSData data = attachmentBytes();
    const std::string attachment(data.begin(), data.end());

    // Four messages uninterrupted: their length, and that they are whole.
    constexpr int kMeasured = 4;
    Child whole = forkWriter(kMeasured);
    ASSERT_EQ(nextLine(whole), "ready");
    const auto started = Clock::now();
    for (int n = 0; n < kMeasured; ++n) ASSERT_EQ(nextLine(whole), "wrote " + std::to_string(n));
    const auto length = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    ASSERT_EQ(waitFor(whole), 0);
    const Folders written = check(attachment);
    EXPECT_EQ(written.messages, kMeasured);
    EXPECT_EQ(written.temporary, 0);
    clearFolders();

    // Delays over the four messages' length, shuffled by the seed: kills while a message is built,
    // written, flushed, linked to its name and its temporary name removed.
    constexpr int kKills = 20;
    std::mt19937 rng(1231);
    std::vector<std::chrono::microseconds> delays;
    const double span = static_cast<double>(length.count()) / kKills;
    for (int i = 0; i < kKills; ++i)
        delays.emplace_back(static_cast<long long>(span * i + std::uniform_real_distribution<double>(0, span)(rng)));
    std::shuffle(delays.begin(), delays.end(), rng);

    int messages = 0, temporary = 0;
    for (const auto delay : delays) {
        SCOPED_TRACE("killed " + std::to_string(delay.count()) + " us into the writing");
        Child child = forkWriter(1000);
        ASSERT_EQ(nextLine(child), "ready");
        std::this_thread::sleep_for(delay);
        ::kill(child.pid, SIGKILL);
        int reported = 0;
        while (auto line = nextLine(child)) ++reported;
        (void)waitFor(child);

        const Folders now = check(attachment);
        // Each message told is there; the one being written when the kill came may be too.
        EXPECT_GE(now.messages, reported);
        EXPECT_LE(now.messages, reported + 1);
        EXPECT_LE(now.temporary, 1);
        messages += now.messages;
        temporary += now.temporary;
        clearFolders();
    }
    EXPECT_GT(temporary, 0) << "no kill came while a message was written";
    std::printf("[ faults   ] kill, mail writing: a message of %zu KB takes %lld ms; %d kills, %d whole messages, %d temporary files left\n",
                kAttachmentBytes / 1024, static_cast<long long>(length.count() / 1000 / kMeasured), kKills, messages,
                temporary);
}

}  // namespace
}  // namespace faulttest
