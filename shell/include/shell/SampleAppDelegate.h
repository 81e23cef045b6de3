#pragma once
// A small application that shows what the front ends can drive, for use until (and beside) the real
// one: a frame with a banner at the bottom around a tab bar controller with three tabs.
//
//  - "Albums": a navigation stack over a sectioned table (first-letter sections, a section index) of
//    albums with their artist as detail text, a cover image where the album has artwork, and a detail
//    button. A tap opens a sheet ("Delete Artwork", "Show Details", "Cancel"); "Delete Artwork" asks
//    first (an alert with "No" and "Yes"); "Show Details" (and the detail button) pushes a screen with a
//    text field whose text is kept on Return. A long press switches between single and multiple
//    selection. The bar's right button opens an action menu, its left button reloads.
//  - "Songs": a long plain table, for scrolling.
//  - "About": a grouped table; "Show Alert" shows an alert with one button, "Choose Photo" the image
//    picker over the device's photo library.
//
// What the user did is kept in the user defaults, where a test (or a person) can see it after the run:
// kLastSelectionKey (the title of the last album tapped), kDeletedArtworkKey (titles whose artwork was
// deleted, in order), kNoteKeyPrefix + album title (the note typed for it), kPickedPhotoKey (the asset
// URL of the photo last picked) and kTerminatedKey (YES once
// applicationWillTerminate has run). Main thread only.

#include <memory>

#include "ui/UIApplicationDelegate.h"

namespace ui {
class UITabBarController;
class UIWindow;
}  // namespace ui

namespace shell {

inline constexpr const char* kSampleDelegateClassName = "SampleAppDelegate";

class SampleAppDelegate : public ui::UIApplicationDelegate {
public:
    static constexpr const char* kLastSelectionKey = "SampleLastSelection";
    static constexpr const char* kDeletedArtworkKey = "SampleDeletedArtwork";
    static constexpr const char* kNoteKeyPrefix = "SampleNote.";
    static constexpr const char* kPickedPhotoKey = "SamplePickedPhoto";
    static constexpr const char* kTerminatedKey = "SampleTerminated";
    static constexpr const char* kBannerText = "Sample banner";

    bool applicationDidFinishLaunchingWithOptions(ui::UIApplication& application,
                                                  const ui::UIApplicationLaunchOptions& launchOptions) override;
    void applicationWillTerminate(ui::UIApplication& application) override;

    const std::shared_ptr<ui::UIWindow>& window() const { return window_; }
    const std::shared_ptr<ui::UITabBarController>& tabBarController() const { return tabs_; }

private:
    std::shared_ptr<ui::UIWindow> window_;
    std::shared_ptr<ui::UITabBarController> tabs_;
};

// Registers SampleAppDelegate under kSampleDelegateClassName (again is harmless).
void registerSampleAppDelegate();

}  // namespace shell
