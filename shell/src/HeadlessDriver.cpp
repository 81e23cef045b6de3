/*
 * Runs an application without a display: it launches a delegate class against a device folder,
 * injects input, lets the main loop work and reads the result as text or PNG. The device root,
 * bundle path, standard defaults and shared application belong to the whole process, so the
 * constructor sets them and the destructor puts back the saved root and bundle. Input methods
 * refuse once the driver has stopped, and otherwise inject an event and settle the loop, so that a
 * caller sees the screen after the queued work. Finding methods walk the window's visible views
 * and supply the points that the input methods tap.
 */
#include "shell/HeadlessDriver.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "devicegen/DeviceGenerator.h"
#include "dispatch/Clock.h"
#include "foundation/DeviceProfile.h"
#include "foundation/DeviceRoot.h"
#include "foundation/NSBundle.h"
#include "foundation/NSUserDefaults.h"
#include "graphics/CGContext.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "ui/ScreenDump.h"
#include "ui/UIActivityViewController.h"
#include "ui/UILabel.h"
#include "ui/UISlider.h"
#include "ui/UISwitch.h"
#include "ui/UITableViewCell.h"
#include "ui/UIApplication.h"
#include "ui/UIApplicationMain.h"
#include "ui/UIImagePickerController.h"
#include "ui/MFMailComposeViewController.h"
#include "ui/UINavigationBar.h"
#include "ui/UITabBar.h"
#include "ui/UITableView.h"
#include "ui/UITextField.h"
#include "ui/UIWindow.h"

namespace shell {

namespace fs = std::filesystem;
using ui::CGPoint;
using ui::CGRect;
using ui::EventInjection;

namespace {

void setError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

// A hidden or nearly transparent view prunes its whole subtree. Parents come before their children
// and siblings follow subview order, so a caller that keeps the last match gets the one latest in
// that walk.
void visitVisible(const std::shared_ptr<ui::UIView>& view, const std::function<void(const std::shared_ptr<ui::UIView>&)>& visit) {
    if (!view || view->isHidden() || view->alpha() < 0.01) return;
    visit(view);
    for (auto& sub : view->subviews()) visitVisible(sub, visit);
}

CGPoint centreOf(CGRect r) { return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2}; }

}  // namespace

bool writeHostFileAtomically(const fs::path& hostPath, std::string_view bytes) {
    std::error_code ec;
    const fs::path folder = hostPath.has_parent_path() ? hostPath.parent_path() : fs::path(".");
    // The temporary file sits in the target's own folder because a rename cannot cross file
    // systems. For out/a.png in process 42 it is out/.a.png.tmp42, so two processes writing the
    // same target don't share one.
    const fs::path temp = folder / ("." + hostPath.filename().string() + ".tmp" + std::to_string(::getpid()));
    {
        // The inner block closes the stream before the rename below.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            fs::remove(temp, ec);
            return false;
        }
    }
    // The rename replaces an existing target in one step, so a reader finds either the old bytes
    // or the new ones, and a failed write leaves the old file in place.
    fs::rename(temp, hostPath, ec);
    if (ec) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

// The checks up to the constructor touch no shared state, so a refusal there leaves the process as
// it was. Once the driver exists, an early return destroys it, and its destructor undoes the
// setup. On failure the result is null and error, when given, holds the reason.
std::unique_ptr<HeadlessDriver> HeadlessDriver::launch(const DriverOptions& options, std::string* error) {
    if (dispatch::MainLoop::current()) {
        setError(error, "a main loop is already installed; one driver runs at a time");
        return nullptr;
    }
    std::error_code ec;
    if (options.deviceRoot.empty() || !devicegen::hasDevice(options.deviceRoot)) {
        setError(error, "no device in " + options.deviceRoot.string());
        return nullptr;
    }
    auto names = ui::registeredApplicationDelegateClasses();
    if (std::find(names.begin(), names.end(), options.delegateClassName) == names.end()) {
        setError(error, "no application delegate class is named \"" + options.delegateClassName + "\"");
        return nullptr;
    }

    ui::UIApplicationLaunchOptions launchOptions;
    if (options.launchURL) {
        launchOptions.url = foundation::NSURL::URLWithString(*options.launchURL);
        if (!launchOptions.url) {
            setError(error, "not a URL: " + *options.launchURL);
            return nullptr;
        }
    }

    DriverOptions resolved = options;
    // The canonical path is absolute and free of symbolic links, so a later change of working
    // directory does not move the device root.
    resolved.deviceRoot = fs::canonical(options.deviceRoot, ec);
    if (ec) {
        setError(error, "cannot open the device root " + options.deviceRoot.string() + ": " + ec.message());
        return nullptr;
    }
    std::unique_ptr<HeadlessDriver> driver(new HeadlessDriver(std::move(resolved)));
    auto app = ui::UIApplicationLaunch(driver->options_.delegateClassName, launchOptions);
    if (!app) {
        setError(error, "the application did not start");
        return nullptr;
    }
    // The URL goes in twice: with the launch options, and here once the application exists.
    // Delivering it before settle lets the work it queues run before the caller gets the driver.
    if (launchOptions.url) (void)app->deliverOpenURL(launchOptions.url, {});
    driver->settle();
    return driver;
}

