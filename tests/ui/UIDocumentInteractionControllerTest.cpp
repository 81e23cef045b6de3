#include "ui/UIDocumentInteractionController.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "FileHandOffTestSupport.h"
#include "foundation/NSURL.h"

namespace {

using namespace ui;
namespace fs = std::filesystem;

constexpr const char* kSong = "/private/var/mobile/tmp/files/Why  Because.mp3";

std::vector<std::string> buttons(const UIActionSheet& sheet) {
    std::vector<std::string> out;
    for (NSInteger i = 0; i < sheet.numberOfButtons(); ++i) out.push_back(*sheet.buttonTitleAtIndex(i));
    return out;
}

// Records the delegate's calls.
class Recorder : public UIDocumentInteractionControllerDelegate {
public:
    std::vector<std::string> calls;
    void documentInteractionControllerWillPresentOptionsMenu(UIDocumentInteractionController&) override {
        calls.push_back("willPresentOptions");
    }
    void documentInteractionControllerDidDismissOptionsMenu(UIDocumentInteractionController&) override {
        calls.push_back("didDismissOptions");
    }
    void documentInteractionControllerWillPresentOpenInMenu(UIDocumentInteractionController&) override {
        calls.push_back("willPresentOpenIn");
    }
    void documentInteractionControllerWillBeginSendingToApplication(UIDocumentInteractionController&,
                                                                   const std::string& app) override {
        calls.push_back("willSend " + app);
    }
    void documentInteractionControllerDidEndSendingToApplication(UIDocumentInteractionController&,
                                                                const std::string& app) override {
        calls.push_back("didSend " + app);
    }
};

class UIDocumentInteractionControllerTest : public uitest::FileHandOffTest {
protected:
    void SetUp() override {
        useDevice(320, 480);
        put(kSong, "ID3 song bytes");
        screen_ = std::make_shared<UIViewController>();
        window_ = show(screen_);
    }

    std::shared_ptr<UIDocumentInteractionController> controllerFor(const std::string& path) {
        auto c = UIDocumentInteractionController::interactionControllerWithURL(foundation::NSURL::fileURLWithPathIsDirectory(path, false));
        c->setDelegate(recorder_);
        return c;
    }

    std::shared_ptr<UIActionSheet> frontSheet() const {
        return std::dynamic_pointer_cast<UIActionSheet>(EventInjection::frontAlert());
    }

    std::shared_ptr<UIViewController> screen_;
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
};

TEST_F(UIDocumentInteractionControllerTest, OptionsMenuOffersTheDesktopTheCopyAndTheAppsThatTakeTheType) {
    app("/Applications/Player.app", "com.example.player", "Player", {"public.audio"});
    app("/private/var/mobile/Containers/Bundle/Application/A1/Files.app", "com.example.files", "Files", {"public.data"});
    app("/private/var/mobile/Applications/B2/Photos.app", "com.example.photos", "Photos", {"public.image"});
    app("/private/var/mobile/Applications/C3/Tapes.app", "com.example.tapes", "Tapes", {}, {"MP3"});
    // The running application is never offered its own file.
    app("/Applications/Lumarc.app", "com.example.lumarc", "Lumarc", {"public.item"});
    foundation::NSBundle::setMainBundlePath("/Applications/Lumarc.app");

    auto c = controllerFor(kSong);
    EXPECT_EQ(c->name(), "Why  Because.mp3");
    ASSERT_TRUE(c->presentOptionsMenuFromRectInViewAnimated(CGRectZero, screen_->view(), true));
    auto sheet = frontSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet, c->visibleMenu());
    EXPECT_EQ(sheet->title(), "Why  Because.mp3");
    EXPECT_EQ(buttons(*sheet), (std::vector<std::string>{"Open with Default Application", "Copy to Folder…", "Open in Files",
                                                         "Open in Player", "Open in Tapes", "Cancel"}));
    EXPECT_EQ(c->lastPresentationView(), screen_->view());
    EXPECT_TRUE(EventInjection::pressAlertButtonWithTitle("Cancel"));
    EXPECT_FALSE(c->visibleMenu());
    EXPECT_EQ(recorder_->calls, (std::vector<std::string>{"willPresentOptions", "didDismissOptions"}));

