// The Songs list's media file export on generated libraries: the plain export through the options menu
// or the share sheet, the zipped export behind the progress overlay, the anchors on phone and pad, the
// failures on the way, and the toolbar that offers both exports.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "support/AppTestSupport.h"
#include "support/ExportTestSupport.h"
#include "app/MediaFileExport.h"
#include "app/MusicLibraryHelper.h"
#include "app/ViewController.h"
#include "foundation/DeviceProfile.h"
#include "foundation/NSLog.h"
#include "kit/ProgressOverlay.h"
#include "ui/EventInjection.h"
#include "ui/FileHandOff.h"
#include "ui/ScreenDump.h"
#include "ui/UIActionSheet.h"
#include "ui/UIActivityViewController.h"
#include "ui/UIAlertView.h"
#include "ui/UINavigationController.h"
#include "ui/UIScreen.h"
#include "support/NoDesktopHome.h"
#include "ui/UIWindow.h"

namespace apptest {
namespace {

using namespace exporttest;
using lumarc::ViewController;
using ui::NSIndexPath;

class ViewControllerExportTest : public AppTest {
protected:
    ViewControllerExportTest() { ui::FileHandOff::resetForTesting(); }
    ~ViewControllerExportTest() override { ui::FileHandOff::resetForTesting(); }

    // The Songs list (or another type) of a library of local songs, shown in a navigation controller.
    void showList(const std::string& idiom = "phone", std::int32_t type = lumarc::MusicLibraryHelper::kSongs, int songs = 30) {
        auto options = librarygen::fixtureLibraryOptions(*librarygen::SystemVersion::parse("9.3"));
        options.songCount = songs;
        options.albumCount = 3;
        options.edgeCases = false;
        useLibrary("9.3", options);
        if (idiom == "pad") {
            ASSERT_TRUE(foundation::writePropertyListAtHostPath(
                foundation::PlistValue::Dictionary{{"Idiom", "pad"}, {"ScreenWidth", 768}, {"ScreenHeight", 1024}},
                hostRoot() / "DeviceProfile.plist"));
            foundation::DeviceProfile::reload();
        }
        installMainBundle(hostRoot());
        setCloudShown(true);
        vc_ = ViewController::initWithArtworkType(type);
        nav_ = ui::UINavigationController::initWithRootViewController(vc_);
        window_ = std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds());
        window_->setRootViewController(nav_);
        window_->makeKeyAndVisible();
        loop_.runUntilIdle();
    }

    ui::UITableView& table() { return *vc_->tableView(); }

    // The rows of songs with a file on the device (the library also has songs in the cloud), in order.
    std::vector<NSIndexPath> rows() {
        std::vector<NSIndexPath> out;
        for (ui::NSInteger s = 0; s < table().numberOfSections(); ++s) {
            for (ui::NSInteger r = 0; r < table().numberOfRowsInSection(s); ++r) {
                auto entry = vc_->getItemAtPosition({s, r});
                const auto media = entry ? entry->mediaPath() : std::nullopt;
                if (media && !media->empty() && fs::exists(hostPath("/private/var/mobile/Media/" + *media))) out.emplace_back(s, r);
            }
        }
        EXPECT_GE(out.size(), 10u);
        return out;
    }
    // The song file of a row, on the host.
    fs::path songFile(const NSIndexPath& row) {
        return hostPath("/private/var/mobile/Media/" + *vc_->getItemAtPosition(row)->mediaPath());
    }
    std::string title(const NSIndexPath& row) { return *vc_->getItemAtPosition(row)->title(); }

    // Multiple selection with these rows selected, in this order.
    void select(const std::vector<NSIndexPath>& selection) {
        vc_->setMultipleSelectionMode(true);
        table().setEditing(true);
        table().selectRowAtIndexPathAnimatedScrollPosition(std::nullopt, false, ui::UITableViewScrollPosition::None);
        for (const auto& row : selection) table().selectRowAtIndexPathAnimatedScrollPosition(row, false, ui::UITableViewScrollPosition::None);
        ASSERT_EQ(table().indexPathsForSelectedRows(), selection);
    }

    // Lets the zipping job on the screen's queue finish and its last step run on the main queue.
    void finishZipping() {
        dispatch::dispatch_sync(vc_->backgroundThread(), [] {});
        loop_.runUntilIdle();
    }