std::string HeadlessDriver::displayName() const {
    if (auto bundle = foundation::NSBundle::mainBundle()) {
        // The first key with a non-empty string wins; a missing, non-string or empty value falls
        // through to the next key and then to the fixed name.
        for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
            auto value = bundle->objectForInfoDictionaryKey(key);
            const std::string* text = value ? value->asString() : nullptr;
            if (text && !text->empty()) return *text;
        }
    }
    return "Lumarc";
}

// Order matters here: the old root and bundle path are saved before they are overwritten, and the
// new root is set before the profile reload and the bundle lookup, which resolves its path against
// that root.
HeadlessDriver::HeadlessDriver(DriverOptions options) : options_(std::move(options)) {
    previousDeviceRoot_ = foundation::DeviceRoot::current();
    auto oldBundle = foundation::NSBundle::mainBundle();
    previousBundlePath_ = oldBundle ? oldBundle->bundlePath() : std::string();

    foundation::DeviceRoot::setCurrent(options_.deviceRoot);
    foundation::DeviceProfile::reload();
    // The default bundle is taken only when the caller named none and the folder exists on this
    // device; otherwise the option stays unset and an empty path is passed on.
    if (!options_.mainBundlePath) {
        auto host = foundation::DeviceRoot::resolve(kDefaultBundlePath);
        std::error_code ec;
        if (host && fs::is_directory(*host, ec)) options_.mainBundlePath = kDefaultBundlePath;
    }
    foundation::NSBundle::setMainBundlePath(options_.mainBundlePath.value_or(""));
    foundation::NSUserDefaults::resetStandardUserDefaults();
    ui::UIApplication::resetSharedApplication();

    if (options_.clock == DriverClock::Manual) {
        // The clock is shared with the loop and also kept here, since a non-null manualClock_ is
        // how settle and advanceClock tell the two modes apart.
        manualClock_ = std::make_shared<dispatch::ManualClock>();
        loop_ = std::make_unique<dispatch::MainLoop>(manualClock_);
    } else {
        loop_ = std::make_unique<dispatch::MainLoop>(std::make_shared<dispatch::SteadyClock>());
    }
}

// Terminating comes first, so that the application and its defaults finish while this driver's
// root and bundle path are still in force.
HeadlessDriver::~HeadlessDriver() {
    terminate();
    // The loop goes first: finishing the work queues may still run main-queue blocks that touch the
    // screens, which must then still be there.
    loop_.reset();
    ui::UIApplication::resetSharedApplication();
    foundation::NSUserDefaults::resetStandardUserDefaults();
    foundation::NSBundle::setMainBundlePath(previousBundlePath_);
    if (previousDeviceRoot_.empty()) {
        foundation::DeviceRoot::clearCurrent();
    } else {
        foundation::DeviceRoot::setCurrent(previousDeviceRoot_);
    }
    // Reloaded last, once the earlier root is back in place or cleared.
    foundation::DeviceProfile::reload();
}

std::shared_ptr<ui::UIApplication> HeadlessDriver::application() const { return ui::UIApplication::existingApplication(); }

