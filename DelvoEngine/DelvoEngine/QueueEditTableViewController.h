#pragma once
// The engine's editor screen for one queued file, opened by the queue list's double tap. The engine
// gives only the screen's frame: a "Save" button in the navigation bar (none for product number 9),
// disabled until the first text change in any text field, Return closing the keyboard, a tap recogniser
// that sends dismissKeyboard, the title "Edit", and the properties through which the queue list hands
// over the record, a Core Data helper over its background context and its work queue. What the screen
// shows and what Save stores come from the product's QueueEditProductHooks.
//
// The class also carries the engine's photo-library image loading as two class operations; they use
// no editor and keep no state between calls.
//
// imageFromAssetUrl blocks its caller until the assets library has answered. The library answers on a
// global queue and always answers, so the main thread may call it (the product does, from the image
// picker's callback) and the wait ends; it must not be called from a task of that global queue whose
// workers are all busy waiting the same way.
//
// Owned through std::shared_ptr: make screens with initWithStyle. Main thread only, except
// enableSaveButton and disableSaveButton (any thread: they hand the change to the main queue) and the
// hooks clearFields and initFields, which the queue list sends on queueProcessing while the main thread
// waits for them. coreDataHelperBackground and qDelvoFile belong to queueProcessing: use them there.

#include <memory>
#include <string>

#include "DelvoEngine/CoreDataHelper.h"
#include "dispatch/Dispatch.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSURL.h"
#include "graphics/GraphicsFwd.h"
#include "ui/UIActionSheet.h"
#include "ui/UIAlertView.h"
#include "ui/UINavigationController.h"
#include "ui/UIPopoverController.h"
#include "ui/UITableViewController.h"
#include "ui/UITextField.h"

namespace delvo {

class QueueEditTableViewController;
class QueuedDelvoFile;

// What a product supplies to the queued-file editor; all four are required of a product that queues
// files. Install once with QueueEditTableViewController::setProductHooks before the first double tap.
class QueueEditProductHooks {
public:
    virtual ~QueueEditProductHooks() = default;
    // Sent on queueProcessing, once qDelvoFile and coreDataHelperBackground are set, before the editor is
    // pushed; clearFields first, then initFields. The main thread is waiting meanwhile: these must not
    // wait on the main queue (hand screen work to it asynchronously, or build the fields in viewDidLoad).
    virtual void clearFields(QueueEditTableViewController& editor) = 0;
    virtual void initFields(QueueEditTableViewController& editor) = 0;
    // The Save button, on the main thread, at each tap while it is enabled; the editor stays on screen.
    virtual void saveItem(QueueEditTableViewController& editor) = 0;
    // The tap recogniser, on the main thread, at every tap on the editor's view.
    virtual void dismissKeyboard(QueueEditTableViewController& editor) = 0;
};

class QueueEditTableViewController : public ui::UITableViewController,
                                     public ui::UITextFieldDelegate,
                                     public ui::UIAlertViewDelegate,
                                     public ui::UIActionSheetDelegate,
                                     public ui::UINavigationControllerDelegate {
public:
    // initWithStyle: — the Save button (unless the product number is 9), disabled once the main queue
    // has run; every text change in any text field enables it for the editor's life; the title "Edit".
    static std::shared_ptr<QueueEditTableViewController> initWithStyle(ui::UITableViewStyle style);
    // The bare table screen, without initWithStyle's set-up (the image loading's callers need none).
    using ui::UITableViewController::UITableViewController;

    // The product's hooks for every editor; none removes them. Without hooks the four hooks do nothing
    // (logged at each send).
    static void setProductHooks(std::shared_ptr<QueueEditProductHooks> hooks);
    static std::shared_ptr<QueueEditProductHooks> productHooks();

    // Each queues on the main queue a task that holds the editor and sets the enabled flag of the
    // navigation item's right-hand button; without that button the task changes nothing. Any thread.
    void enableSaveButton();
    void disableSaveButton();

    // textFieldShouldReturn: — the field gives up the keyboard; answers NO.
    bool textFieldShouldReturn(ui::UITextField& textField) override;
    // The base's, then the tap recogniser (dismissKeyboard; the tap still reaches the control under it).
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::UIInterfaceOrientation) override { return true; }

    // --- product hooks, run through the installed QueueEditProductHooks
    void clearFields();
    void initFields();
    void saveItem();
    void dismissKeyboard();

    // imageFromAssetUrl: — the asset's full-screen image (upright, fitted to the screen); nil when the
    // library reports a failure (logged "Can't get image - ..."), finds no asset, or cannot read its
    // file. Blocks until the library has answered, without a time limit.
    static graphics::UIImageRef imageFromAssetUrl(const std::shared_ptr<foundation::NSURL>& assetUrl);

    // saveImageFromAssetUrl:withHighQualityAndReloading: — the path of a JPEG of the asset's image in
    // "<temporary folder><bundle identifier>/images/", named after the URL's query with "&", "=" and
    // "/" removed, plus ".jpg". With the flag NO an existing file is reused without asking the library;
    // otherwise the image is loaded and written atomically at quality 1.0 (flag YES) or 0.1 (flag NO).
    // The path comes back in every case: when the load gave no image nothing is written, so the caller
    // finds no file there (or, with the flag YES, the file of an earlier call).
    static std::string saveImageFromAssetUrlWithHighQualityAndReloading(const std::shared_ptr<foundation::NSURL>& assetUrl,
                                                                        bool withHighQualityAndReloading);

    // --- accessors: plain reads and writes, held strongly
    const std::shared_ptr<CoreDataHelper>& coreDataHelperBackground() const { return coreDataHelperBackground_; }
    void setCoreDataHelperBackground(std::shared_ptr<CoreDataHelper> helper) { coreDataHelperBackground_ = std::move(helper); }
    const std::shared_ptr<ui::UITextField>& nameTextField() const { return nameTextField_; }
    void setNameTextField(std::shared_ptr<ui::UITextField> field) { nameTextField_ = std::move(field); }
    const dispatch::dispatch_queue_t& queueProcessing() const { return queueProcessing_; }
    void setQueueProcessing(dispatch::dispatch_queue_t queue) { queueProcessing_ = std::move(queue); }
    const std::shared_ptr<QueuedDelvoFile>& qDelvoFile() const { return qDelvoFile_; }
    void setQDelvoFile(std::shared_ptr<QueuedDelvoFile> file) { qDelvoFile_ = std::move(file); }
    const std::shared_ptr<ui::UIPopoverController>& popover() const { return popover_; }
    void setPopover(std::shared_ptr<ui::UIPopoverController> popover) { popover_ = std::move(popover); }

private:
    void setSaveButtonEnabled(bool enabled);

    std::shared_ptr<CoreDataHelper> coreDataHelperBackground_;
    std::shared_ptr<ui::UITextField> nameTextField_;
    dispatch::dispatch_queue_t queueProcessing_;
    std::shared_ptr<QueuedDelvoFile> qDelvoFile_;
    std::shared_ptr<ui::UIPopoverController> popover_;
    // Last, so that the registration ends before the rest of the editor goes.
    foundation::NotificationToken textChangeObserver_;
};

}  // namespace delvo
