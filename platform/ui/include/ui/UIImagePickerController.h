#pragma once
// The system's photo picker: a navigation controller whose screen shows the device's photos (the
// assets library's camera roll, ALAssetsLibrary.h) as a grid of square thumbnails, four to a row, oldest
// first. Tapping a thumbnail picks that photo: the delegate's
// imagePickerControllerDidFinishPickingMediaWithInfo receives the photo's asset URL as the info's
// UIImagePickerControllerReferenceURL. The picker stays on screen until the delegate closes it (as on
// the phone, the delegate dismisses the picker or its popover itself).
//
// Presentation: modally on a phone (presentModalViewController...), in a popover on a pad. Presented
// modally, the navigation bar has a "Cancel" button: it calls the delegate's
// imagePickerControllerDidCancel when the delegate implements it, and otherwise dismisses the picker
// itself. In a popover there is no Cancel button: a tap outside the popover closes it, telling only the
// popover's delegate.
//
// The index is read again each time the picker appears; without one (or with no photos) the grid is
// empty and says "No Photos or Videos". A photo whose file cannot be read shows a grey square and can
// still be picked (loading its image then gives nil).
//
// Owned through std::shared_ptr (std::make_shared<UIImagePickerController>()); the delegate is held
// weakly. Main thread only; the delegate is called on the main thread.

#include <memory>
#include <optional>

#include "foundation/NSURL.h"
#include "ui/UINavigationController.h"

namespace ui {

class UIBarButtonItem;
class UIImagePickerController;

// Numbered as the phone numbers them.
enum class UIImagePickerControllerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

// The info dictionary of a pick, typed; the member stands for the key of the same name.
inline constexpr const char* UIImagePickerControllerReferenceURL = "UIImagePickerControllerReferenceURL";
struct UIImagePickerControllerMediaInfo {
    // UIImagePickerControllerReferenceURL: the picked photo's asset URL.
    std::shared_ptr<foundation::NSURL> referenceURL;
};

class UIImagePickerControllerDelegate {
public:
    virtual ~UIImagePickerControllerDelegate() = default;
    // imagePickerController:didFinishPickingMediaWithInfo:
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                                   const UIImagePickerControllerMediaInfo& info) = 0;
    // imagePickerControllerDidCancel: — optional: override together with respondsToImagePickerControllerDidCancel.
    virtual void imagePickerControllerDidCancel(UIImagePickerController& picker) {}
    virtual bool respondsToImagePickerControllerDidCancel() const { return false; }
};

class UIImagePickerController : public UINavigationController {
public:
    UIImagePickerController() = default;

    // The photo library and the saved-photos album are there on every device; there is no camera.
    static bool isSourceTypeAvailable(UIImagePickerControllerSourceType sourceType);

    UIImagePickerControllerSourceType sourceType() const { return sourceType_; }
    // An unavailable source is refused with a log line; the source stays as it was. Both available
    // sources show the camera roll.
    void setSourceType(UIImagePickerControllerSourceType sourceType);

    std::shared_ptr<UIImagePickerControllerDelegate> delegate() const { return delegate_.lock(); }
    // Also makes it the navigation delegate when it is one (the phone's picker has a single delegate).
    void setDelegate(const std::shared_ptr<UIImagePickerControllerDelegate>& delegate);

    // --- for front ends and tests that tap like a finger
    // How many photos the grid shows (as read when the picker last appeared; 0 before it has).
    NSInteger numberOfPhotos();
    // The centre of the thumbnail of the photo at index (camera-roll order), in window coordinates,
    // after scrolling it into view; none for an index out of range or a picker in no window.
    std::optional<CGPoint> pointForPhotoAtIndex(NSInteger index);

    void loadView() override;
    void viewWillAppear(bool animated) override;

    // Internal: what the grid's thumbnails and the Cancel button do.
    void pickPhotoWithURL(const std::shared_ptr<foundation::NSURL>& url);
    void cancel();

private:
    class Grid;
    std::shared_ptr<Grid> grid();

    UIImagePickerControllerSourceType sourceType_ = UIImagePickerControllerSourceType::PhotoLibrary;
    std::weak_ptr<UIImagePickerControllerDelegate> delegate_;
    std::shared_ptr<Grid> grid_;
    std::shared_ptr<UIBarButtonItem> cancelItem_;
};

}  // namespace ui