std::shared_ptr<ui::UIWindow> HeadlessDriver::window() const {
    if (!ui::UIApplication::existingApplication()) return nullptr;
    return EventInjection::targetWindow();
}

bool HeadlessDriver::isRunning() const { return !terminated_ && !loop_->stopRequested(); }

void HeadlessDriver::terminate() {
    if (terminated_) return;
    // Set before the application is told, so a call that comes back in here returns at once, as
    // does the destructor's call after an explicit terminate.
    terminated_ = true;
    if (auto app = application()) app->terminate();
    // Every change is written through already; this writes what a failed write left pending.
    foundation::NSUserDefaults::standardUserDefaults()->synchronize();
}

// --- time

void HeadlessDriver::settle() {
    // With a manual clock the loop runs until nothing is ready. On the real clock it makes one
    // pass with a zero wait, so work due later stays pending until time is advanced.
    if (manualClock_) {
        loop_->runUntilIdle();
    } else {
        loop_->runOnce(dispatch::Clock::Duration::zero());
    }
}

void HeadlessDriver::advanceClock(double seconds) {
    // Written as a negation so that NaN lands here too, along with zero and negative values.
    if (!(seconds > 0)) {
        settle();
        return;
    }
    auto d = std::chrono::duration_cast<dispatch::Clock::Duration>(std::chrono::duration<double>(seconds));
    if (manualClock_) {
        loop_->advanceBy(d);
        return;
    }
    auto& clock = loop_->clock();
    const auto deadline = clock.now() + d;
    // Each pass may wait no longer than the time that is left: of 2 seconds, a pass that returns
    // after 0.5 leaves 1.5 for the next. A stop request ends the wait early.
    while (isRunning()) {
        auto now = clock.now();
        if (now >= deadline) break;
        loop_->runOnce(deadline - now);
    }
}

std::function<void(double)> HeadlessDriver::clockAdvancer() {
    // The function holds a plain pointer to this driver and must not outlive it.
    return [this](double seconds) { advanceClock(seconds); };
}

// The argument is evaluated before the body runs, so in after(EventInjection::tap(p)) the tap
// happens first and the loop settles next. The loop settles even when the input reports false.
bool HeadlessDriver::after(bool result) {
    settle();
    return result;
}

// --- finding

void HeadlessDriver::visitVisibleViews(const std::function<void(const std::shared_ptr<ui::UIView>&)>& visit) const {
    visitVisible(window(), visit);
}

namespace {

// EventInjection's texts, and the text fields it leaves out (by their text, else their placeholder), so
// that a field can be found and tapped by what it shows.
std::vector<EventInjection::TextTarget> textsOnScreen(const HeadlessDriver& driver) {
    std::vector<EventInjection::TextTarget> texts;
    if (!driver.window()) return texts;
    texts = EventInjection::visibleTexts();
    driver.visitVisibleViews([&](const std::shared_ptr<ui::UIView>& v) {
        auto field = std::dynamic_pointer_cast<ui::UITextField>(v);
        if (!field) return;
        // A field holding "Bach" is listed under that text; an empty one with the placeholder
        // "Search" is listed as "Search", and one with neither is left out.
        std::string shown = !field->text().empty() ? field->text() : field->placeholder().value_or("");
        // Fields are appended behind the other texts, so callers that take the last match prefer a
        // field to a label with the same words.
        if (!shown.empty()) texts.push_back({shown, field->convertRectToView(field->bounds(), nullptr), field});
    });
    return texts;
}

}  // namespace

std::vector<EventInjection::TextTarget> HeadlessDriver::findTexts(const std::string& text) const {
    auto texts = textsOnScreen(*this);
    // The whole text must match, including case.
    std::erase_if(texts, [&](const EventInjection::TextTarget& t) { return t.text != text; });
    return texts;
}

std::vector<EventInjection::TextTarget> HeadlessDriver::findTextsContaining(const std::string& part) const {
    auto texts = textsOnScreen(*this);
    // An empty part is found in each text, so it filters nothing out.
    std::erase_if(texts, [&](const EventInjection::TextTarget& t) { return t.text.find(part) == std::string::npos; });
    return texts;
}

std::shared_ptr<ui::UITableView> HeadlessDriver::frontTable() const { return frontMostView<ui::UITableView>(); }

