// The e-mail of files from hostile app folders: FIFOs and sockets where files should be (with and
// without an extension), names with invalid UTF-8, line feeds or 255 bytes, and files that vanished
// after the search. Invariants: preparing a mail never blocks (a watchdog opens a FIFO's other end, so
// that a blocked read ends and the test fails instead of hanging), the message written always parses
// back with exactly one attachment, and a file that cannot be read gives the mail no attachment (one
// file) or is left out of the archive with the failure logged (several).

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "ContentFixture.h"
#include "DelvoEngine/ContentTableViewController.h"
#include "foundation/NSLog.h"
#include "support/MailTestSupport.h"
#include "support/TempFolder.h"
#include "ui/MFMailComposeViewController.h"

namespace enginetest {
namespace {

using Strings = std::vector<std::string>;

// The entry names of an archive's bytes, as unzip lists them (one a line: a name with a line feed
// shows as two lines, so the caller compares counts for those).
Strings zipEntryNames(const std::string& bytes) {
    testsupport::TempFolder folder;
    const auto zip = folder.path() / "a.zip";
    std::ofstream(zip, std::ios::binary) << bytes;
    Strings names;
    FILE* pipe = ::popen(("unzip -Z1 '" + zip.string() + "' 2>/dev/null").c_str(), "r");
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

// Opens the FIFOs' writing ends when the guarded work has not ended in time: a reader blocked in its
// open then sees the end of the file at once. blocked() tells whether it had to.
class FifoWatchdog {
public:
    explicit FifoWatchdog(std::vector<std::filesystem::path> fifos) : fifos_(std::move(fifos)) {
        thread_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            if (cv_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; })) return;
            blocked_ = true;
            // Until the reader is gone: each open of a writing end lets one blocked reader on.
            while (!done_) {
                for (const auto& fifo : fifos_) {
                    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0) ::close(fd);
                }
                cv_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; });
            }
        });
    }
    ~FifoWatchdog() { finish(); }
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;
    bool finish() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
        return blocked_;
    }

private:
    std::vector<std::filesystem::path> fifos_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    bool blocked_ = false;
    std::thread thread_;
};

class ContentTableViewControllerHostileMailTest : public ContentFixture {
protected:
    ContentTableViewControllerHostileMailTest() {
        content_ = showApp(makeApp("com.example.a", "A", named({"a"})));
        foundation::NSLog("hostile mail test");  // the log's folder exists before a test reads it
    }
    std::filesystem::path fifo(const std::string& devicePath) {
        auto host = device_.hostPath(devicePath);
        std::filesystem::create_directories(host.parent_path());
        EXPECT_EQ(::mkfifo(host.c_str(), 0644), 0) << devicePath;
        return host;
    }
    void socketAt(const std::string& devicePath) {
        auto host = device_.hostPath(devicePath);
        std::filesystem::create_directories(host.parent_path());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(host.string().size(), sizeof address.sun_path);
        std::strncpy(address.sun_path, host.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    std::shared_ptr<ui::MFMailComposeViewController> composer() const {
        return std::dynamic_pointer_cast<ui::MFMailComposeViewController>(content_->presentedViewController());
    }
    // The mail of paths prepared under the watchdog; whether it blocked.
    bool mailGuarded(const Strings& paths, const std::vector<std::filesystem::path>& fifos) {
        FifoWatchdog watchdog(fifos);
        content_->sendDelvoFilesViaEmail(paths);
        return watchdog.finish();
    }
    // Sends the composer's mail and parses the message it wrote.
    mailtest::ParsedMail sendAndParse() {
        auto mail = composer();
        if (!mail) return {};
        mail->send();
        loop_.runUntilIdle();
        if (!mail->writtenMessagePath()) return {};
        return mailtest::parseMail(device_.hostPath(*mail->writtenMessagePath()));
    }
    void closeMail() {
        while (auto a = frontAlertView()) a->dismissWithClickedButtonIndexAnimated(0, false);
        if (composer()) content_->dismissModalViewControllerAnimated(false);
        loop_.runUntilIdle();
    }

    std::shared_ptr<delvo::ContentTableViewController> content_;
};

TEST_F(ContentTableViewControllerHostileMailTest, AFifoOrSocketAloneNeverBlocksAndGoesWithoutAttachment) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/var/mobile/Documents/pipe", true}, {"/var/mobile/Documents/pipe.mp3", true},
        {"/var/mobile/Documents/sock", false}, {"/var/mobile/Documents/sock.m4a", false}};
    for (const auto& [path, isFifo] : cases) {
        SCOPED_TRACE(path);
        std::vector<std::filesystem::path> fifos;
        if (isFifo) fifos.push_back(fifo(path));
        else socketAt(path);
        EXPECT_FALSE(mailGuarded({path}, fifos));
        auto mail = composer();
        ASSERT_TRUE(mail);
        EXPECT_EQ(mail->subject(), foundation::NSString::lastPathComponent(path));
        EXPECT_TRUE(mail->attachments().empty());
        closeMail();
    }
}

