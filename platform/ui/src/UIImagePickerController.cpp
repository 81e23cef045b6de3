#include "ui/UIImagePickerController.h"

#include <algorithm>
#include <map>
#include <vector>

#include "foundation/NSLog.h"
#include "graphics/CGContext.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "ui/ALAssetsLibrary.h"
#include "ui/UIBarItem.h"
#include "ui/UIButton.h"
#include "ui/UILabel.h"
#include "ui/UITableViewController.h"
#include "ui/UIWindow.h"

namespace ui {

using namespace graphics;

namespace {

constexpr CGFloat kThumbnail = 75;
constexpr CGFloat kGap = 4;
constexpr NSInteger kColumns = 4;
constexpr const char* kRowIdentifier = "PhotoRow";

// A thumbnail button of the grid; the tag is the photo's index.
class ThumbnailButton : public UIButton {
public:
    ThumbnailButton() : UIButton(CGRect{{0, 0}, {kThumbnail, kThumbnail}}) {}
};

// Shown in place of a photo whose file cannot be read.
UIImageRef placeholderThumbnail(CGFloat scale) {
    UIGraphicsBeginImageContextWithOptions(CGSize{kThumbnail, kThumbnail}, true, scale);
    CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), 0.8, 0.8, 0.8, 1);
    UIRectFill(CGRect{{0, 0}, {kThumbnail, kThumbnail}});
    UIImageRef image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

}  // namespace

// The picker's one screen: rows of four thumbnails.
class UIImagePickerController::Grid : public UITableViewController {
public:
    explicit Grid(std::weak_ptr<UIImagePickerController> picker) : picker_(std::move(picker)) {
        setTitle(std::string("Camera Roll"));
    }

    void viewDidLoad() override {
        UITableViewController::viewDidLoad();
        auto table = tableView();
        table->setRowHeight(kThumbnail + kGap);
        table->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
        table->setAllowsSelection(false);
    }

    // Reads the index again and redraws.
    void reloadPhotos() {
        auto index = detail::readAssetIndex();
        if (!index) foundation::NSLog("UIImagePickerController: no photo library at %@", std::string(kAssetIndexPath));
        photos_ = index.value_or(std::vector<detail::AssetRecord>{});
        thumbnails_.clear();
        auto table = tableView();
        if (photos_.empty()) {
            auto label = std::make_shared<UILabel>(CGRect{{0, 0}, {table->bounds().size.width, 88}});
            label->setText(std::string("No Photos or Videos"));
            label->setTextAlignment(NSTextAlignment::Center);
            label->setTextColor(UIColor::grayColor());
            label->setAutoresizingMask(UIViewAutoresizing::FlexibleWidth);
            table->setTableHeaderView(label);
        } else {
            table->setTableHeaderView(nullptr);
        }
        table->reloadData();
    }

    NSInteger count() const { return static_cast<NSInteger>(photos_.size()); }

    std::optional<CGPoint> pointForPhoto(NSInteger index) {
        if (index < 0 || index >= count()) return std::nullopt;
        auto table = tableView();
        if (!table->window()) return std::nullopt;
        const NSIndexPath row(0, index / kColumns);
        table->scrollToRowAtIndexPathAtScrollPositionAnimated(row, UITableViewScrollPosition::None, false);
        auto cell = table->cellForRowAtIndexPath(row);
        if (!cell) return std::nullopt;
        for (auto& sub : cell->contentView()->subviews()) {
            if (dynamic_cast<ThumbnailButton*>(sub.get()) && sub->tag() == index) {
                CGRect r = sub->convertRectToView(sub->bounds(), nullptr);
                return CGPoint{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
            }
        }
        return std::nullopt;
    }

    NSInteger tableViewNumberOfRowsInSection(UITableView&, NSInteger) override {
        return (count() + kColumns - 1) / kColumns;
    }

    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override {
        auto cell = table.dequeueReusableCellWithIdentifier(kRowIdentifier);
        if (!cell) {
            cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, std::string(kRowIdentifier));
            cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
        }
        auto content = cell->contentView();
        auto old = content->subviews();
        for (auto& sub : old) {
            if (dynamic_cast<ThumbnailButton*>(sub.get())) sub->removeFromSuperview();
        }
        const CGFloat rowWidth = kColumns * kThumbnail + (kColumns - 1) * kGap;
        const CGFloat left = std::max<CGFloat>(0, (table.bounds().size.width - rowWidth) / 2);
        for (NSInteger column = 0; column < kColumns; ++column) {
            const NSInteger index = indexPath.row() * kColumns + column;
            if (index >= count()) break;
            auto button = std::make_shared<ThumbnailButton>();
            button->setFrame(CGRect{{left + column * (kThumbnail + kGap), kGap / 2}, {kThumbnail, kThumbnail}});
            button->setTag(index);
            button->setImageForState(thumbnail(static_cast<std::size_t>(index)), UIControlState::Normal);
            std::weak_ptr<UIImagePickerController> picker = picker_;
            auto url = foundation::NSURL::URLWithString(photos_[static_cast<std::size_t>(index)].assetURL());
            button->addTargetActionForControlEvents(
                [picker, url](UIControl&) {
                    if (auto p = picker.lock()) p->pickPhotoWithURL(url);
                },
                UIControlEvents::TouchUpInside);
            content->addSubview(button);
        }
        return cell;
    }

private:
    // Made once per photo while the grid shows it; the picker is small, so they are made on demand here.
    UIImageRef thumbnail(std::size_t index) {
        auto found = thumbnails_.find(index);
        if (found != thumbnails_.end()) return found->second;
        const CGFloat scale = mainScreenScale() > 0 ? mainScreenScale() : 1;
        CGImageRef bitmap = ALAsset(photos_[index]).thumbnail();
        UIImageRef image = bitmap ? UIImage::imageWithCGImageScaleOrientation(bitmap, bitmap->width() / kThumbnail,
                                                                              UIImageOrientation::Up)
                                  : placeholderThumbnail(scale);
        thumbnails_[index] = image;
        return image;
    }