std::shared_ptr<ui::UINavigationBar> HeadlessDriver::frontNavigationBar() const {
    return frontMostView<ui::UINavigationBar>();
}

std::shared_ptr<ui::UITabBar> HeadlessDriver::tabBar() const { return frontMostView<ui::UITabBar>(); }

std::shared_ptr<ui::UIViewController> HeadlessDriver::frontModalScreen() const {
    auto w = window();
    if (!w) return nullptr;
    std::shared_ptr<ui::UIViewController> front;
    for (auto& sub : w->subviews()) {
        if (sub->isHidden() || w->levelOf(sub.get()) != ui::UIWindow::Level::Modal) continue;
        // Later subviews overwrite earlier ones, so the last visible modal with a controller is
        // the front one.
        if (auto controller = sub->viewController()) front = controller;
    }
    return front;
}

// Without a modal screen, or without a view to ask about, nothing is held back. With one, input
// reaches its own descendants and whatever stands in a layer above it.
bool HeadlessDriver::reachesInput(const std::shared_ptr<ui::UIView>& view) const {
    auto screen = frontModalScreen();
    if (!screen || !view) return true;
    if (view->isDescendantOfView(screen->view().get())) return true;
    // Popovers and alerts stand above the modal layer.
    auto w = window();
    // Climbs to the ancestor that is a direct child of the window, because that is the view whose
    // level is asked for. A view outside the window runs out of superviews and gives false.
    for (auto v = view; v; v = v->superview()) {
        if (v->superview() == w) {
            auto level = w->levelOf(v.get());
            return level == ui::UIWindow::Level::Popover || level == ui::UIWindow::Level::Alert;
        }
    }
    return false;
}

std::shared_ptr<ui::UIActivityViewController> HeadlessDriver::frontShareSheet() const {
    return std::dynamic_pointer_cast<ui::UIActivityViewController>(frontModalScreen());
}

std::shared_ptr<ui::MFMailComposeViewController> HeadlessDriver::frontMailComposer() const {
    return std::dynamic_pointer_cast<ui::MFMailComposeViewController>(frontModalScreen());
}

std::shared_ptr<ui::UIView> HeadlessDriver::frontAlert() const {
    if (!ui::UIApplication::existingApplication()) return nullptr;
    return EventInjection::frontAlert();
}

std::shared_ptr<ui::UIImagePickerController> HeadlessDriver::frontImagePicker() const {
    std::shared_ptr<ui::UIImagePickerController> found;
    visitVisibleViews([&](const std::shared_ptr<ui::UIView>& v) {
        // The last match in the walk is kept, so a picker whose views come later wins.
        if (auto picker = std::dynamic_pointer_cast<ui::UIImagePickerController>(v->viewController())) found = picker;
    });
    return found;
}

// --- input

bool HeadlessDriver::tap(CGPoint point) { return isRunning() && after(EventInjection::tap(point)); }

bool HeadlessDriver::tapText(const std::string& text) {
    if (!isRunning()) return false;
    if (EventInjection::tapText(text)) return after(true);
    // A text field, which EventInjection does not list.
    auto found = findTexts(text);
    // The last match is used, and tap settles the loop itself, so no second settle is needed.
    return !found.empty() && tap(centreOf(found.back().rect));
}

bool HeadlessDriver::tapRow(const ui::NSIndexPath& indexPath) {
    auto table = isRunning() ? frontTable() : nullptr;
    return table && after(EventInjection::tapRow(*table, indexPath));
}

bool HeadlessDriver::tapAccessory(const ui::NSIndexPath& indexPath) {
    auto table = isRunning() ? frontTable() : nullptr;
    return table && after(EventInjection::tapAccessory(*table, indexPath));
}

bool HeadlessDriver::longPress(CGPoint point, double seconds) {
    // The hold time passes through this driver's own clock: at once on a manual clock, in real
    // time on the other.
    return isRunning() && after(EventInjection::longPress(point, seconds, clockAdvancer()));
}

bool HeadlessDriver::longPressText(const std::string& text, double seconds) {
    auto found = isRunning() ? findTexts(text) : std::vector<EventInjection::TextTarget>{};
    return !found.empty() && longPress(centreOf(found.back().rect), seconds);
}