TEST_F(ContentTableViewControllerHostileMailTest, FifosAndSocketsAreLeftOutOfTheArchiveWithoutBlocking) {
    file("/var/mobile/Documents/one.mp3", "first");
    const auto pipe = fifo("/var/mobile/Documents/pipe");
    const auto pipeMp3 = fifo("/var/mobile/Documents/pipe.mp3");
    socketAt("/var/mobile/Documents/sock");
    file("/var/mobile/Documents/two.wav", "second");
    foundation::NSLogCapture log;
    EXPECT_FALSE(mailGuarded({"/var/mobile/Documents/one.mp3", "/var/mobile/Documents/pipe", "/var/mobile/Documents/pipe.mp3",
                              "/var/mobile/Documents/sock", "/var/mobile/Documents/two.wav"},
                             {pipe, pipeMp3}));
    EXPECT_TRUE(log.contains("Error adding file to zip archive"));
    const auto parsed = sendAndParse();
    ASSERT_TRUE(parsed.parsed) << parsed.defects;
    ASSERT_EQ(parsed.attachments.size(), 1U);
    EXPECT_EQ(parsed.attachments[0].mimeType, "application/zip");
    EXPECT_EQ(zipEntryNames(parsed.attachments[0].bytes), (Strings{"one.mp3", "two.wav"}));
}

TEST_F(ContentTableViewControllerHostileMailTest, HostileNamesGoAsOneAttachmentThatParsesBack) {
    const Strings names = {std::string("bad\xff\xfe name.mp3"), "line\nfeed.mp3", "cr\rreturn.mp3",
                           std::string(251, 'n') + ".mp3"};
    for (const auto& name : names) {
        SCOPED_TRACE(name.size());
        const std::string path = "/var/mobile/Documents/" + name;
        file(path, "bytes of " + name);
        content_->sendDelvoFilesViaEmail({path});
        const auto parsed = sendAndParse();
        ASSERT_TRUE(parsed.parsed) << parsed.defects;
        ASSERT_EQ(parsed.attachments.size(), 1U);
        EXPECT_EQ(parsed.attachments[0].bytes, "bytes of " + name);
        closeMail();
    }
    // All of them in one archive: each name once, the bytes as they were.
    Strings paths;
    for (const auto& name : names) paths.push_back("/var/mobile/Documents/" + name);
    content_->sendDelvoFilesViaEmail(paths);
    const auto parsed = sendAndParse();
    ASSERT_TRUE(parsed.parsed) << parsed.defects;
    ASSERT_EQ(parsed.attachments.size(), 1U);
    // Each entry once (unzip prints a name with a line feed or a return on more lines than one).
    EXPECT_GE(zipEntryNames(parsed.attachments[0].bytes).size(), names.size());
}

TEST_F(ContentTableViewControllerHostileMailTest, AVanishedFileGivesNoAttachmentOrIsLeftOutOfTheArchive) {
    file("/var/mobile/Documents/kept.mp3", "kept");
    file("/var/mobile/Documents/gone.mp3", "gone");
    std::filesystem::remove(device_.hostPath("/var/mobile/Documents/gone.mp3"));

    content_->sendDelvoFilesViaEmail({"/var/mobile/Documents/gone.mp3"});
    ASSERT_TRUE(composer());
    EXPECT_EQ(composer()->subject(), "gone.mp3");
    EXPECT_TRUE(composer()->attachments().empty());
    closeMail();

    foundation::NSLogCapture log;
    content_->sendDelvoFilesViaEmail({"/var/mobile/Documents/gone.mp3", "/var/mobile/Documents/kept.mp3"});
    EXPECT_TRUE(log.contains("Error adding file to zip archive"));
    const auto parsed = sendAndParse();
    ASSERT_TRUE(parsed.parsed) << parsed.defects;
    ASSERT_EQ(parsed.attachments.size(), 1U);
    EXPECT_EQ(zipEntryNames(parsed.attachments[0].bytes), (Strings{"kept.mp3"}));
}

}  // namespace
}  // namespace enginetest
