/*
 * Runs the editor screen for one queued file and forwards its events to the product's hooks; apart
 * from that, it turns a photo-library URL into an image or a JPEG on disk. The hooks sit in one
 * process-wide slot that each forwarding method reads at the moment of the call. Requests to
 * enable or disable Save pass through the main queue, so the last one queued decides the state.
 * The JPEG path looks in the cache folder first and calls the blocking image load only when it has
 * to write a file.
 */
#include "DelvoEngine/QueueEditTableViewController.h"

#include "DelvoEngine/AppDelegate.h"
#include "DelvoEngine/DelvoLocalizedString.h"
#include "DelvoEngine/QueuedDelvoFile.h"
#include "dispatch/Dispatch.h"
#include "foundation/NSBundle.h"
#include "foundation/NSData.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "graphics/UIImage.h"
#include "ui/ALAssetsLibrary.h"
#include "ui/TargetAction.h"
#include "ui/UIBarItem.h"
#include "ui/UIGestureRecognizer.h"
#include "ui/UIView.h"

namespace delvo {

using foundation::NSString;

namespace {

// The product number whose editor has no Save button.
constexpr std::uint64_t kProductWithoutSaveButton = 9;

// The slot is built at first use and starts empty. It is handed out by reference because
// setProductHooks assigns through it.
std::shared_ptr<QueueEditProductHooks>& installedHooks() {
    static std::shared_ptr<QueueEditProductHooks> hooks;
    return hooks;
}

// Returns a copy of the pointer, so the hooks object outlives the call it is fetched for even if
// that call replaces the installed hooks.
std::shared_ptr<QueueEditProductHooks> hooksFor(const char* hook) {
    auto hooks = installedHooks();
    if (!hooks) foundation::NSLog("QueueEditTableViewController: the product installed no editor hooks; %@ does nothing", std::string(hook));
    return hooks;
}

}  // namespace

std::shared_ptr<QueueEditTableViewController> QueueEditTableViewController::initWithStyle(ui::UITableViewStyle style) {
    auto editor = std::make_shared<QueueEditTableViewController>(style);
    auto delegate = AppDelegate::sharedDelegate();
    // Without a delegate the number is 0, which differs from 9, so the editor gets its Save
    // button.
    const std::uint64_t product = delegate ? delegate->application() : 0;
    if (product != kProductWithoutSaveButton) {
        editor->navigationItem()->setRightBarButtonItem(ui::UIBarButtonItem::initWithTitleStyleTargetAction(
            DelvoLocalizedString("Save", ""), ui::UIBarButtonItemStyle::Plain,
            ui::targetAction(editor, &QueueEditTableViewController::saveItem)));
    }
    // This only queues the change. Called on the main thread, it takes effect after the current
    // main-thread work returns, and an enable requested later still wins because the main queue
    // runs in order. For product 9 the task finds no button set here and changes nothing.
    editor->disableSaveButton();
    // The filter is the name field as it stands now, which no hook has set yet: so a change in any text
    // field enables Save.
    std::weak_ptr<QueueEditTableViewController> weak = editor;
    // The editor owns the token and the token keeps the block registered, so the block holds the
    // editor weakly. A strong capture would close a circle and the editor would never be freed.
    editor->textChangeObserver_ = foundation::NSNotificationCenter::defaultCenter().addObserverForNameObjectUsingBlock(
        ui::UITextFieldTextDidChangeNotification, foundation::NotificationObject(editor->nameTextField_),
        [weak](const foundation::NSNotification&) {
            if (auto me = weak.lock()) me->enableSaveButton();
        });
    editor->setTitle(DelvoLocalizedString("Edit", ""));
    return editor;
}

void QueueEditTableViewController::setProductHooks(std::shared_ptr<QueueEditProductHooks> hooks) { installedHooks() = std::move(hooks); }

std::shared_ptr<QueueEditProductHooks> QueueEditTableViewController::productHooks() { return installedHooks(); }

void QueueEditTableViewController::enableSaveButton() { setSaveButtonEnabled(true); }

void QueueEditTableViewController::disableSaveButton() { setSaveButtonEnabled(false); }

void QueueEditTableViewController::setSaveButtonEnabled(bool enabled) {
    // The navigation item is the main thread's, whoever asks; the task keeps the editor alive.
    auto me = self<QueueEditTableViewController>();
    // The button is looked up when the task runs, not when it is queued, so a button put in place
    // in between is the one that changes.
    dispatch::dispatch_async(dispatch::dispatch_get_main_queue(), [me, enabled] {
        if (auto button = me->navigationItem()->rightBarButtonItem()) button->setEnabled(enabled);
    });
}

bool QueueEditTableViewController::textFieldShouldReturn(ui::UITextField& textField) {
    (void)textField.resignFirstResponder();
    // NO keeps the text field from its default handling of Return; the keyboard has already been
    // sent away above.
    return false;
}

void QueueEditTableViewController::viewDidLoad() {
    ui::UITableViewController::viewDidLoad();
    auto recognizer = std::make_shared<ui::UITapGestureRecognizer>(
        ui::targetAction(self<QueueEditTableViewController>(), &QueueEditTableViewController::dismissKeyboard));
    // The tap still reaches the control under the finger.
    recognizer->setCancelsTouchesInView(false);
    // Done here rather than in initWithStyle because asking for the view there would load it
    // before the screen is needed.
    view()->addGestureRecognizer(recognizer);
}

// The hook receives only the editor and reads the record, the helper and the queue from it, so
// those must be set before this call.
void QueueEditTableViewController::clearFields() {
    if (auto hooks = hooksFor("clearFields")) hooks->clearFields(*this);
}

void QueueEditTableViewController::initFields() {
    if (auto hooks = hooksFor("initFields")) hooks->initFields(*this);
}

void QueueEditTableViewController::saveItem() {
    if (auto hooks = hooksFor("saveItem")) hooks->saveItem(*this);
}

void QueueEditTableViewController::dismissKeyboard() {
    if (auto hooks = hooksFor("dismissKeyboard")) hooks->dismissKeyboard(*this);
}

// Turns the library's callback answer into a return value: the lookup starts on a global queue,
// and the caller sleeps on a semaphore until one of the two callbacks signals it.
graphics::UIImageRef QueueEditTableViewController::imageFromAssetUrl(const std::shared_ptr<foundation::NSURL>& assetUrl) {
    // Starting at 0 makes the wait block until the first signal. Each callback must therefore
    // signal on every path through it; a path that returned early would leave the caller waiting
    // for good.
    auto semaphore = dispatch::dispatch_semaphore_create(0);
    // Written by the library's callback before it signals, read here only after the wait.
    auto slot = std::make_shared<graphics::UIImageRef>();
    dispatch::dispatch_async(dispatch::dispatch_get_global_queue(dispatch::DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                             [assetUrl, semaphore, slot] {
                                 auto library = std::make_shared<ui::ALAssetsLibrary>();
                                 library->assetForURLResultBlockFailureBlock(
                                     assetUrl,
                                     [semaphore, slot](const std::shared_ptr<ui::ALAsset>& asset) {
                                         // A missing asset or representation hands on a null
                                         // bitmap instead of returning, so the signal below is
                                         // still reached.
                                         auto representation = asset ? asset->defaultRepresentation() : nullptr;
                                         graphics::CGImageRef bitmap =
                                             representation ? representation->fullScreenImage() : nullptr;
                                         *slot = graphics::UIImage::imageWithCGImage(bitmap);
                                         dispatch::dispatch_semaphore_signal(semaphore);
                                     },
                                     [semaphore](const foundation::NSError& error) {
                                         // The slot keeps its initial empty value here, which the
                                         // caller receives as no image.
                                         foundation::NSLog("Can't get image - %@", error.localizedDescription);
                                         dispatch::dispatch_semaphore_signal(semaphore);
                                     });
                             });
    dispatch::dispatch_semaphore_wait(semaphore, dispatch::DISPATCH_TIME_FOREVER);
    return *slot;
}

// For example, the query "id=AB12&ext=JPG" gives the file name "idAB12extJPG.jpg". A missing URL
// or query gives just ".jpg", so all such calls share one file.
std::string QueueEditTableViewController::saveImageFromAssetUrlWithHighQualityAndReloading(
    const std::shared_ptr<foundation::NSURL>& assetUrl, bool withHighQualityAndReloading) {
    auto bundle = foundation::NSBundle::mainBundle();
    std::optional<std::string> identifier = bundle ? bundle->bundleIdentifier() : std::nullopt;
    // The parent must name the directory that holds "images/", since each mkdir below makes a
    // single level and the second fails if the first directory is absent.
    const std::string parent = foundation::NSTemporaryDirectory() + identifier.value_or("(null)");
    const std::string folder = foundation::NSTemporaryDirectory() + NSString::stringWithFormat("%@/images/", identifier);
    // One level each, outcome ignored: the folder is usually there already. The parent is made too, so
    // the cache works on a device where nothing has made it yet.
    (void)foundation::mkdir(parent, 0755);
    (void)foundation::mkdir(folder, 0755);

    std::string name = (assetUrl ? assetUrl->query() : std::nullopt).value_or("") + ".jpg";
    name = NSString::stringByReplacingOccurrencesOfStringWithString(name, "&", "");
    name = NSString::stringByReplacingOccurrencesOfStringWithString(name, "=", "");
    // A "/" in the query would lead the file out of the cache folder (with "..", anywhere in the device).
    name = NSString::stringByReplacingOccurrencesOfStringWithString(name, "/", "");
    std::string path = folder + name;

    // The test looks only at the name, not at the quality. After a call with the flag YES, later
    // calls with NO return that 1.0 file and write no 0.1 version.
    if (!withHighQualityAndReloading && foundation::NSFileManager::defaultManager()->fileExistsAtPath(path)) return path;

    auto image = imageFromAssetUrl(assetUrl);
    auto data = graphics::UIImageJPEGRepresentation(image, withHighQualityAndReloading ? 1.0 : 0.1);
    // The atomic write puts the finished file in place in one step, so the existence test above,
    // in a call on another thread, cannot find a half-written JPEG.
    if (data) (void)foundation::writeToFileAtomically(*data, path, true);
    return path;
}

}  // namespace delvo
