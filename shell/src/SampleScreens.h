#pragma once
// The screens of SampleAppDelegate (see SampleAppDelegate.h for what each does).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/UIActionSheet.h"
#include "ui/UIAlertView.h"
#include "ui/UIGestureRecognizer.h"
#include "ui/UIImagePickerController.h"
#include "ui/UITableViewController.h"
#include "ui/UITextField.h"
#include "ui/UIViewController.h"

namespace ui {
class UILabel;
}

namespace shell::sample {

struct Album {
    std::string title;
    std::string artist;
    bool hasArtwork = false;
};

class AlbumsScreen : public ui::UITableViewController, public ui::UIActionSheetDelegate, public ui::UIAlertViewDelegate {
public:
    AlbumsScreen();

    void viewDidLoad() override;

    ui::NSInteger numberOfSectionsInTableView(ui::UITableView& tableView) override;
    ui::NSInteger tableViewNumberOfRowsInSection(ui::UITableView& tableView, ui::NSInteger section) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(ui::UITableView& tableView, ui::NSInteger section) override;
    std::optional<std::vector<std::string>> sectionIndexTitlesForTableView(ui::UITableView& tableView) override;
    std::shared_ptr<ui::UITableViewCell> tableViewCellForRowAtIndexPath(ui::UITableView& tableView,
                                                                       const ui::NSIndexPath& indexPath) override;
    ui::UITableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(ui::UITableView& tableView,
                                                                          const ui::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::UITableView& tableView, const ui::NSIndexPath& indexPath) override;
    void tableViewAccessoryButtonTappedForRowWithIndexPath(ui::UITableView& tableView,
                                                           const ui::NSIndexPath& indexPath) override;

    void actionSheetDidDismissWithButtonIndex(ui::UIActionSheet& sheet, ui::NSInteger index) override;
    void alertViewDidDismissWithButtonIndex(ui::UIAlertView& alert, ui::NSInteger index) override;

private:
    enum Tag { kRowSheet = 0, kActionMenu = 1, kDeleteConfirmation = 2 };
    struct Section {
        std::string letter;
        std::vector<std::size_t> albums;  // indices into albums_
    };

    void buildSections();
    Album* albumAt(const ui::NSIndexPath& indexPath);
    void reload();
    void showActionMenu();
    void handleLongPress(ui::UIGestureRecognizer& recognizer);
    void setMultipleSelection(bool on);
    void showDetailsFor(const ui::NSIndexPath& indexPath);
    void deleteArtworkOfSelection();

    std::vector<Album> albums_;
    std::vector<Section> sections_;
    bool multipleSelection_ = false;
};

class AlbumDetailScreen : public ui::UIViewController, public ui::UITextFieldDelegate {
public:
    explicit AlbumDetailScreen(Album album);

    void loadView() override;
    bool textFieldShouldReturn(ui::UITextField& textField) override;

private:
    void showSavedNote();

    Album album_;
    std::shared_ptr<ui::UITextField> field_;
    std::shared_ptr<ui::UILabel> savedLabel_;
};

class SongsScreen : public ui::UITableViewController {
public:
    static constexpr int kSongCount = 40;
    SongsScreen();
    ui::NSInteger tableViewNumberOfRowsInSection(ui::UITableView& tableView, ui::NSInteger section) override;
    std::shared_ptr<ui::UITableViewCell> tableViewCellForRowAtIndexPath(ui::UITableView& tableView,
                                                                       const ui::NSIndexPath& indexPath) override;
};

class AboutScreen : public ui::UITableViewController, public ui::UIImagePickerControllerDelegate {
public:
    AboutScreen();
    void imagePickerControllerDidFinishPickingMediaWithInfo(ui::UIImagePickerController& picker,
                                                           const ui::UIImagePickerControllerMediaInfo& info) override;
    ui::NSInteger numberOfSectionsInTableView(ui::UITableView& tableView) override { return 2; }
    ui::NSInteger tableViewNumberOfRowsInSection(ui::UITableView& tableView, ui::NSInteger section) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(ui::UITableView& tableView, ui::NSInteger section) override;
    std::shared_ptr<ui::UITableViewCell> tableViewCellForRowAtIndexPath(ui::UITableView& tableView,
                                                                       const ui::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::UITableView& tableView, const ui::NSIndexPath& indexPath) override;
};

// The root screen: its content (the tab bar controller) above a banner strip.
class FrameScreen : public ui::UIViewController {
public:
    static constexpr ui::CGFloat kBannerHeight = 50;
    explicit FrameScreen(std::shared_ptr<ui::UIViewController> content);

    void loadView() override;

protected:
    std::vector<std::shared_ptr<ui::UIViewController>> visibleChildViewControllers() const override { return {content_}; }

private:
    std::shared_ptr<ui::UIViewController> content_;
};

// A tab or cell image drawn for the sample: a filled shape of one colour.
enum class Shape { Circle, Square, Diamond };
ui::UIImageRef drawnImage(ui::CGSize size, Shape shape, const ui::UIColorRef& colour);

}  // namespace shell::sample