    // The open-in menu holds only the apps while no desktop is there.
    ASSERT_TRUE(c->presentOpenInMenuFromRectInViewAnimated(CGRectZero, screen_->view(), true));
    EXPECT_EQ(buttons(*frontSheet()), (std::vector<std::string>{"Open in Files", "Open in Player", "Open in Tapes", "Cancel"}));
    c->dismissMenuAnimated(true);
    EXPECT_FALSE(EventInjection::frontAlert());
}

TEST_F(UIDocumentInteractionControllerTest, MenusAnswerNoWhenThereIsNothingToDo) {
    // No file at the URL, a folder, a URL that is not a file's, none at all.
    EXPECT_FALSE(controllerFor("/private/var/mobile/tmp/files/missing.mp3")->presentOptionsMenuFromRectInViewAnimated(CGRectZero, screen_->view(), true));
    EXPECT_FALSE(controllerFor("/private/var/mobile/tmp/files")->presentOptionsMenuFromRectInViewAnimated(CGRectZero, screen_->view(), true));
    EXPECT_FALSE(UIDocumentInteractionController::interactionControllerWithURL(foundation::NSURL::URLWithString("http://example.com/a.mp3"))
                     ->presentOptionsMenuFromRectInViewAnimated(CGRectZero, screen_->view(), true));
    EXPECT_FALSE(UIDocumentInteractionController::interactionControllerWithURL(nullptr)
                     ->presentOptionsMenuFromRectInViewAnimated(CGRectZero, screen_->view(), true));
    // Headless, with no app taking the type: the open-in menu has no choice.
    app("/Applications/Photos.app", "com.example.photos", "Photos", {"public.image"});
    EXPECT_FALSE(controllerFor(kSong)->presentOpenInMenuFromRectInViewAnimated(CGRectZero, screen_->view(), true));
    EXPECT_FALSE(EventInjection::frontAlert());
    EXPECT_TRUE(recorder_->calls.empty()) << "nothing was presented";
}