bool HeadlessDriver::longPressRow(const ui::NSIndexPath& indexPath, double seconds) {
    auto table = isRunning() ? frontTable() : nullptr;
    return table && after(EventInjection::longPressRow(*table, indexPath, seconds, clockAdvancer()));
}

bool HeadlessDriver::pressAlertButton(ui::NSInteger index) {
    if (!isRunning()) return false;
    // An alert takes precedence; the share sheet is addressed by the same numbers only when no
    // alert is up.
    if (!frontAlert()) {
        auto sheet = frontShareSheet();
        if (!sheet || index < 0) return false;
        auto titles = sheet->activityTitles();
        auto n = static_cast<std::size_t>(index);
        // With three activities, 0 to 2 perform them, 3 cancels the sheet, and 4 or a negative
        // index is refused.
        if (n < titles.size()) return after(sheet->performActivityAtIndex(n));
        return n == titles.size() && after(sheet->cancel());
    }
    return after(EventInjection::pressAlertButtonAtIndex(index));
}

bool HeadlessDriver::pressAlertButton(const std::string& title) {
    if (!isRunning()) return false;
    if (!frontAlert()) {
        auto sheet = frontShareSheet();
        if (!sheet) return false;
        auto titles = sheet->activityTitles();
        auto it = std::find(titles.begin(), titles.end(), title);
        if (it != titles.end()) return after(sheet->performActivityAtIndex(static_cast<std::size_t>(it - titles.begin())));
        // Reached only when no activity has that title, so an activity named "Cancel" would be
        // performed instead.
        return title == "Cancel" && after(sheet->cancel());
    }
    return after(EventInjection::pressAlertButtonWithTitle(title));
}

bool HeadlessDriver::tapRowControl(const std::string& title) {
    auto table = isRunning() ? frontTable() : nullptr;
    if (!table) return false;
    // Looks at visible rows only; a row further down must be scrolled into view first.
    for (const auto& ip : table->indexPathsForVisibleRows()) {
        auto cell = table->cellForRowAtIndexPath(ip);
        if (!cell || cell->textLabel()->text() != title) continue;
        std::shared_ptr<ui::UIView> control = cell->accessoryView();
        // An accessory view that is not a control, such as a plain picture, is dropped, and the
        // search moves to the cell's direct content subviews, where the first text field, slider
        // or switch is taken.
        if (!std::dynamic_pointer_cast<ui::UIControl>(control)) control = nullptr;
        if (!control) {
            for (auto& sub : cell->contentView()->subviews()) {
                if (std::dynamic_pointer_cast<ui::UITextField>(sub) || std::dynamic_pointer_cast<ui::UISlider>(sub) ||
                    std::dynamic_pointer_cast<ui::UISwitch>(sub)) {
                    control = sub;
                    break;
                }
            }
        }
        // A row with the right title but no usable control does not end the search, as another row
        // may share the title.
        if (!control || control->isHidden()) continue;
        return tap(centreOf(control->convertRectToView(control->bounds(), nullptr)));
    }
    return false;
}

bool HeadlessDriver::typeText(const std::string& text) { return isRunning() && after(EventInjection::typeText(text)); }

bool HeadlessDriver::pressReturn() { return isRunning() && after(EventInjection::pressReturn()); }

bool HeadlessDriver::deleteBackward() { return isRunning() && after(EventInjection::deleteBackward()); }

bool HeadlessDriver::scroll(CGPoint point, ui::CGFloat dy) {
    return isRunning() && after(EventInjection::scroll(point, dy));
}

bool HeadlessDriver::scrollFrontTable(ui::CGFloat dy) {
    auto table = isRunning() ? frontTable() : nullptr;
    if (!table) return false;
    return scroll(table->convertPointToView(centreOf(table->bounds()), nullptr), dy);
}

// Gives true once a table was found, whatever the scroll itself reported.
bool HeadlessDriver::pullDownFrontTable() {
    auto table = isRunning() ? frontTable() : nullptr;
    if (!table) return false;
    // From wherever it stands: up to its top, then as far again as a finger pulls to refresh.
    const ui::CGFloat toTop = table->contentOffset().y - table->minimumContentOffset().y;
    // With an offset of 300 and a minimum of -64 the way to the top is 364, and the scroll is
    // minus 364 minus kPullDistance. A table already above its top gives a negative distance,
    // which is raised to 0 so the pull keeps its full length.
    scroll(table->convertPointToView(centreOf(table->bounds()), nullptr), -(std::max<ui::CGFloat>(0, toTop) + kPullDistance));
    return true;
}

