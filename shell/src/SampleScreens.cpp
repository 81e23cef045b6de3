#include "SampleScreens.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "foundation/NSURL.h"
#include "foundation/NSUserDefaults.h"
#include "graphics/CGContext.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "graphics/UIGraphics.h"
#include "shell/SampleAppDelegate.h"
#include "ui/TargetAction.h"
#include "ui/UIBarItem.h"
#include "ui/UIButton.h"
#include "ui/UIImageView.h"
#include "ui/UILabel.h"
#include "ui/UINavigationController.h"
#include "ui/UIScreen.h"
#include "ui/UITabBarController.h"
#include "ui/UITableView.h"
#include "ui/UITableViewCell.h"

namespace shell::sample {

using namespace ui;
using graphics::UIColor;

namespace {

std::vector<Album> sampleAlbums() {
    std::vector<Album> albums = {
        {"Abbey Road", "The Beatles", true},       {"Achtung Baby", "U2", false},
        {"Back in Black", "AC/DC", true},          {"Blue", "Joni Mitchell", true},
        {"Boxer", "The National", false},          {"Currents", "Tame Impala", true},
        {"Dummy", "Portishead", true},             {"Electric Ladyland", "Jimi Hendrix", false},
        {"Folklore", "Taylor Swift", true},        {"Graceland", "Paul Simon", true},
        {"Homogenic", "Björk", false},             {"In Rainbows", "Radiohead", true},
        {"Kind of Blue", "Miles Davis", true},     {"Lemonade", "Beyoncé", false},
        {"Moon Safari", "Air", true},              {"Nevermind", "Nirvana", true},
        {"OK Computer", "Radiohead", false},       {"Pet Sounds", "The Beach Boys", true},
        {"Rumours", "Fleetwood Mac", true},        {"Siamese Dream", "The Smashing Pumpkins", false},
        {"Thriller", "Michael Jackson", true},     {"Unknown Pleasures", "Joy Division", true},
        {"Vespertine", "Björk", false},            {"Wish You Were Here", "Pink Floyd", true},
    };
    return albums;
}

// A cover for an album: a square in a colour of its own, so the screenshots show which row has one.
UIImageRef coverFor(const Album& album) {
    std::size_t h = std::hash<std::string>{}(album.title);
    auto colour = UIColor::colorWithRedGreenBlueAlpha(0.25 + (h % 7) / 10.0, 0.2 + (h / 7 % 5) / 8.0,
                                                      0.3 + (h / 35 % 6) / 10.0, 1);
    return drawnImage({40, 40}, Shape::Square, colour);
}

std::string upperFirstLetter(const std::string& title) {
    if (title.empty()) return "#";
    unsigned char c = static_cast<unsigned char>(title[0]);
    if (std::isdigit(c)) return "#";
    return std::string(1, static_cast<char>(std::toupper(c)));
}

std::shared_ptr<foundation::NSUserDefaults> defaults() { return foundation::NSUserDefaults::standardUserDefaults(); }

}  // namespace

UIImageRef drawnImage(CGSize size, Shape shape, const UIColorRef& colour) {
    graphics::UIGraphicsBeginImageContextWithOptions(size, false, 0);
    UIImageRef image;
    if (auto ctx = graphics::UIGraphicsGetCurrentContext()) {
        graphics::CGContextSetFillColorWithColor(ctx, colour->CGColor());
        CGRect r{{2, 2}, {size.width - 4, size.height - 4}};
        switch (shape) {
            case Shape::Circle: graphics::CGContextFillEllipseInRect(ctx, r); break;
            case Shape::Square: graphics::CGContextFillRect(ctx, r); break;
            case Shape::Diamond:
                graphics::CGContextBeginPath(ctx);
                graphics::CGContextMoveToPoint(ctx, size.width / 2, 2);
                graphics::CGContextAddLineToPoint(ctx, size.width - 2, size.height / 2);
                graphics::CGContextAddLineToPoint(ctx, size.width / 2, size.height - 2);
                graphics::CGContextAddLineToPoint(ctx, 2, size.height / 2);
                graphics::CGContextClosePath(ctx);
                graphics::CGContextFillPath(ctx);
                break;
        }
        image = graphics::UIGraphicsGetImageFromCurrentImageContext();
    }
    graphics::UIGraphicsEndImageContext();
    return image;
}

// --- Albums

AlbumsScreen::AlbumsScreen() : UITableViewController(UITableViewStyle::Plain), albums_(sampleAlbums()) {
    setTitle(std::string("Albums"));
    std::stable_sort(albums_.begin(), albums_.end(), [](const Album& a, const Album& b) { return a.title < b.title; });
    buildSections();
}

void AlbumsScreen::buildSections() {
    sections_.clear();
    for (std::size_t i = 0; i < albums_.size(); ++i) {
        auto letter = upperFirstLetter(albums_[i].title);
        if (sections_.empty() || sections_.back().letter != letter) sections_.push_back({letter, {}});
        sections_.back().albums.push_back(i);
    }
}

void AlbumsScreen::viewDidLoad() {
    auto me = self<AlbumsScreen>();
    navigationItem()->setLeftBarButtonItem(
        UIBarButtonItem::initWithBarButtonSystemItemTargetAction(UIBarButtonSystemItem::Refresh, targetAction(me, &AlbumsScreen::reload)));
    navigationItem()->setRightBarButtonItem(UIBarButtonItem::initWithBarButtonSystemItemTargetAction(
        UIBarButtonSystemItem::Action, targetAction(me, &AlbumsScreen::showActionMenu)));
}

NSInteger AlbumsScreen::numberOfSectionsInTableView(UITableView&) { return static_cast<NSInteger>(sections_.size()); }

NSInteger AlbumsScreen::tableViewNumberOfRowsInSection(UITableView&, NSInteger section) {
    if (section < 0 || section >= static_cast<NSInteger>(sections_.size())) return 0;
    return static_cast<NSInteger>(sections_[static_cast<std::size_t>(section)].albums.size());
}

std::optional<std::string> AlbumsScreen::tableViewTitleForHeaderInSection(UITableView&, NSInteger section) {
    if (section < 0 || section >= static_cast<NSInteger>(sections_.size())) return std::nullopt;
    return sections_[static_cast<std::size_t>(section)].letter;
}

std::optional<std::vector<std::string>> AlbumsScreen::sectionIndexTitlesForTableView(UITableView&) {
    std::vector<std::string> titles;
    for (auto& s : sections_) titles.push_back(s.letter);
    return titles;
}

Album* AlbumsScreen::albumAt(const NSIndexPath& ip) {
    if (ip.section() < 0 || ip.section() >= static_cast<NSInteger>(sections_.size())) return nullptr;
    auto& rows = sections_[static_cast<std::size_t>(ip.section())].albums;
    if (ip.row() < 0 || ip.row() >= static_cast<NSInteger>(rows.size())) return nullptr;
    return &albums_[rows[static_cast<std::size_t>(ip.row())]];
}

std::shared_ptr<UITableViewCell> AlbumsScreen::tableViewCellForRowAtIndexPath(UITableView& table, const NSIndexPath& ip) {
    auto cell = table.dequeueReusableCellWithIdentifier("Album");
    if (!cell) {
        cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Subtitle, "Album");
        auto press = std::make_shared<UILongPressGestureRecognizer>(targetAction(self<AlbumsScreen>(), &AlbumsScreen::handleLongPress));
        press->setMinimumPressDuration(1.0);
        press->setDelegate(cell);
        cell->addGestureRecognizer(press);
    }
    cell->setAccessoryType(UITableViewCellAccessoryType::DetailDisclosureButton);
    if (auto* album = albumAt(ip)) {
        cell->textLabel()->setText(album->title);
        cell->detailTextLabel()->setText(album->artist);
        cell->imageView()->setImage(album->hasArtwork ? coverFor(*album) : nullptr);
    }
    return cell;
}