    std::weak_ptr<UIImagePickerController> picker_;
    std::vector<detail::AssetRecord> photos_;
    std::map<std::size_t, UIImageRef> thumbnails_;
};

bool UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType sourceType) {
    return sourceType == UIImagePickerControllerSourceType::PhotoLibrary ||
           sourceType == UIImagePickerControllerSourceType::SavedPhotosAlbum;
}

void UIImagePickerController::setSourceType(UIImagePickerControllerSourceType sourceType) {
    if (!isSourceTypeAvailable(sourceType)) {
        foundation::NSLog("UIImagePickerController: source type %i is not available", static_cast<int>(sourceType));
        return;
    }
    sourceType_ = sourceType;
}

void UIImagePickerController::setDelegate(const std::shared_ptr<UIImagePickerControllerDelegate>& delegate) {
    delegate_ = delegate;
    UINavigationController::setDelegate(std::dynamic_pointer_cast<UINavigationControllerDelegate>(delegate));
}

std::shared_ptr<UIImagePickerController::Grid> UIImagePickerController::grid() {
    if (!grid_) {
        grid_ = std::make_shared<Grid>(self<UIImagePickerController>());
        setViewControllersAnimated({grid_}, false);
    }
    return grid_;
}

void UIImagePickerController::loadView() {
    grid();
    UINavigationController::loadView();
}

void UIImagePickerController::viewWillAppear(bool animated) {
    UINavigationController::viewWillAppear(animated);
    auto screen = grid();
    screen->reloadPhotos();
    // Only a modal picker needs a button to leave; a popover closes by a tap outside.
    if (presentingViewController()) {
        if (!cancelItem_) {
            cancelItem_ = UIBarButtonItem::initWithBarButtonSystemItemTargetAction(
                UIBarButtonSystemItem::Cancel, targetAction(self<UIImagePickerController>(), &UIImagePickerController::cancel));
        }
        screen->navigationItem()->setRightBarButtonItem(cancelItem_);
    } else {
        screen->navigationItem()->setRightBarButtonItem(nullptr);
    }
}

NSInteger UIImagePickerController::numberOfPhotos() {
    view();
    return grid()->count();
}

std::optional<CGPoint> UIImagePickerController::pointForPhotoAtIndex(NSInteger index) {
    view();
    return grid()->pointForPhoto(index);
}

void UIImagePickerController::pickPhotoWithURL(const std::shared_ptr<foundation::NSURL>& url) {
    auto keep = self<UIImagePickerController>();
    if (auto d = delegate()) {
        d->imagePickerControllerDidFinishPickingMediaWithInfo(*this, UIImagePickerControllerMediaInfo{url});
        return;
    }
    dismissViewControllerAnimatedCompletion(true, nullptr);
}

void UIImagePickerController::cancel() {
    auto keep = self<UIImagePickerController>();
    if (auto d = delegate(); d && d->respondsToImagePickerControllerDidCancel()) {
        d->imagePickerControllerDidCancel(*this);
        return;
    }
    dismissViewControllerAnimatedCompletion(true, nullptr);
}

}  // namespace ui
