#pragma once
// The file search's fixtures: a device of a chosen system version with the assembled cache model in
// its application bundle, a small test product (its search accepts mp3, m4a, aac, wav, aif, aiff and
// caf, and its extraCheck keeps readable regular files; its Apps list's fileType is "audio"), the
// shared delegate with the cache helper and the Apps list, the content lists' product hooks
// (TestContentHooks), and helpers that install apps by hand as
// the phone keeps them.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DelvoEngine/AppDelegate.h"
#include "DelvoEngine/AppsTableViewController.h"
#include "DelvoEngine/ContentTableViewController.h"
#include "DelvoEngine/CoreDataHelper.h"
#include "DelvoEngine/FileSearch.h"
#include "apps/AppFolders.h"
#include "devicegen/DeviceGenerator.h"
#include "dispatch/TestMainLoop.h"
#include "foundation/DeviceRoot.h"
#include "foundation/NSBundle.h"
#include "foundation/NSFileManager.h"
#include "foundation/PropertyList.h"
#include "foundation/SystemVersion.h"
#include "support/AppBundle.h"
#include "support/TestDeviceRoot.h"
#include "ui/EventInjection.h"
#include "ui/UIAlertView.h"
#include "ui/UIApplication.h"
#include "ui/UIScreen.h"
#include "ui/UIWindow.h"

namespace enginetest {

class AudioFileSearch : public delvo::FileSearch {
public:
    void defineExtensions() override {
        for (const char* e : {"mp3", "m4a", "aac", "wav", "aif", "aiff", "caf"}) extensions().push_back(e);
    }
    bool extraCheck(const std::string& fullPath) override {
        auto host = foundation::DeviceRoot::resolve(fullPath);
        return host && std::filesystem::is_regular_file(*host) && foundation::NSFileManager::defaultManager()->isReadableFileAtPath(fullPath);
    }
};

// The Apps list of the test product; it records the load screen's texts.
class TestAppsList : public delvo::AppsTableViewController {
public:
    void initHelper() override { setFileType(std::string("audio")); }
    void addTextToLoadScreen(const std::string& text) override {
        texts.push_back(text);
        AppsTableViewController::addTextToLoadScreen(text);
    }
    std::vector<std::string> texts;
};

// The test product's hooks of the content list and its subclasses: an add-to submenu ("Add to..." with
// "Playlist" and "Favourites") and a record of every hook sent, as "<hook>" or "<hook> <tag> <index>".
// A product of its own (the sample product) supplies the same hooks the same way.
class TestContentHooks : public delvo::ContentProductHooks {
public:
    static delvo::ContentMenuEntry addToMenu() {
        return delvo::ContentMenuEntry::submenu("Add to...", {delvo::ContentMenuEntry::text("Playlist"), delvo::ContentMenuEntry::text("Favourites")});
    }
    void initHelper(delvo::ContentTableViewController&) override { calls.emplace_back("initHelper"); }
    void viewDidLoadHelper(delvo::ContentTableViewController&) override { calls.emplace_back("viewDidLoadHelper"); }
    void initActionSheetMenusHelper(delvo::ContentTableViewController& list) override {
        calls.emplace_back("initActionSheetMenusHelper");
        if (withAddToMenu) list.setAddToMenu(addToMenu());
    }
    void actionSheetHelperClickedButtonAtIndex(delvo::ContentTableViewController&, ui::UIActionSheet& sheet, ui::NSInteger index) override {
        calls.push_back("actionSheetHelper " + std::to_string(sheet.tag()) + " " + std::to_string(index));
    }
    void helperForAlertViewDidDismissWithButtonIndex(delvo::ContentTableViewController&, ui::UIAlertView& alert, ui::NSInteger index) override {
        calls.push_back("helperForAlertView " + std::to_string(alert.tag()) + " " + std::to_string(index));
    }
    bool withAddToMenu = true;
    std::vector<std::string> calls;
};

inline devicegen::DeviceOptions deviceOptions(const std::string& version, bool stash = false) {
    devicegen::DeviceOptions o;
    o.systemVersion = version;
    o.stashedFolders = stash;
    return o;
}

class SearchFixture : public ::testing::Test {
protected:
    explicit SearchFixture(const devicegen::DeviceOptions& options = deviceOptions("9.3")) : device_(options) {
        const std::string bundlePath = "/Library/TestBundles/Tunes.app";  // not an installed app
        auto host = device_.hostPath(bundlePath);
        std::filesystem::create_directories(host);
        for (const char* resource : {"DelvoDataModel.momd", "DelvoEngine.bundle"})
            std::filesystem::copy(testsupport::assembledAppBundle() / resource, host / resource, std::filesystem::copy_options::recursive);
        EXPECT_TRUE(foundation::writePropertyListAtHostPath(
            foundation::PlistValue::Dictionary{{"CFBundleName", "App"}, {"CFBundleIdentifier", "net.delvo.searchtest"}}, host / "Info.plist"));
        foundation::NSBundle::setMainBundlePath(bundlePath);
        window_ = std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds());
        window_->makeKeyAndVisible();