    std::shared_ptr<ui::UIActionSheet> frontSheet() {
        return std::dynamic_pointer_cast<ui::UIActionSheet>(ui::EventInjection::frontAlert());
    }
    std::shared_ptr<ui::UIAlertView> frontAlert() {
        return std::dynamic_pointer_cast<ui::UIAlertView>(ui::EventInjection::frontAlert());
    }
    bool overlayShown() { return kit::ProgressOverlay::HUDForView(vc_->view()->superview()) != nullptr; }

    static ino_t inode(const fs::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
    }

    testsupport::NoDesktopHome home_;
    std::shared_ptr<ViewController> vc_;
    std::shared_ptr<ui::UINavigationController> nav_;
    std::shared_ptr<ui::UIWindow> window_;
};

TEST(ViewControllerSanitize, RemovesTheNineCharactersOnly) {
    EXPECT_EQ(ViewController::_sanitizeFileNameString("Why? / Because"), "Why  Because");
    EXPECT_EQ(ViewController::_sanitizeFileNameString("Mr. Blue Sky: Live"), "Mr. Blue Sky: Live");
    EXPECT_EQ(ViewController::_sanitizeFileNameString("<a|b*c\\d%e\"f>"), "abcdef");
}

TEST_F(ViewControllerExportTest, OneRowOpensTheOptionsMenuForItsLinkFromTheScreensViewOnThePhone) {
    showList();
    const auto row = rows()[4];
    vc_->getItemAtPosition(row)->setTitle(std::string("Why? / Because"));
    select({row});
    vc_->activityViewForCurrentSelections();

    auto doc = vc_->docController();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->delegate(), vc_);
    // The folder ends with "/" and the name is joined with another one, as the link path is built.
    EXPECT_EQ(doc->URL()->path(), std::string(kLinkFolder) + "/Why  Because.mp3");
    EXPECT_TRUE(doc->visibleMenu());
    EXPECT_EQ(frontSheet(), doc->visibleMenu());
    EXPECT_EQ(doc->lastPresentationView(), vc_->view());
    EXPECT_EQ(doc->lastPresentationRect(), ui::CGRectZero);
    EXPECT_FALSE(vc_->presentedViewController()) << "no share sheet for one row";
    EXPECT_EQ(inode(hostPath(doc->URL()->path())), inode(songFile(row))) << "a hard link of the song file";
    struct stat st {};
    ASSERT_EQ(::stat(hostPath(kLinkFolder).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);

    // A second export of the same song keeps its link and opens the menu again.
    frontSheet()->dismissWithClickedButtonIndexAnimated(frontSheet()->cancelButtonIndex(), false);
    vc_->activityViewForCurrentSelections();
    EXPECT_EQ(inode(hostPath(vc_->docController()->URL()->path())), inode(songFile(row)));
    EXPECT_TRUE(vc_->docController()->visibleMenu());
    EXPECT_FALSE(frontAlert()) << "nothing went wrong";
}

TEST_F(ViewControllerExportTest, OneRowOnThePadOpensTheMenuAtTheRow) {
    showList("pad");
    const auto row = rows()[2];
    select({row});
    vc_->activityViewForCurrentSelections();
    auto doc = vc_->docController();
    ASSERT_TRUE(doc && doc->visibleMenu());
    EXPECT_EQ(doc->lastPresentationView(), vc_->tableView());
    EXPECT_EQ(doc->lastPresentationRect(), table().rectForRowAtIndexPath(row));
}

TEST_F(ViewControllerExportTest, SeveralRowsGoToTheShareSheetInSelectionOrder) {
    for (const std::string idiom : {"phone", "pad"}) {
        showList(idiom);
        const auto all = rows();
        const std::vector<NSIndexPath> selection{all[7], all[1], all[3]};
        select(selection);
        vc_->activityViewForCurrentSelections();
        auto sheet = std::dynamic_pointer_cast<ui::UIActivityViewController>(vc_->presentedViewController());
        ASSERT_TRUE(sheet) << idiom;
        ASSERT_EQ(sheet->activityItems().size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            const auto& url = sheet->activityItems()[i];
            EXPECT_TRUE(url->isFileURL());
            EXPECT_EQ(url->lastPathComponent(), lumarc::sanitizeFileNameString(title(selection[i])) + ".mp3");
            EXPECT_EQ(inode(hostPath(url->path())), inode(songFile(selection[i])));
        }
        auto popover = sheet->popoverPresentationController();
        ASSERT_TRUE(popover);
        if (idiom == "pad") {
            EXPECT_EQ(popover->sourceView(), vc_->view()->superview());
            EXPECT_EQ(popover->sourceRect(), ui::CGRectZero);
        } else {
            EXPECT_FALSE(popover->sourceView()) << "the phone's sheet has no anchor";
        }
        EXPECT_FALSE(vc_->docController()) << "the share sheet does not replace docController";
        EXPECT_TRUE(sheet->cancel());
    }
}

TEST_F(ViewControllerExportTest, NoRowGivesAnEmptyShareSheetAndAnEmptyArchiveAnchoredAtTheLastVisibleRow) {
    showList("pad");
    vc_->activityViewForCurrentSelections();
    auto sheet = std::dynamic_pointer_cast<ui::UIActivityViewController>(vc_->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->activityItems().empty());
    ASSERT_TRUE(sheet->cancel());

    vc_->activityViewForCurrentSelectionsZipped();
    finishZipping();
    EXPECT_TRUE(archiveEntries(hostPath(kArchivePath)).empty());
    auto doc = vc_->docController();
    ASSERT_TRUE(doc && doc->visibleMenu());
    EXPECT_EQ(doc->URL()->path(), kArchivePath);
    const auto visible = table().indexPathsForVisibleRows();
    ASSERT_FALSE(visible.empty());
    EXPECT_EQ(doc->lastPresentationRect(), table().rectForRowAtIndexPath(visible.back()));
}

TEST_F(ViewControllerExportTest, RowsOfEqualNamesKeepTheirOwnSongs) {
    showList();
    const auto all = rows();
    const std::vector<NSIndexPath> selection{all[0], all[5]};
    for (const auto& row : selection) vc_->getItemAtPosition(row)->setTitle(std::string("Same"));
    select(selection);

    vc_->activityViewForCurrentSelections();
    auto sheet = std::dynamic_pointer_cast<ui::UIActivityViewController>(vc_->presentedViewController());
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->activityItems().size(), 2u);
    EXPECT_EQ(sheet->activityItems()[0]->lastPathComponent(), "Same.mp3");
    EXPECT_EQ(sheet->activityItems()[1]->lastPathComponent(), "Same (2).mp3");
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(inode(hostPath(sheet->activityItems()[i]->path())), inode(songFile(selection[i])));
    ASSERT_TRUE(sheet->cancel());
    EXPECT_TRUE(table().indexPathsForSelectedRows().empty()) << "the list clears its selection when it comes back";
    select(selection);

