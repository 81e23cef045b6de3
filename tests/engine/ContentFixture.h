#pragma once
// The content list's fixtures: app records with file records made by hand in the shared cache helper's
// context, the list shown as a navigation root inside a tab bar controller on the window (sheets show in
// the tab bar controller's view), the sheet or alert in front, and stand-ins for the lists that derive
// from the content list.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DelvoEngine/ContentTableViewController.h"
#include "DelvoEngine/DelvoApp.h"
#include "DelvoEngine/DelvoFile.h"
#include "DelvoEngine/QueueList.h"
#include "SearchFixture.h"
#include "coredata/NSManagedObjectContext.h"
#include "coredata/NSManagedObjectModel.h"
#include "support/RunLoopUntil.h"
#include "ui/UIActionSheet.h"
#include "ui/UINavigationController.h"
#include "ui/UIPasteboard.h"
#include "ui/UITabBarController.h"

namespace enginetest {

// A list that the menus take for the queue list, and the queue list's side of the menus.
class QueueListStandIn : public delvo::ContentTableViewController, public delvo::QueueList {
public:
    QueueListStandIn() : ContentTableViewController(ui::UITableViewStyle::Grouped) {}
    bool isQueueTableViewController() const override { return true; }
    bool queueIsProcessing() const override { return processing; }
    void removeSelectedDelvoFilesFromQueue() override { ++removals; }
    bool processing = false;
    int removals = 0;
};

// A list whose every row names one fixed file, as the folder browser's rows name paths of their own.
class FixedPathList : public delvo::ContentTableViewController {
public:
    explicit FixedPathList(std::shared_ptr<delvo::DelvoApp> app, std::string path)
        : ContentTableViewController(std::move(app)), path_(std::move(path)) {}
    std::shared_ptr<foundation::NSURL> getURLFromIndexPath(const ui::NSIndexPath&) override {
        return foundation::NSURL::fileURLWithPath(path_);
    }

private:
    std::string path_;
};

struct FileSpec {
    std::optional<std::string> name;
    std::string relativePath;
    std::int64_t locationType = 2;
};

class ContentFixture : public SearchFixture {
protected:
    explicit ContentFixture(const devicegen::DeviceOptions& options = deviceOptions("9.3")) : SearchFixture(options) {
        ui::UIPasteboard::resetForTesting();
    }
    ~ContentFixture() override {
        while (auto a = ui::EventInjection::frontAlert()) {
            if (auto sheet = std::dynamic_pointer_cast<ui::UIActionSheet>(a))
                sheet->dismissWithClickedButtonIndexAnimated(sheet->cancelButtonIndex(), false);
            else if (auto alert = std::dynamic_pointer_cast<ui::UIAlertView>(a))
                alert->dismissWithClickedButtonIndexAnimated(0, false);
            else break;
        }
        if (window_) window_->setRootViewController(nullptr);
        ui::UIPasteboard::resetForTesting();
    }

    std::shared_ptr<delvo::DelvoApp> makeApp(const std::optional<std::string>& bundleID, const std::string& name,
                                             const std::vector<FileSpec>& files) {
        auto context = delegate_->cdh()->managedObjectContext();
        auto app = std::dynamic_pointer_cast<delvo::DelvoApp>(
            coredata::NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("AudioApp", context));
        app->setAppName(name);
        app->setBundleID(bundleID);
        for (const auto& spec : files) {
            auto file = std::dynamic_pointer_cast<delvo::DelvoFile>(
                coredata::NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("AudioFile",
                                                                                                     context));
            file->setFileName(spec.name);
            file->setFileRelativePath(spec.relativePath);
            file->setLocationType(spec.locationType);
            file->setDelvoApp(app);
        }
        return app;
    }
    static std::vector<FileSpec> named(const std::vector<std::optional<std::string>>& names) {
        std::vector<FileSpec> specs;
        for (const auto& n : names) specs.push_back({n, "Documents", 2});
        return specs;
    }

    // Shows the list as the root of a navigation controller in a tab bar controller, and loads its view.
    template <class List>
    std::shared_ptr<List> show(std::shared_ptr<List> list) {
        nav_ = ui::UINavigationController::initWithRootViewController(list);
        tabs_ = std::make_shared<ui::UITabBarController>();
        tabs_->setViewControllers({nav_});
        window_->setRootViewController(tabs_);
        (void)list->view();
        list->tableView()->reloadData();
        loop_.runUntilIdle();
        return list;
    }
    std::shared_ptr<delvo::ContentTableViewController> showApp(const std::shared_ptr<delvo::DelvoApp>& app) {
        return show(delvo::ContentTableViewController::initWithDelvoApp(app));
    }

    static std::shared_ptr<ui::UIActionSheet> frontSheet() {
        return std::dynamic_pointer_cast<ui::UIActionSheet>(ui::EventInjection::frontAlert());
    }
    static std::shared_ptr<ui::UIAlertView> frontAlertView() {
        return std::dynamic_pointer_cast<ui::UIAlertView>(ui::EventInjection::frontAlert());
    }
    static std::vector<std::string> buttons(const ui::UIActionSheet& sheet) {
        std::vector<std::string> titles;
        for (ui::NSInteger i = 0; i < sheet.numberOfButtons(); ++i)
            titles.push_back(sheet.buttonTitleAtIndex(i).value_or("?"));
        return titles;
    }
    static std::vector<std::string> buttons(const ui::UIAlertView& alert) {
        std::vector<std::string> titles;
        for (ui::NSInteger i = 0; i < alert.numberOfButtons(); ++i)
            titles.push_back(alert.buttonTitleAtIndex(i).value_or("?"));
        return titles;
    }
    // Runs the loop until a search started by the list has shown its result (the search is a real thread).
    void waitForSearchResult() {
        ASSERT_TRUE(testsupport::runLoopUntil(loop_.loop(), [&] {
            auto a = frontAlertView();
            return a && a->title() && a->title()->find("Search Complete") != std::string::npos;
        }));
        // The search's task ends after it handed the result over; it holds the Apps list until then.
        if (auto queue = list_->fileSearchQueue()) dispatch::dispatch_sync(queue, [] {});
        loop_.runUntilIdle();
    }
    // Presses a button of the sheet in front by its title.
    static void press(const std::string& title) {
        ASSERT_TRUE(ui::EventInjection::pressAlertButtonWithTitle(title)) << title;
    }

    std::shared_ptr<ui::UINavigationController> nav_;
    std::shared_ptr<ui::UITabBarController> tabs_;
};

}  // namespace enginetest
