#pragma once
// PLACEHOLDER screen for the engine's start-up, standing for the file browser
// (FilesTableViewController) until that class is in the engine. It carries only what the start-up and
// the URL opening send it; the start-up switches to the real class, and this goes, as soon as it is
// there.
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

}  // namespace delvo