    vc_->activityViewForCurrentSelectionsZipped();
    finishZipping();
    EXPECT_EQ(archiveEntries(hostPath(kArchivePath)),
              (Entries{{"Same.mp3", readHost(songFile(selection[0]))}, {"Same (2).mp3", readHost(songFile(selection[1]))}}));
}

TEST_F(ViewControllerExportTest, ZippedExportWorksBehindTheOverlayAndReplacesTheArchive) {
    showList();
    const auto all = rows();
    select({all[2], all[9], all[4]});
    vc_->activityViewForCurrentSelectionsZipped();
    ASSERT_TRUE(overlayShown()) << "the overlay is up while the job runs";
    EXPECT_NE(ui::dumpScreen().find("Label: \"Zipping files\""), std::string::npos);
    // The rows selected when the export began are the ones exported.
    table().selectRowAtIndexPathAnimatedScrollPosition(std::nullopt, false, ui::UITableViewScrollPosition::None);
    finishZipping();
    EXPECT_FALSE(overlayShown());
    Entries expected;
    for (const auto& row : {all[2], all[9], all[4]}) {
        expected.emplace_back(lumarc::sanitizeFileNameString(title(row)) + ".mp3", readHost(songFile(row)));
    }
    EXPECT_EQ(archiveEntries(hostPath(kArchivePath)), expected);
    auto doc = vc_->docController();
    ASSERT_TRUE(doc && doc->visibleMenu());
    EXPECT_EQ(doc->URL()->path(), kArchivePath);
    EXPECT_EQ(doc->lastPresentationView(), vc_->view()) << "phone: from the screen's view";
    EXPECT_EQ(doc->lastPresentationRect(), ui::CGRectZero);
    doc->dismissMenuAnimated(false);

    // A second zipped export replaces the archive.
    select({all[6]});
    vc_->activityViewForCurrentSelectionsZipped();
    finishZipping();
    EXPECT_EQ(archiveEntries(hostPath(kArchivePath)),
              (Entries{{lumarc::sanitizeFileNameString(title(all[6])) + ".mp3", readHost(songFile(all[6]))}}));
    EXPECT_NE(vc_->docController(), doc) << "each export makes its own controller";
    EXPECT_EQ(folderNames(hostPath(kArchivePath).parent_path()), std::vector<std::string>{"LumarcFiles.zip"});
}