TEST_F(UIDocumentInteractionControllerTest, DesktopOpeningGoesToTheHandlerOrIsOnlyRecordedHeadless) {
    auto c = controllerFor(kSong);
    ASSERT_TRUE(c->presentOptionsMenuFromRectInViewAnimated(CGRectZero, screen_->view(), true));
    EXPECT_TRUE(EventInjection::pressAlertButtonWithTitle("Open with Default Application"));
    EXPECT_EQ(FileHandOff::desktopOpenedPaths(), std::vector<std::string>{kSong});
    EXPECT_FALSE(EventInjection::frontAlert()) << "headless: recorded, no failure shown";
    EXPECT_EQ(recorder_->calls.back(), std::string("didSend ") + FileHandOff::kDesktopApplication);

    std::vector<fs::path> opened;
    FileHandOff::setDesktopOpenHandler([&](const fs::path& p) {
        opened.push_back(p);
        return true;
    });
    EXPECT_TRUE(FileHandOff::desktopAvailable());
    ASSERT_TRUE(c->presentOpenInMenuFromRectInViewAnimated(CGRectZero, screen_->view(), true));
    EXPECT_EQ(buttons(*frontSheet()), (std::vector<std::string>{"Open with Default Application", "Cancel"}));
    EXPECT_TRUE(EventInjection::pressAlertButtonWithTitle("Open with Default Application"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(fs::canonical(opened[0]), fs::canonical(host(kSong))) << "the host file, for the desktop";
}

TEST_F(UIDocumentInteractionControllerTest, CopyToFolderAsksForTheFolderAndNeverOverwrites) {
    auto c = controllerFor(kSong);
    const fs::path downloads = home_.path() / "Downloads";
    std::ofstream(downloads / "Why  Because.mp3") << "the user's own file";

    ASSERT_TRUE(c->presentOptionsMenuFromRectInViewAnimated(CGRectZero, screen_->view(), true));
    ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle("Copy to Folder…"));
    auto ask = std::dynamic_pointer_cast<UIAlertView>(EventInjection::frontAlert());
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->title(), "Copy to Folder");
    EXPECT_EQ(ask->textFieldAtIndex(0)->text(), downloads.string()) << "the Downloads folder is offered";
    ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle("Copy"));
    auto told = std::dynamic_pointer_cast<UIAlertView>(EventInjection::frontAlert());
    ASSERT_TRUE(told);
    EXPECT_EQ(told->title(), "Copied");
    EXPECT_EQ(told->message(), "Saved as " + (downloads / "Why  Because (2).mp3").string());
    EXPECT_TRUE(EventInjection::pressAlertButtonWithTitle("OK"));
    EXPECT_EQ(read(downloads / "Why  Because.mp3"), "the user's own file");
    EXPECT_EQ(read(downloads / "Why  Because (2).mp3"), "ID3 song bytes");

    // A folder named with "~", and nothing but the two copies: no temporary file is left.
    ASSERT_TRUE(c->presentOptionsMenuFromRectInViewAnimated(CGRectZero, screen_->view(), true));
    ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle("Copy to Folder…"));
    std::dynamic_pointer_cast<UIAlertView>(EventInjection::frontAlert())->textFieldAtIndex(0)->setText(std::string("~/Downloads/"));
    ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle("Copy"));
    EXPECT_TRUE(EventInjection::pressAlertButtonWithTitle("OK"));
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(downloads)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Why  Because (2).mp3", "Why  Because (3).mp3", "Why  Because.mp3"}));
    struct stat st {};
    ASSERT_EQ(::stat((downloads / "Why  Because (3).mp3").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(UIDocumentInteractionControllerTest, CopyToFolderRefusesFoldersThatAreNotThere) {
    struct Case {
        std::string folder;
        std::string reason;
    };
    const fs::path file = home_.path() / "not-a-folder";
    std::ofstream(file) << "x";
    const Case cases[] = {
        {(home_.path() / "Nowhere").string(), "There is no folder " + (home_.path() / "Nowhere").string() + "."},
        {file.string(), "There is no folder " + file.string() + "."},
        {"Downloads", "Give the folder as a full path, such as ~/Downloads."},
        {"", "Give the folder as a full path, such as ~/Downloads."},
    };
    for (const auto& k : cases) {
        std::string why;
        EXPECT_FALSE(FileHandOff::copyFileToFolder(kSong, k.folder, &why)) << k.folder;
        EXPECT_EQ(why, k.reason);
    }
    std::string why;
    EXPECT_FALSE(FileHandOff::copyFileToFolder("/private/var/mobile/tmp/files/missing.mp3", "~/Downloads", &why));
    EXPECT_EQ(why, "There is no file at /private/var/mobile/tmp/files/missing.mp3.");
    EXPECT_TRUE(fs::is_empty(home_.path() / "Downloads"));

    // Through the dialogue the reason is shown.
    auto c = controllerFor(kSong);
    ASSERT_TRUE(c->presentOptionsMenuFromRectInViewAnimated(CGRectZero, screen_->view(), true));
    ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle("Copy to Folder…"));
    std::dynamic_pointer_cast<UIAlertView>(EventInjection::frontAlert())->textFieldAtIndex(0)->setText(cases[0].folder);
    ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle("Copy"));
    auto told = std::dynamic_pointer_cast<UIAlertView>(EventInjection::frontAlert());
    ASSERT_TRUE(told);
    EXPECT_EQ(told->title(), "Could Not Copy");
    EXPECT_EQ(told->message(), "Why  Because.mp3: " + cases[0].reason);
}

TEST_F(UIDocumentInteractionControllerTest, OnAFreshMachineTheOfferedDownloadsFolderIsMadeWhenConfirmed) {
    const fs::path downloads = home_.path() / "Downloads";
    fs::remove(downloads);
    auto c = controllerFor(kSong);
    ASSERT_TRUE(c->presentOptionsMenuFromRectInViewAnimated(CGRectZero, screen_->view(), true));
    ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle("Copy to Folder…"));
    auto ask = std::dynamic_pointer_cast<UIAlertView>(EventInjection::frontAlert());
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->textFieldAtIndex(0)->text(), downloads.string());
    EXPECT_FALSE(fs::exists(downloads)) << "nothing is made before the user confirms";
    ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle("Copy"));
    auto told = std::dynamic_pointer_cast<UIAlertView>(EventInjection::frontAlert());
    ASSERT_TRUE(told);
    EXPECT_EQ(told->title(), "Copied") << told->message().value_or("");
    EXPECT_EQ(read(downloads / "Why  Because.mp3"), "ID3 song bytes");
    EXPECT_TRUE(EventInjection::pressAlertButtonWithTitle("OK"));

    // Another missing folder is not made: a typo stays a typo.
    fs::remove_all(downloads);
    ASSERT_TRUE(c->presentOptionsMenuFromRectInViewAnimated(CGRectZero, screen_->view(), true));
    ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle("Copy to Folder…"));
    std::dynamic_pointer_cast<UIAlertView>(EventInjection::frontAlert())->textFieldAtIndex(0)->setText((home_.path() / "Downlaods").string());
    ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle("Copy"));
    told = std::dynamic_pointer_cast<UIAlertView>(EventInjection::frontAlert());
    ASSERT_TRUE(told);
    EXPECT_EQ(told->title(), "Could Not Copy");
    EXPECT_FALSE(fs::exists(home_.path() / "Downlaods"));
    EXPECT_FALSE(fs::exists(downloads));
}