bool HeadlessDriver::drag(CGPoint from, CGPoint to) { return isRunning() && after(EventInjection::drag(from, to)); }

bool HeadlessDriver::canGoBack() const {
    auto bar = frontNavigationBar();
    return bar && bar->shownBackTitle().has_value();
}

// Refuses when the front bar shows no back title, so nothing is injected on a root screen.
bool HeadlessDriver::goBack() { return isRunning() && canGoBack() && after(EventInjection::tapBackButton()); }

bool HeadlessDriver::tapBarButton(BarButton which) {
    auto bar = isRunning() ? frontNavigationBar() : nullptr;
    if (!bar) return false;
    auto item = which == BarButton::Left ? bar->shownLeftItem() : bar->shownRightItem();
    return item && after(EventInjection::tapBarButtonItem(*item));
}

bool HeadlessDriver::switchTab(ui::NSInteger index) { return isRunning() && after(EventInjection::tapTab(index)); }

bool HeadlessDriver::switchTab(const std::string& title) {
    auto bar = isRunning() ? tabBar() : nullptr;
    if (!bar) return false;
    const auto& items = bar->items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The first tab with the title wins, and the index overload does the tap and the settling.
        if (items[i]->title() == title) return switchTab(static_cast<ui::NSInteger>(i));
    }
    return false;
}

bool HeadlessDriver::pickPhoto(ui::NSInteger index) {
    auto picker = isRunning() ? frontImagePicker() : nullptr;
    // A missing picker and an index with no point on screen both end as false, without a tap.
    auto p = picker ? picker->pointForPhotoAtIndex(index) : std::nullopt;
    return p && tap(*p);
}

// The loop settles after each phase, so work started by the touch going down has its turn before
// the move or release arrives.
bool HeadlessDriver::touchDown(CGPoint point) { return isRunning() && after(EventInjection::touchDown(point)); }
bool HeadlessDriver::touchMove(CGPoint point) { return isRunning() && after(EventInjection::touchMove(point)); }
bool HeadlessDriver::touchUp(CGPoint point) { return isRunning() && after(EventInjection::touchUp(point)); }
bool HeadlessDriver::touchCancel() { return isRunning() && after(EventInjection::touchCancel()); }

// --- output

std::string HeadlessDriver::dumpScreen() const {
    if (!ui::UIApplication::existingApplication()) return "";
    return ui::dumpScreen();
}

ui::UIImageRef HeadlessDriver::renderWindow(ui::CGFloat scale) const {
    auto w = window();
    if (!w) return nullptr;
    // Each begin needs its end, so the branch below has no early return; without a context the
    // image stays null and the stack is still popped.
    graphics::UIGraphicsBeginImageContextWithOptions(w->bounds().size, true, scale);
    ui::UIImageRef image;
    if (auto ctx = graphics::UIGraphicsGetCurrentContext()) {
        w->layer().renderInContext(ctx);
        // The frame is drawn once: its bitmap becomes the image, not a copy of it.
        image = graphics::UIImage::imageWithCGImageScaleOrientation(ctx->takeImage(), ctx->scale(),
                                                                    graphics::UIImageOrientation::Up);
    }
    graphics::UIGraphicsEndImageContext();
    return image;
}

bool HeadlessDriver::writePNG(const fs::path& hostPath, ui::CGFloat scale) const {
    auto png = graphics::UIImagePNGRepresentation(renderWindow(scale));
    // Without PNG data an existing file at hostPath is left untouched.
    if (!png) return false;
    return writeHostFileAtomically(hostPath, {reinterpret_cast<const char*>(png->data()), png->size()});
}

// With no application the dump is empty, and an empty file is still written and reported as a
// success.
bool HeadlessDriver::writeScreenDump(const fs::path& hostPath) const { return writeHostFileAtomically(hostPath, dumpScreen()); }

}  // namespace shell