TEST_F(ViewControllerExportTest, OnThePadTheMenuStandsAtTheLastSelectedRowOrTheLastVisibleOne) {
    showList("pad", lumarc::MusicLibraryHelper::kSongs, 60);
    const auto all = rows();
    select({all[3], all[1]});
    vc_->activityViewForCurrentSelectionsZipped();
    finishZipping();
    auto doc = vc_->docController();
    ASSERT_TRUE(doc && doc->visibleMenu());
    EXPECT_EQ(doc->lastPresentationView(), vc_->tableView());
    EXPECT_EQ(doc->lastPresentationRect(), table().rectForRowAtIndexPath(all[1]));
    doc->dismissMenuAnimated(false);

    // The last selected row scrolled out of view while the job ran: the last visible row instead.
    vc_->activityViewForCurrentSelectionsZipped();
    table().scrollToRowAtIndexPathAtScrollPositionAnimated(all.back(), ui::UITableViewScrollPosition::Bottom, false);
    const auto visible = table().indexPathsForVisibleRows();
    ASSERT_EQ(std::find(visible.begin(), visible.end(), all[1]), visible.end());
    finishZipping();
    doc = vc_->docController();
    ASSERT_TRUE(doc && doc->visibleMenu());
    EXPECT_EQ(doc->lastPresentationRect(), table().rectForRowAtIndexPath(visible.back()));
    EXPECT_EQ(archiveEntries(hostPath(kArchivePath)).size(), 2u);
}

TEST_F(ViewControllerExportTest, AMissingSongIsNamedAndTheOthersAreStillExported) {
    showList();
    const auto all = rows();
    const std::vector<NSIndexPath> selection{all[1], all[2], all[3]};
    select(selection);
    const std::string gone = title(all[2]);
    fs::remove(songFile(all[2]));

    vc_->activityViewForCurrentSelections();
    auto sheet = std::dynamic_pointer_cast<ui::UIActivityViewController>(vc_->presentedViewController());
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->activityItems().size(), 2u) << "no URL of a link that was not made";
    ASSERT_TRUE(frontAlert());
    EXPECT_EQ(frontAlert()->title(), "Some Songs Not Exported");
    EXPECT_EQ(frontAlert()->message(), "These songs could not be exported:\n" + gone);
    ASSERT_TRUE(ui::EventInjection::pressAlertButtonWithTitle("OK"));
    ASSERT_TRUE(sheet->cancel());
    select(selection);

    vc_->activityViewForCurrentSelectionsZipped();
    finishZipping();
    EXPECT_FALSE(overlayShown());
    const auto entries = archiveEntries(hostPath(kArchivePath));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].second, readHost(songFile(all[3])));
    ASSERT_TRUE(frontAlert());
    EXPECT_EQ(frontAlert()->message(), "These songs could not be exported:\n" + gone);
    ASSERT_TRUE(ui::EventInjection::pressAlertButtonWithTitle("OK"));
    EXPECT_TRUE(vc_->docController()->visibleMenu()) << "the archive of the others is offered";

    // Nothing left to export: no menu and no sheet, only the reason.
    vc_->docController()->dismissMenuAnimated(false);
    select({all[2]});
    vc_->activityViewForCurrentSelections();
    EXPECT_FALSE(vc_->presentedViewController());
    EXPECT_FALSE(frontSheet());
    ASSERT_TRUE(frontAlert());
    EXPECT_EQ(frontAlert()->message(), "None of the selected songs could be exported.");
}

TEST_F(ViewControllerExportTest, AnArchiveThatCannotBeWrittenIsNotOfferedAndTheOverlayGoes) {
    showList();
    const auto all = rows();
    select({all[0], all[1]});
    // Something else where the archive folder should be.
    ASSERT_TRUE(lumarc::createMediaFileExportFolder(lumarc::mediaFileExportLinkFolder()));
    std::ofstream(hostPath("/private/var/mobile/tmp/com.example.lumarc/zip")) << "in the way";
    foundation::NSLogCapture log;
    vc_->activityViewForCurrentSelectionsZipped();
    finishZipping();
    EXPECT_FALSE(overlayShown());
    EXPECT_TRUE(log.contains("Error creating zip archive"));
    EXPECT_FALSE(vc_->docController());
    EXPECT_FALSE(frontSheet());
    ASSERT_TRUE(frontAlert());
    EXPECT_EQ(frontAlert()->title(), "Export Failed");
    EXPECT_EQ(frontAlert()->message(), "The zip archive could not be written.");
    EXPECT_TRUE(fs::exists(songFile(all[0])) && fs::exists(songFile(all[1]))) << "nothing lost";
}