TEST_F(UIDocumentInteractionControllerTest, OpenInAnAppCopiesIntoItsInboxWhereItHasOne) {
    // Before system 8 the data sit beside the bundle; from 8 on a metadata file names the container.
    app("/private/var/mobile/Applications/B2/Old.app", "com.example.old", "Old", {"public.mp3"});
    app("/private/var/mobile/Containers/Bundle/Application/A1/New.app", "com.example.new", "New", {"public.audio"});
    const std::string data = "/private/var/mobile/Containers/Data/Application/D4";
    fs::create_directories(host(data));
    ASSERT_TRUE(foundation::writePropertyListAtHostPath(foundation::PlistValue::Dictionary{{"MCMMetadataIdentifier", "com.example.new"}},
                                                        host(data) / ".com.apple.mobile_container_manager.metadata.plist"));
    app("/Applications/System.app", "com.example.system", "System", {"public.audio"});

    auto c = controllerFor(kSong);
    for (const char* button : {"Open in Old", "Open in New", "Open in New"}) {
        ASSERT_TRUE(c->presentOptionsMenuFromRectInViewAnimated(CGRectZero, screen_->view(), true));
        ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle(button));
        EXPECT_FALSE(EventInjection::frontAlert()) << button;
    }
    EXPECT_EQ(read(host("/private/var/mobile/Applications/B2/Documents/Inbox/Why  Because.mp3")), "ID3 song bytes");
    EXPECT_EQ(read(host(data + "/Documents/Inbox/Why  Because (2).mp3")), "ID3 song bytes");
    using Sent = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(FileHandOff::sentToApps(), (Sent{{"com.example.old", "/private/var/mobile/Applications/B2/Documents/Inbox/Why  Because.mp3"},
                                               {"com.example.new", data + "/Documents/Inbox/Why  Because.mp3"},
                                               {"com.example.new", data + "/Documents/Inbox/Why  Because (2).mp3"}}));
    EXPECT_EQ(recorder_->calls.back(), "didSend com.example.new");

    // An app without a data folder cannot take it, and the user is told.
    ASSERT_TRUE(c->presentOptionsMenuFromRectInViewAnimated(CGRectZero, screen_->view(), true));
    ASSERT_TRUE(EventInjection::pressAlertButtonWithTitle("Open in System"));
    auto told = std::dynamic_pointer_cast<UIAlertView>(EventInjection::frontAlert());
    ASSERT_TRUE(told);
    EXPECT_EQ(told->message(), "System has no data folder to receive the file.");
    EXPECT_EQ(FileHandOff::sentToApps().size(), 3u);
}

TEST_F(UIDocumentInteractionControllerTest, OnThePadTheMenuStandsAtTheGivenRectangleAndOutlivesItsCaller) {
    useDevice(768, 1024, "pad");
    auto screen = std::make_shared<UIViewController>();
    auto window = show(screen);
    const CGRect row{{0, 600}, {768, 44}};
    {
        auto c = controllerFor(kSong);
        ASSERT_TRUE(c->presentOptionsMenuFromRectInViewAnimated(row, screen->view(), true));
        EXPECT_EQ(c->lastPresentationRect(), row);
    }
    auto sheet = frontSheet();
    ASSERT_TRUE(sheet) << "the controller keeps itself and its menu while the menu is up";
    const CGRect anchor = screen->view()->convertRectToView(row, nullptr);
    const CGRect panel = sheet->panelRect();
    EXPECT_TRUE(panel.origin.y >= anchor.origin.y + anchor.size.height || panel.origin.y + panel.size.height <= anchor.origin.y)
        << "next to the row, not over it";
    EXPECT_FALSE(sheet->showsCancelButton());
    EXPECT_TRUE(EventInjection::pressAlertButtonWithTitle("Open with Default Application"));
    EXPECT_EQ(FileHandOff::desktopOpenedPaths().size(), 1u);
}

}  // namespace
