#pragma once
// The application with no display, driven by calls: the tests, the scripted runs, the terminal front
// end and the desktop window all run it through this class.
//
// A driver installs the process's main loop, makes a device root current, starts the application by its
// delegate class name (UIApplicationLaunch) and from then on owns all of that: at the end (terminate()
// or the destructor) the delegate hears applicationWillTerminate, the user defaults are written, and the
// application, the loop and the device root are taken down again, so the next driver starts afresh.
//
// Time: on DriverClock::Manual the loop runs on a ManualClock that moves only through advanceClock (the
// tests and scripted runs); on DriverClock::Real it runs on the host's clock and advanceClock lets that
// much real time pass while running the loop (the live front ends). Every input operation runs the work
// it caused before it returns (everything due on a manual clock; what is due now on a real one).
//
// Input goes through ui::EventInjection, so touches take the way a finger's would (hit testing, gesture
// recognizers, the views' own handling). Points are in window coordinates (points, not pixels). An
// operation answers false when it found nothing to act on (no such text, row, button or tab), and after
// terminate() every input operation answers false.
//
// One driver per process at a time (there is one main loop; launch refuses while one is installed).
// Create, use and destroy it on one thread, which becomes the main thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/MainLoop.h"
#include "ui/EventInjection.h"
#include "ui/NSIndexPath.h"
#include "ui/UIKitTypes.h"
#include "ui/UIView.h"

namespace ui {
class UIActivityViewController;
class UIApplication;
class UIImagePickerController;
class MFMailComposeViewController;
class UINavigationBar;
class UITabBar;
class UITableView;
class UIViewController;
class UIWindow;
}  // namespace ui

namespace shell {

enum class DriverClock { Manual, Real };

enum class BarButton { Left, Right };

struct DriverOptions {
    // The host folder that holds the device (devicegen::hasDevice). REQUIRED.
    std::filesystem::path deviceRoot;
    // A class registered with ui::registerApplicationDelegateClass.
    std::string delegateClassName;
    DriverClock clock = DriverClock::Manual;
    // Device path of the application bundle (NSBundle::mainBundle). None: kDefaultBundlePath when the
    // device holds it, else no main bundle.
    std::optional<std::string> mainBundlePath;
    // A URL the application is started with (UIApplicationLaunchOptionsURLKey), then delivered to it
    // through application:openURL:options: once it has launched, as the phone does. A text that is no
    // URL is refused by launch.
    std::optional<std::string> launchURL;
};

class HeadlessDriver {
public:
    static constexpr const char* kDefaultBundlePath = "/Applications/Lumarc.app";
    // How long long-press operations hold: above the library lists' 1.0 s and the phone's 0.5 s default.
    static constexpr double kLongPressSeconds = 1.2;
    // How far pullDownFrontTable pulls: beyond the 60 points that start a refresh.
    static constexpr double kPullDistance = 100;

    // Starts the application. None, with the reason in *error, when the device root holds no device or
    // the delegate class is not registered; nothing is left installed then.
    [[nodiscard]] static std::unique_ptr<HeadlessDriver> launch(const DriverOptions& options,
                                                                std::string* error = nullptr);
    ~HeadlessDriver();
    HeadlessDriver(const HeadlessDriver&) = delete;
    HeadlessDriver& operator=(const HeadlessDriver&) = delete;

    // --- the application and its loop
    std::shared_ptr<ui::UIApplication> application() const;
    // The window input goes to (the key window, else the first visible one); none when there is none.
    std::shared_ptr<ui::UIWindow> window() const;
    dispatch::MainLoop& loop() { return *loop_; }
    DriverClock clockMode() const { return options_.clock; }
    const std::filesystem::path& deviceRoot() const { return options_.deviceRoot; }
    // The application's name as the phone shows it under its icon: the main bundle's
    // CFBundleDisplayName, else its CFBundleName, else "Lumarc".
    std::string displayName() const;
    // False after terminate(), or once the application stopped the loop itself.
    bool isRunning() const;
    // Ends the application: applicationWillTerminate, user defaults written. Idempotent; the destructor
    // calls it.
    void terminate();

    // --- time
    // Runs what is due now (and on a manual clock what that makes due now).
    void settle();
    // Manual clock: moves it on, running timed work at its due times. Real clock: runs the loop for
    // that long. Negative values count as 0.
    void advanceClock(double seconds);