UITableViewCellEditingStyle AlbumsScreen::tableViewEditingStyleForRowAtIndexPath(UITableView&, const NSIndexPath&) {
    return UITableViewCellEditingStyle::InsertDelete;
}

void AlbumsScreen::tableViewDidSelectRowAtIndexPath(UITableView& table, const NSIndexPath& ip) {
    if (multipleSelection_) return;  // the tap only toggled the row's check
    auto* album = albumAt(ip);
    if (!album) return;
    defaults()->setObjectForKey(album->title, SampleAppDelegate::kLastSelectionKey);
    auto sheet = std::make_shared<UIActionSheet>(album->title + "\n" + album->artist, self<AlbumsScreen>(), std::string("Cancel"),
                                                 std::string("Delete Artwork"), std::vector<std::string>{"Show Details"});
    sheet->setTag(kRowSheet);
    sheet->showInView(tabBarController() ? tabBarController()->view() : view());
}

void AlbumsScreen::tableViewAccessoryButtonTappedForRowWithIndexPath(UITableView&, const NSIndexPath& ip) { showDetailsFor(ip); }

void AlbumsScreen::showActionMenu() {
    auto table = tableView();
    std::string title = "Action";
    if (table->isEditing()) title += " (" + std::to_string(table->indexPathsForSelectedRows().size()) + " selected)";
    auto sheet = std::make_shared<UIActionSheet>(title, self<AlbumsScreen>(), std::nullopt, std::nullopt);
    sheet->addButtonWithTitle(table->isEditing() ? "Single selection" : "Multiple selection");
    sheet->addButtonWithTitle("Select all");
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle("Cancel"));
    sheet->setTag(kActionMenu);
    sheet->showInView(tabBarController() ? tabBarController()->view() : view());
}