TEST_F(ViewControllerExportTest, AFullDiskKeepsTheLastArchiveWholeAndOffersNothing) {
    showList();
    const auto all = rows();
    ASSERT_TRUE(lumarc::createMediaFileExportFolder(lumarc::mediaFileExportArchiveFolder()));
    MountedFolder disk(hostPath(lumarc::mediaFileExportArchiveFolder()), "size=96k,mode=0755");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs CAP_SYS_ADMIN)";
    select({all[0]});
    vc_->activityViewForCurrentSelectionsZipped();
    finishZipping();
    ASSERT_TRUE(vc_->docController());
    vc_->docController()->dismissMenuAnimated(false);
    const std::string before = readHost(hostPath(kArchivePath));

    // A song larger than the disk.
    std::ofstream(songFile(all[1]), std::ios::binary) << randomBytes(400000, 9);
    select({all[0], all[1]});
    auto previous = vc_->docController();
    vc_->activityViewForCurrentSelectionsZipped();
    finishZipping();
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(vc_->docController(), previous) << "no menu for this export";
    EXPECT_FALSE(frontSheet());
    ASSERT_TRUE(frontAlert());
    EXPECT_EQ(frontAlert()->message(), "The zip archive could not be written.");
    EXPECT_TRUE(readHost(hostPath(kArchivePath)) == before);
    EXPECT_EQ(folderNames(hostPath(kArchivePath).parent_path()), std::vector<std::string>{"LumarcFiles.zip"});
}

TEST_F(ViewControllerExportTest, TheToolbarOffersBothExportsWhileSongsAreSelected) {
    showList();
    const auto all = rows();
    EXPECT_TRUE(nav_->isToolbarHidden());
    select({all[0]});
    vc_->updateExportToolbar();
    ASSERT_FALSE(nav_->isToolbarHidden());
    const std::string dump = ui::dumpScreen();
    EXPECT_NE(dump.find("Button: \"Export\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("Button: \"Export as zip\""), std::string::npos) << dump;

    ASSERT_TRUE(ui::EventInjection::tapText("Export"));
    ASSERT_TRUE(vc_->docController());
    EXPECT_TRUE(vc_->docController()->visibleMenu()) << "one row: the options menu";
    vc_->docController()->dismissMenuAnimated(false);

    ASSERT_TRUE(ui::EventInjection::tapText("Export as zip"));
    EXPECT_TRUE(overlayShown());
    const auto before = vc_->docController();
    ui::EventInjection::tapText("Export");
    EXPECT_EQ(vc_->docController(), before) << "the overlay covers the toolbar: no second export";
    finishZipping();
    EXPECT_EQ(vc_->docController()->URL()->path(), kArchivePath);
    vc_->docController()->dismissMenuAnimated(false);

    // Deselecting the last selected row takes the toolbar away.
    ASSERT_TRUE(ui::EventInjection::tapRow(table(), all[0]));
    EXPECT_TRUE(table().indexPathsForSelectedRows().empty());
    EXPECT_TRUE(nav_->isToolbarHidden());

    // Not in single selection, and not on the other lists.
    vc_->setMultipleSelectionMode(false);
    vc_->updateExportToolbar();
    EXPECT_TRUE(nav_->isToolbarHidden());
    showList("phone", lumarc::MusicLibraryHelper::kAlbums);
    select({NSIndexPath(0, 0)});
    vc_->updateExportToolbar();
    EXPECT_TRUE(nav_->isToolbarHidden());
}

TEST_F(ViewControllerExportTest, ALongPressIntoMultipleSelectionBringsTheToolbar) {
    showList();
    const auto all = rows();
    ASSERT_TRUE(ui::EventInjection::longPressRow(table(), all[0], 1.1, [&](double s) { loop_.advanceBySeconds(s); }));
    loop_.advanceBySeconds(0.5);
    EXPECT_FALSE(table().indexPathsForSelectedRows().empty());
    EXPECT_FALSE(nav_->isToolbarHidden());
    ASSERT_TRUE(ui::EventInjection::tapRow(table(), all[0]));
    EXPECT_TRUE(nav_->isToolbarHidden()) << "no row selected: no toolbar";
    ASSERT_TRUE(ui::EventInjection::tapRow(table(), all[1]));
    EXPECT_FALSE(nav_->isToolbarHidden());
}

}  // namespace
}  // namespace apptest