    // --- finding things on screen
    // Texts on screen equal to text (or containing it), front-most last: EventInjection::visibleTexts,
    // and the text fields by their text, or by their placeholder while empty.
    std::vector<ui::EventInjection::TextTarget> findTexts(const std::string& text) const;
    std::vector<ui::EventInjection::TextTarget> findTextsContaining(const std::string& part) const;
    bool isShowing(const std::string& text) const { return !findTexts(text).empty(); }
    // The front-most visible table (the shown screen's, or a presented one's); none when none shows.
    std::shared_ptr<ui::UITableView> frontTable() const;
    std::shared_ptr<ui::UINavigationBar> frontNavigationBar() const;
    std::shared_ptr<ui::UITabBar> tabBar() const;
    // The alert or action sheet in front, if any.
    std::shared_ptr<ui::UIView> frontAlert() const;
    // The screen presented modally in front of the others (the window's front-most modal layer); none
    // when no screen is presented. Alerts and popovers are not screens here.
    std::shared_ptr<ui::UIViewController> frontModalScreen() const;
    // Whether input aimed at view can reach it: no modal screen is up, or view lies inside the front
    // one (or in a popover or alert above it).
    bool reachesInput(const std::shared_ptr<ui::UIView>& view) const;
    // The share sheet in front, if any; pressAlertButton reaches its activities (and "Cancel").
    std::shared_ptr<ui::UIActivityViewController> frontShareSheet() const;
    // The image picker on screen (the front-most), if any.
    std::shared_ptr<ui::UIImagePickerController> frontImagePicker() const;
    // The mail composer in front, if any; tapText reaches its Cancel and Send, pressAlertButton its
    // draft sheet.
    std::shared_ptr<ui::MFMailComposeViewController> frontMailComposer() const;
    // The front-most visible view of class T (the last in drawing order); none when none shows.
    template <class T>
    std::shared_ptr<T> frontMostView() const {
        std::shared_ptr<T> found;
        visitVisibleViews([&](const std::shared_ptr<ui::UIView>& v) {
            if (auto t = std::dynamic_pointer_cast<T>(v)) found = t;
        });
        return found;
    }
    // Calls visit for every visible view of the window, back to front.
    void visitVisibleViews(const std::function<void(const std::shared_ptr<ui::UIView>&)>& visit) const;

    // --- input
    bool tap(ui::CGPoint point);
    // Taps the front-most of findTexts(text) (an alert's or sheet's button is pressed).
    bool tapText(const std::string& text);
    // Rows of frontTable(); a row out of view is scrolled to first.
    bool tapRow(const ui::NSIndexPath& indexPath);
    bool tapAccessory(const ui::NSIndexPath& indexPath);
    bool longPress(ui::CGPoint point, double seconds = kLongPressSeconds);
    bool longPressText(const std::string& text, double seconds = kLongPressSeconds);
    bool longPressRow(const ui::NSIndexPath& indexPath, double seconds = kLongPressSeconds);
    // The control of the front table's row titled title (a switch standing as its accessory, a text
    // field or slider in its content): a switch is tapped, so it turns over; a text field is tapped, so
    // it starts editing. False when no such row on screen holds a control.
    bool tapRowControl(const std::string& title);
    // The alert's or sheet's button in front, by index or by title; with neither up, the share sheet's
    // activity in front, by its index (as the screen lists them) or title.
    bool pressAlertButton(ui::NSInteger index);
    bool pressAlertButton(const std::string& title);
    // Keys, to the text field being edited.
    bool typeText(const std::string& text);
    bool pressReturn();
    bool deleteBackward();
    // Scrolls the scroll view under point (scrollFrontTable: the front table) by dy points; dy > 0 shows
    // what is further down. False when nothing scrolled.
    bool scroll(ui::CGPoint point, ui::CGFloat dy);
    bool scrollFrontTable(ui::CGFloat dy);
    // Pulls the front table down from its top by kPullDistance and lets go, as a finger pulls to refresh
    // (its refresh control, or the pull-to-refresh view before 7.0, answers). False without a table.
    bool pullDownFrontTable();
    bool drag(ui::CGPoint from, ui::CGPoint to);
    // The navigation bar's back button; false when it shows none.
    bool goBack();
    bool canGoBack() const;
    bool tapBarButton(BarButton which);
    bool switchTab(ui::NSInteger index);
    bool switchTab(const std::string& title);
    // Taps the thumbnail of photo index (camera-roll order, from 0) in the image picker on screen.
    bool pickPhoto(ui::NSInteger index);

    // Single touch phases, for front ends that follow a real pointer (the desktop window).
    bool touchDown(ui::CGPoint point);
    bool touchMove(ui::CGPoint point);
    bool touchUp(ui::CGPoint point);
    bool touchCancel();

    // --- output
    // The screen as text (ui::dumpScreen).
    std::string dumpScreen() const;
    // The window drawn into a bitmap at scale (0: the device's screen scale); none without a window.
    ui::UIImageRef renderWindow(ui::CGFloat scale = 0) const;
    // renderWindow as a PNG file at a host path, replaced atomically. False when there is no window or
    // the file cannot be written.
    [[nodiscard]] bool writePNG(const std::filesystem::path& hostPath, ui::CGFloat scale = 0) const;
    // dumpScreen() into a host file, replaced atomically.
    [[nodiscard]] bool writeScreenDump(const std::filesystem::path& hostPath) const;

private:
    explicit HeadlessDriver(DriverOptions options);
    // Runs the work an input caused, and passes its answer on.
    bool after(bool result);
    std::function<void(double)> clockAdvancer();

    DriverOptions options_;
    std::unique_ptr<dispatch::MainLoop> loop_;
    std::shared_ptr<dispatch::ManualClock> manualClock_;
    bool terminated_ = false;
    // What was current before, put back at the end.
    std::filesystem::path previousDeviceRoot_;
    std::string previousBundlePath_;
};

// Writes bytes to a host file through a temporary file in the same folder and a rename.
[[nodiscard]] bool writeHostFileAtomically(const std::filesystem::path& hostPath, std::string_view bytes);

}  // namespace shell