void AlbumsScreen::setMultipleSelection(bool on) {
    multipleSelection_ = on;
    setEditingAnimated(on, true);
}

void AlbumsScreen::handleLongPress(UIGestureRecognizer& recognizer) {
    if (recognizer.state() != UIGestureRecognizerState::Began) return;
    auto cell = std::dynamic_pointer_cast<UITableViewCell>(recognizer.view());
    auto table = tableView();
    auto ip = cell ? table->indexPathForCell(cell.get()) : std::nullopt;
    if (!ip) return;
    setMultipleSelection(!multipleSelection_);
    table->selectRowAtIndexPathAnimatedScrollPosition(*ip, false, UITableViewScrollPosition::None);
}

void AlbumsScreen::showDetailsFor(const NSIndexPath& ip) {
    auto* album = albumAt(ip);
    if (!album || !navigationController()) return;
    navigationController()->pushViewControllerAnimated(std::make_shared<AlbumDetailScreen>(*album), true);
}

void AlbumsScreen::reload() {
    auto table = tableView();
    auto selected = table->indexPathsForSelectedRows();
    table->reloadData();
    for (auto& ip : selected) {
        if (albumAt(ip)) table->selectRowAtIndexPathAnimatedScrollPosition(ip, false, UITableViewScrollPosition::None);
    }
}

void AlbumsScreen::deleteArtworkOfSelection() {
    auto deleted = defaults()->arrayForKey(SampleAppDelegate::kDeletedArtworkKey).value_or(foundation::PlistValue::Array{});
    for (auto& ip : tableView()->indexPathsForSelectedRows()) {
        auto* album = albumAt(ip);
        if (!album || !album->hasArtwork) continue;
        album->hasArtwork = false;
        deleted.emplace_back(album->title);
    }
    defaults()->setObjectForKey(deleted, SampleAppDelegate::kDeletedArtworkKey);
    reload();
}