        delvo::FileSearch::setProductInitialiser([](const std::shared_ptr<delvo::CoreDataHelper>& helper) {
            auto search = std::make_shared<AudioFileSearch>();
            search->init();
            // Its own context over the same store, for the search's queue.
            search->setCoreDataHelper(helper->copy());
            return std::static_pointer_cast<delvo::FileSearch>(search);
        });
        delegate_ = std::make_shared<delvo::AppDelegate>();
        ui::UIApplication::sharedApplication()->setDelegate(delegate_);
        auto cdh = delvo::CoreDataHelper::init();
        cdh->setInitialDirectoryPath();
        delegate_->setCdh(cdh);
        list_ = std::make_shared<TestAppsList>();
        list_->init();
        cdh->setEntityName(std::string("AudioApp"));
        cdh->setSortKeyNamesAndSorters({{"appName", "localizedCaseInsensitiveCompare:"}, {"bundleID", "localizedCaseInsensitiveCompare:"}});
        cdh->setPredicate(coredata::NSPredicate::predicateWithFormat("delvoFiles.@count > 0"));
        cdh->setSectionNameKeyPath(std::string("uppercaseFirstLetterOfName"));
        cdh->setFetchedResultsControllerDelegate(list_);
        list_->setCoreDataHelper(cdh);
        delegate_->setAppsTableViewController(list_);
        contentHooks_ = std::make_shared<TestContentHooks>();
        delvo::ContentTableViewController::setProductHooks(contentHooks_);
    }
    ~SearchFixture() override {
        while (auto a = std::dynamic_pointer_cast<ui::UIAlertView>(ui::EventInjection::frontAlert())) a->dismissWithClickedButtonIndexAnimated(0, false);
        delvo::FileSearch::setProductInitialiser(nullptr);
        delvo::ContentTableViewController::setProductHooks(nullptr);
        // The shared helper holds its query's delegate, the list, which holds the helper.
        if (list_->coreDataHelper()) list_->coreDataHelper()->setFetchedResultsControllerDelegate(nullptr);
        ui::UIApplication::resetSharedApplication();
        foundation::NSBundle::setMainBundlePath("");
    }

    // Writes a file (the folders on the way too) at a device path.
    void file(const std::string& devicePath, const std::string& contents = "data") {
        auto host = device_.hostRoot() / devicePath.substr(1);
        std::filesystem::create_directories(host.parent_path());
        std::ofstream(host, std::ios::binary) << contents;
    }
    void link(const std::string& target, const std::string& devicePath) {
        auto host = device_.hostRoot() / devicePath.substr(1);
        std::filesystem::create_directories(host.parent_path());
        std::filesystem::create_symlink(target, host);
    }
    static void writeInfo(const std::filesystem::path& bundle, const std::string& id, const std::string& name) {
        std::filesystem::create_directories(bundle);
        EXPECT_TRUE(foundation::writePropertyListAtHostPath(
            foundation::PlistValue::Dictionary{{"CFBundleIdentifier", id}, {"CFBundleDisplayName", name}}, bundle / "Info.plist"));
    }
    struct UserApp {
        std::string bundle;  // device path of the bundle folder
        std::string data;    // device path of the data folder
    };
    // A user app as the device's system keeps it: below 8.0 its data beside the bundle in one UUID
    // folder, from 8.0 in a data container with the container manager's metadata.
    UserApp userApp(const std::string& id, const std::string& name, const std::string& uuid) {
        const auto version = foundation::SystemVersion::current();
        UserApp app;
        app.bundle = std::string(apps::userBundleFolder(version)) + "/" + uuid + "/" + name + ".app";
        writeInfo(device_.hostRoot() / app.bundle.substr(1), id, name);
        if (!apps::hasContainers(version)) {
            app.data = std::string(apps::kLegacyUserApplicationsFolder) + "/" + uuid;
        } else {
            app.data = std::string(apps::kDataContainersFolder) + "/D" + uuid;
            auto host = device_.hostRoot() / app.data.substr(1);
            std::filesystem::create_directories(host);
            EXPECT_TRUE(foundation::writePropertyListAtHostPath(foundation::PlistValue::Dictionary{{std::string(apps::kContainerMetadataIdentifierKey), id}},
                                                                host / std::string(apps::kContainerMetadataFileName)));
        }
        std::filesystem::create_directories(device_.hostRoot() / app.data.substr(1) / "Documents");
        return app;
    }
    std::string systemApp(const std::string& id, const std::string& name) {
        const std::string bundle = "/Applications/" + name + ".app";
        writeInfo(device_.hostPath(bundle), id, name);
        return bundle;
    }

    testsupport::TestDeviceRoot device_;
    dispatch::TestMainLoop loop_;
    std::shared_ptr<ui::UIWindow> window_;
    std::shared_ptr<delvo::AppDelegate> delegate_;
    std::shared_ptr<TestAppsList> list_;
    std::shared_ptr<TestContentHooks> contentHooks_;
};

}  // namespace enginetest
