#pragma once
// The sample product of the family: the smallest file-finding product, a harness for the engine's own
// start-up and its file-finding screens. Its delegate derives from the engine's AppDelegate and keeps
// the engine's start-up; the product supplies only the hooks the engine's screens send, each with the
// least behaviour that makes its screen usable:
//  - the Apps list's fileType "audio", the search's extensions (mp3, m4a, aac, wav, aif, aiff, caf)
//    and extraCheck (YES for readable regular files);
//  - the file browser's defaultOpenFileView (the browser at kDefaultFolder);
//  - the About screen's texts (one description line) and no settings buttons.
//
// The platform makes it by its class name, kSampleProductDelegateClassName
// (registerSampleProductAppDelegate). Main thread only.

#include <memory>

#include "DelvoEngine/AppDelegate.h"

namespace delvosample {

inline constexpr const char* kSampleProductDelegateClassName = "SampleProductAppDelegate";
// The product number: none of the numbers the engine's screens tell apart.
inline constexpr std::uint64_t kSampleProductNumber = 20;
// Where the Files tab opens when the application starts without a URL.
inline constexpr const char* kDefaultFolder = "/var/mobile/Media";

class SampleProductAppDelegate : public delvo::AppDelegate {
public:
    // init — sets the product number and installs the product's hooks (the search's initialiser, the
    // About texts).
    SampleProductAppDelegate();

    std::shared_ptr<delvo::AppsTableViewController> newAppsTableViewController() override;
    std::shared_ptr<delvo::PlaceholderFilesTableViewController> newFilesTableViewController() override;
    std::shared_ptr<delvo::PlaceholderQueueTableViewController> newQueueTableViewControllerWithStyle(
        ui::UITableViewStyle style) override;
};

// Registers SampleProductAppDelegate under kSampleProductDelegateClassName (again is harmless).
void registerSampleProductAppDelegate();

// What a run of the sample product leaves in the process (its hooks in the engine's classes), put back
// so that a later start in the same process begins afresh. For programs that start it more than once.
void resetSampleProductState();

}  // namespace delvosample