void AlbumsScreen::actionSheetDidDismissWithButtonIndex(UIActionSheet& sheet, NSInteger index) {
    if (index == sheet.cancelButtonIndex()) return;
    auto table = tableView();
    if (sheet.tag() == kRowSheet) {
        if (index == sheet.destructiveButtonIndex()) {
            auto n = table->indexPathsForSelectedRows().size();
            auto alert = std::make_shared<UIAlertView>(std::nullopt,
                                                       "Really delete the artwork of " + std::to_string(n) + " item(s)?",
                                                       self<AlbumsScreen>(), std::string("No"), std::vector<std::string>{"Yes"});
            alert->setTag(kDeleteConfirmation);
            alert->show();
        } else if (auto ip = table->indexPathForSelectedRow()) {
            showDetailsFor(*ip);
        }
    } else if (sheet.tag() == kActionMenu) {
        if (index == 0) {
            setMultipleSelection(!multipleSelection_);
        } else if (index == 1) {
            if (!multipleSelection_) setMultipleSelection(true);
            for (NSInteger s = 0; s < table->numberOfSections(); ++s) {
                for (NSInteger r = 0; r < table->numberOfRowsInSection(s); ++r) {
                    table->selectRowAtIndexPathAnimatedScrollPosition(NSIndexPath(s, r), false, UITableViewScrollPosition::None);
                }
            }
        }
    }
}

void AlbumsScreen::alertViewDidDismissWithButtonIndex(UIAlertView& alert, NSInteger index) {
    if (alert.tag() == kDeleteConfirmation && index == 1) deleteArtworkOfSelection();
}

// --- album details

AlbumDetailScreen::AlbumDetailScreen(Album album) : album_(std::move(album)) { setTitle(album_.title); }

void AlbumDetailScreen::loadView() {
    auto v = std::make_shared<UIView>(UIScreen::mainScreen()->applicationFrame());
    v->setAutoresizingMask(UIViewAutoresizing::FlexibleWidth | UIViewAutoresizing::FlexibleHeight);
    v->setBackgroundColor(UIColor::whiteColor());
    CGFloat width = v->bounds().size.width - 40;

    auto artist = std::make_shared<UILabel>(CGRect{{20, 20}, {width, 24}});
    artist->setText("Artist: " + album_.artist);
    v->addSubview(artist);

    auto artwork = std::make_shared<UILabel>(CGRect{{20, 48}, {width, 24}});
    artwork->setText(album_.hasArtwork ? std::string("Has artwork") : std::string("No artwork"));
    artwork->setTextColor(UIColor::grayColor());
    v->addSubview(artwork);

    field_ = std::make_shared<UITextField>(CGRect{{20, 90}, {width, 31}});
    field_->setBorderStyle(UITextBorderStyle::RoundedRect);
    field_->setPlaceholder(std::string("Add a note"));
    field_->setReturnKeyType(UIReturnKeyType::Done);
    field_->setDelegate(self<AlbumDetailScreen>());
    v->addSubview(field_);

    savedLabel_ = std::make_shared<UILabel>(CGRect{{20, 130}, {width, 24}});
    v->addSubview(savedLabel_);
    setView(v);
    showSavedNote();
}

void AlbumDetailScreen::showSavedNote() {
    auto note = defaults()->stringForKey(SampleAppDelegate::kNoteKeyPrefix + album_.title);
    savedLabel_->setText(note ? std::optional<std::string>("Saved note: " + *note) : std::nullopt);
}

bool AlbumDetailScreen::textFieldShouldReturn(UITextField& field) {
    defaults()->setObjectForKey(field.text(), SampleAppDelegate::kNoteKeyPrefix + album_.title);
    field.resignFirstResponder();
    showSavedNote();
    return true;
}

// --- Songs

SongsScreen::SongsScreen() : UITableViewController(UITableViewStyle::Plain) { setTitle(std::string("Songs")); }

NSInteger SongsScreen::tableViewNumberOfRowsInSection(UITableView&, NSInteger) { return kSongCount; }

