#pragma once
// PLACEHOLDER screens for the engine's start-up, standing for the file browser
// (FilesTableViewController) and the Queue list (QueueTableViewController) until those classes are in
// the engine. Each carries only what the start-up and the URL opening send it; the start-up switches to
// the real classes, and these go, as soon as they are there.
//
// Owned through std::shared_ptr. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "DelvoEngine/GenericTableViewController.h"

namespace delvo {

// PLACEHOLDER for FilesTableViewController: a browser that lists nothing.
class PlaceholderFilesTableViewController : public GenericTableViewController {
public:
    // init: the browser at "/" (no listing yet).
    PlaceholderFilesTableViewController();

    // Product hook: opens the product's default folder. Sent by the start-up when the application was
    // launched without a URL.
    virtual void defaultOpenFileView() = 0;

    // Opens the browser at path; the placeholder only keeps the path (openedPath) and shows its last
    // component as the title of the browser's screen.
    void buildViewControllerStackFromPath(const std::string& path);
    const std::optional<std::string>& openedPath() const { return openedPath_; }

    const std::string& path() const { return path_; }

private:
    std::string path_ = "/";
    std::optional<std::string> openedPath_;
};

// PLACEHOLDER for QueueTableViewController: a list without rows.
class PlaceholderQueueTableViewController : public GenericTableViewController {
public:
    explicit PlaceholderQueueTableViewController(ui::UITableViewStyle style);

    // The background helper of the queue's work; the placeholder has none.
    void initCoreDataHelperBackground() {}
    // The Queue tab's badge; the placeholder keeps only whether an update was asked for.
    void setTabbarBadge(bool force) { badgeUpdates_ += force ? 1 : 0; }
    int forcedBadgeUpdates() const { return badgeUpdates_; }

private:
    int badgeUpdates_ = 0;
};

}  // namespace delvo