std::shared_ptr<UITableViewCell> SongsScreen::tableViewCellForRowAtIndexPath(UITableView& table, const NSIndexPath& ip) {
    auto cell = table.dequeueReusableCellWithIdentifier("Song");
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Subtitle, "Song");
    cell->textLabel()->setText("Song " + std::to_string(ip.row() + 1));
    cell->detailTextLabel()->setText("Track " + std::to_string(ip.row() + 1) + " of " + std::to_string(kSongCount));
    return cell;
}

// --- About

AboutScreen::AboutScreen() : UITableViewController(UITableViewStyle::Grouped) { setTitle(std::string("About")); }

NSInteger AboutScreen::tableViewNumberOfRowsInSection(UITableView&, NSInteger) { return 2; }

std::optional<std::string> AboutScreen::tableViewTitleForHeaderInSection(UITableView&, NSInteger section) {
    return section == 0 ? std::string("Sample") : std::string("Actions");
}

std::shared_ptr<UITableViewCell> AboutScreen::tableViewCellForRowAtIndexPath(UITableView& table, const NSIndexPath& ip) {
    auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Value1, std::nullopt);
    if (ip.section() == 0) {
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
        cell->textLabel()->setText(ip.row() == 0 ? "Version" : "Screens");
        cell->detailTextLabel()->setText(ip.row() == 0 ? "1.0" : "3 tabs");
    } else {
        cell->textLabel()->setText(ip.row() == 0 ? "Show Alert" : "Choose Photo");
        cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
    }
    return cell;
}

void AboutScreen::tableViewDidSelectRowAtIndexPath(UITableView& table, const NSIndexPath& ip) {
    table.deselectRowAtIndexPathAnimated(ip, true);
    if (ip.section() != 1) return;
    if (ip.row() == 1) {
        auto picker = std::make_shared<UIImagePickerController>();
        picker->setSourceType(UIImagePickerControllerSourceType::PhotoLibrary);
        picker->setDelegate(self<AboutScreen>());
        presentModalViewControllerAnimated(picker, true);
        return;
    }
    auto alert = std::make_shared<UIAlertView>(std::string("About"), std::string("Sample screens for the front ends."), nullptr,
                                               std::string("OK"));
    alert->show();
}

void AboutScreen::imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController&,
                                                                    const UIImagePickerControllerMediaInfo& info) {
    if (info.referenceURL) defaults()->setObjectForKey(info.referenceURL->absoluteString(), SampleAppDelegate::kPickedPhotoKey);
    dismissModalViewControllerAnimated(true);
}

// --- frame

FrameScreen::FrameScreen(std::shared_ptr<UIViewController> content) : content_(std::move(content)) {}

void FrameScreen::loadView() {
    CGRect frame = UIScreen::mainScreen()->applicationFrame();
    auto v = std::make_shared<UIView>(frame);
    v->setAutoresizingMask(UIViewAutoresizing::FlexibleWidth | UIViewAutoresizing::FlexibleHeight);
    v->setBackgroundColor(UIColor::whiteColor());
    CGSize size = frame.size;

    addChildViewController(content_);
    auto contentView = content_->view();
    contentView->setFrame({{0, 0}, {size.width, size.height - kBannerHeight}});
    contentView->setAutoresizingMask(UIViewAutoresizing::FlexibleWidth | UIViewAutoresizing::FlexibleHeight);
    v->addSubview(contentView);

    auto banner = std::make_shared<UILabel>(CGRect{{0, size.height - kBannerHeight}, {size.width, kBannerHeight}});
    banner->setAutoresizingMask(UIViewAutoresizing::FlexibleWidth | UIViewAutoresizing::FlexibleTopMargin);
    banner->setText(std::string(SampleAppDelegate::kBannerText));
    banner->setTextAlignment(NSTextAlignment::Center);
    banner->setTextColor(UIColor::whiteColor());
    banner->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0.18, 0.35, 0.6, 1));
    v->addSubview(banner);
    setView(v);
    content_->didMoveToParentViewController(self<FrameScreen>());
}

}  // namespace shell::sample
