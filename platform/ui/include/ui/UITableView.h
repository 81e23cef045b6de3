#pragma once
// A scrolling list of rows in sections, fed by a data source and steered by a delegate (both held
// weakly, as on the phone).
//
// Loading. The table asks its data source for sections, rows, titles and the section index, and its
// delegate for heights, the first time it is laid out or asked about its rows, and again at reloadData.
// Only visible rows have cells: cellForRowAtIndexPath gives none for a row out of view, as the phone
// does; cells that scroll away go to a reuse pool by identifier (dequeueReusableCellWithIdentifier).
//
// Content layout, top to bottom: tableHeaderView; per section its header (a title header is 22 points in
// the plain style, 38 in the grouped style; a section without title has none in the plain style and a
// 22-point gap in the grouped style), its rows (rowHeight, 44 unless the delegate answers), its footer;
// then tableFooterView. In the plain style a section's header stays at the top while its rows scroll
// under it. The section index, when the data source gives titles, is a 15-point strip at the right.
//
// Selection, and what each operation does to it:
//  - indexPathsForSelectedRows lists the selected rows in the order they were selected (reselecting a
//    list in order keeps its order); indexPathForSelectedRow is the first of them. Both are empty/none
//    when nothing is selected.
//  - A tap selects its row (willSelect..., didSelect...). In single selection the previous row is
//    deselected first (didDeselect...); in multiple selection — allowsMultipleSelection, or in editing
//    mode allowsMultipleSelectionDuringEditing or a row whose editing style is InsertDelete — a tap on a
//    selected row deselects it. In editing mode single-selection taps select only with
//    allowsSelectionDuringEditing.
//  - selectRowAtIndexPath... and deselectRowAtIndexPath... change the selection without delegate calls;
//    selecting a row that does not exist throws foundation's exception (the phone raises).
//  - reloadData leaves no row selected. reloadRowsAtIndexPaths deselects the rows it reloads and keeps
//    the others. deleteRows/insertRows keep the selection of the other rows, moved to their new index
//    paths. setEditing: with a change of mode leaves no row selected.
// Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/NSIndexPath.h"
#include "ui/UIScrollView.h"
#include "ui/UITableViewCell.h"

namespace ui {

class UITableView;
class UIRefreshControl;

enum class UITableViewStyle { Plain = 0, Grouped = 1 };
enum class UITableViewScrollPosition { None = 0, Top = 1, Middle = 2, Bottom = 3 };
enum class UITableViewRowAnimation { Fade = 0, Right = 1, Left = 2, Top = 3, Bottom = 4, None = 5, Middle = 6, Automatic = 100 };

// A delegate height of this value asks for the table's own choice.
inline constexpr CGFloat UITableViewAutomaticDimension = -1;

class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;
    virtual NSInteger tableViewNumberOfRowsInSection(UITableView& tableView, NSInteger section) = 0;
    // A null cell is shown as an empty row (and logged); the phone would raise.
    virtual std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                           const NSIndexPath& indexPath) = 0;
    virtual NSInteger numberOfSectionsInTableView(UITableView& tableView) { return 1; }
    virtual std::optional<std::string> tableViewTitleForHeaderInSection(UITableView& tableView, NSInteger section) {
        return std::nullopt;
    }
    virtual std::optional<std::string> tableViewTitleForFooterInSection(UITableView& tableView, NSInteger section) {
        return std::nullopt;
    }
    // None: no index.
    virtual std::optional<std::vector<std::string>> sectionIndexTitlesForTableView(UITableView& tableView) {
        return std::nullopt;
    }
    virtual NSInteger tableViewSectionForSectionIndexTitleAtIndex(UITableView& tableView, const std::string& title,
                                                                 NSInteger index) {
        return index;
    }
    virtual bool tableViewCanEditRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) { return true; }
    virtual void tableViewCommitEditingStyleForRowAtIndexPath(UITableView& tableView, UITableViewCellEditingStyle style,
                                                             const NSIndexPath& indexPath) {}
    // Whether this data source implements tableViewCommitEditingStyleForRowAtIndexPath: the phone offers
    // swipe-to-delete only then. Override together with it.
    virtual bool respondsToCommitEditingStyle() const { return false; }
};

// Every operation is optional; the defaults are the phone's behaviour when the delegate lacks one.
class UITableViewDelegate : public UIScrollViewDelegate {
public:
    // Default: the table's rowHeight.
    virtual CGFloat tableViewHeightForRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath);
    virtual CGFloat tableViewHeightForHeaderInSection(UITableView& tableView, NSInteger section) {
        return UITableViewAutomaticDimension;
    }
    virtual CGFloat tableViewHeightForFooterInSection(UITableView& tableView, NSInteger section) {
        return UITableViewAutomaticDimension;
    }
    // A view shown instead of the title header (its height is the header height).
    virtual std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& tableView, NSInteger section) {
        return nullptr;
    }
    // Return another path to select that row instead, or none to select nothing.
    virtual std::optional<NSIndexPath> tableViewWillSelectRowAtIndexPath(UITableView& tableView,
                                                                        const NSIndexPath& indexPath) {
        return indexPath;
    }
    virtual void tableViewDidSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {}
    virtual std::optional<NSIndexPath> tableViewWillDeselectRowAtIndexPath(UITableView& tableView,
                                                                          const NSIndexPath& indexPath) {
        return indexPath;
    }
    virtual void tableViewDidDeselectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {}
    virtual void tableViewAccessoryButtonTappedForRowWithIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {}
    virtual UITableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(UITableView& tableView,
                                                                              const NSIndexPath& indexPath) {
        return UITableViewCellEditingStyle::Delete;
    }
    virtual void tableViewWillDisplayCellForRowAtIndexPath(UITableView& tableView, UITableViewCell& cell,
                                                          const NSIndexPath& indexPath) {}
};

class UITableView : public UIScrollView {
public:
    // initWithFrame:style:
    explicit UITableView(CGRect frame, UITableViewStyle style = UITableViewStyle::Plain);
    ~UITableView() override;

    UITableViewStyle style() const { return style_; }

    std::shared_ptr<UITableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(const std::shared_ptr<UITableViewDataSource>& ds);
    std::shared_ptr<UITableViewDelegate> delegate() const { return delegate_.lock(); }
    // Also becomes the scroll view delegate.
    void setDelegate(const std::shared_ptr<UITableViewDelegate>& d);

    CGFloat rowHeight() const { return rowHeight_; }
    void setRowHeight(CGFloat h) { rowHeight_ = h; }
    UITableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(UITableViewCellSeparatorStyle s) { separatorStyle_ = s; }
    const UIColorRef& separatorColor() const { return separatorColor_; }
    void setSeparatorColor(UIColorRef c) { separatorColor_ = std::move(c); }
    const UIColorRef& sectionIndexColor() const { return sectionIndexColor_; }
    void setSectionIndexColor(UIColorRef c) { sectionIndexColor_ = std::move(c); }
    const UIColorRef& sectionIndexBackgroundColor() const { return sectionIndexBackgroundColor_; }
    void setSectionIndexBackgroundColor(UIColorRef c) { sectionIndexBackgroundColor_ = std::move(c); }
    NSInteger sectionIndexMinimumDisplayRowCount() const { return sectionIndexMinimumDisplayRowCount_; }
    void setSectionIndexMinimumDisplayRowCount(NSInteger n) { sectionIndexMinimumDisplayRowCount_ = n; }

    const std::shared_ptr<UIView>& tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(std::shared_ptr<UIView> view);
    const std::shared_ptr<UIView>& tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(std::shared_ptr<UIView> view);
    const std::shared_ptr<UIView>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<UIView> view) { backgroundView_ = std::move(view); }

    // --- data
    void reloadData();
    void reloadRowsAtIndexPathsWithRowAnimation(const std::vector<NSIndexPath>& indexPaths,
                                               UITableViewRowAnimation animation);
    void insertRowsAtIndexPathsWithRowAnimation(const std::vector<NSIndexPath>& indexPaths,
                                               UITableViewRowAnimation animation);
    void deleteRowsAtIndexPathsWithRowAnimation(const std::vector<NSIndexPath>& indexPaths,
                                               UITableViewRowAnimation animation);
    // Whether the data source has been asked since the last reloadData (false before the first load).
    bool hasLoadedData() const { return loaded_; }

    NSInteger numberOfSections();
    // 0 for a section that does not exist.
    NSInteger numberOfRowsInSection(NSInteger section);
    // The section index titles the data source gave (empty when none).
    std::vector<std::string> sectionIndexTitles();
    bool showsSectionIndex();

    // --- geometry, in the table's content coordinates; empty rectangles for paths that do not exist
    CGRect rectForSection(NSInteger section);
    CGRect rectForHeaderInSection(NSInteger section);
    CGRect rectForFooterInSection(NSInteger section);
    CGRect rectForRowAtIndexPath(const NSIndexPath& indexPath);
    std::optional<NSIndexPath> indexPathForRowAtPoint(CGPoint point);
    std::optional<NSIndexPath> indexPathForCell(const UITableViewCell* cell);
    // Rows any part of which lies in the visible bounds, in index-path order.
    std::vector<NSIndexPath> indexPathsForVisibleRows();
    // The cell of a visible row; none for a row out of view or that does not exist.
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(const NSIndexPath& indexPath);
    std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    // --- scrolling
    // Throws foundation's exception for a row that does not exist.
    void scrollToRowAtIndexPathAtScrollPositionAnimated(const NSIndexPath& indexPath, UITableViewScrollPosition position,
                                                        bool animated);

    // --- selection (see the header comment)
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool on) { allowsSelection_ = on; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool on) { allowsMultipleSelection_ = on; }
    bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
    void setAllowsSelectionDuringEditing(bool on) { allowsSelectionDuringEditing_ = on; }
    bool allowsMultipleSelectionDuringEditing() const { return allowsMultipleSelectionDuringEditing_; }
    void setAllowsMultipleSelectionDuringEditing(bool on) { allowsMultipleSelectionDuringEditing_ = on; }

    std::optional<NSIndexPath> indexPathForSelectedRow() const;
    std::vector<NSIndexPath> indexPathsForSelectedRows() const { return selected_; }
    // None deselects every row. Throws foundation's exception for a row that does not exist.
    void selectRowAtIndexPathAnimatedScrollPosition(const std::optional<NSIndexPath>& indexPath, bool animated,
                                                    UITableViewScrollPosition position);
    void deselectRowAtIndexPathAnimated(const NSIndexPath& indexPath, bool animated);

    // --- editing
    bool isEditing() const { return editing_; }
    void setEditing(bool editing) { setEditingAnimated(editing, false); }
    void setEditingAnimated(bool editing, bool animated);
    // The row whose Delete button is showing (after a swipe or a tap on its minus), if any.
    std::optional<NSIndexPath> deleteConfirmationIndexPath() const { return deleteConfirmation_; }

    // --- taps, as the touch handling performs them (EventInjection reaches them through touches)
    // A tap on a row (not its accessory): selection as described above.
    void tapRowAtIndexPath(const NSIndexPath& indexPath);
    void tapAccessoryButtonForRowWithIndexPath(const NSIndexPath& indexPath);
    // Swipe-to-delete or a tap on the minus: shows the row's Delete button.
    void showDeleteConfirmationForRowAtIndexPath(const NSIndexPath& indexPath);
    // The Delete button (or the plus of an insert row): commits the editing style to the data source.
    void commitEditingForRowAtIndexPath(const NSIndexPath& indexPath);
    // A tap on the section index at position index: scrolls to the section the data source names.
    void tapSectionIndexAtIndex(NSInteger index);

    // Internal: UITableViewController places its refresh control here.
    void setRefreshControl(std::shared_ptr<UIRefreshControl> control);
    const std::shared_ptr<UIRefreshControl>& refreshControl() const { return refreshControl_; }

    void layoutSubviews() override;
    void drawRect(CGRect rect) override;
    std::shared_ptr<UIView> hitTestWithEvent(CGPoint point, const UIEvent* event) override;
    void touchesBeganWithEvent(const UITouches& touches, const UIEvent& event) override;
    void touchesMovedWithEvent(const UITouches& touches, const UIEvent& event) override;
    void touchesEndedWithEvent(const UITouches& touches, const UIEvent& event) override;
    void touchesCancelledWithEvent(const UITouches& touches, const UIEvent& event) override;

    // The section index strip, in the table's coordinates (it stays at the right of the visible part);
    // empty when not shown.
    CGRect sectionIndexRect();
    // Which title of the index lies at a point of the strip; -1 outside it.
    NSInteger sectionIndexAtPoint(CGPoint point);

protected:
    void contentOffsetDidChange() override;
    void dragWillEndAtOffset(CGPoint offset) override;

private:
    struct Section {
        NSInteger rows = 0;
        CGFloat top = 0;  // content y of the section's header
        CGFloat headerHeight = 0;
        CGFloat footerHeight = 0;
        std::vector<CGFloat> rowHeights;
        std::optional<std::string> headerTitle;
        std::optional<std::string> footerTitle;
        CGFloat height() const;
    };
    void ensureLoaded();
    void loadModel();
    void computeOffsets();
    CGFloat headerHeightFor(NSInteger section, bool hasTitle);
    CGFloat footerHeightFor(NSInteger section, const std::optional<std::string>& title);
    bool exists(const NSIndexPath& ip) const;
    void requireExists(const NSIndexPath& ip, const char* operation) const;
    bool multipleSelectionForRow(const NSIndexPath& ip);
    void updateCellState(const NSIndexPath& ip);
    void recycle(const NSIndexPath& ip);
    void recycleAllCells();
    std::shared_ptr<UITableViewCell> makeCell(const NSIndexPath& ip);
    void configureCell(UITableViewCell& cell, const NSIndexPath& ip);
    void tile();
    void layoutHeaders();
    CGFloat cellWidth();
    UITableViewCellEditingStyle editingStyleFor(const NSIndexPath& ip);
    void selectInternal(const NSIndexPath& ip);
    void deselectInternal(const NSIndexPath& ip);
    void clearSelection();
    void hideDeleteConfirmation();

    UITableViewStyle style_;
    std::weak_ptr<UITableViewDataSource> dataSource_;
    std::weak_ptr<UITableViewDelegate> delegate_;
    CGFloat rowHeight_ = metrics::kDefaultRowHeight;
    UITableViewCellSeparatorStyle separatorStyle_ = UITableViewCellSeparatorStyle::SingleLine;
    UIColorRef separatorColor_;
    UIColorRef sectionIndexColor_;
    UIColorRef sectionIndexBackgroundColor_;
    NSInteger sectionIndexMinimumDisplayRowCount_ = 0;
    std::shared_ptr<UIView> tableHeaderView_;
    std::shared_ptr<UIView> tableFooterView_;
    std::shared_ptr<UIView> backgroundView_;
    std::shared_ptr<UIRefreshControl> refreshControl_;
    std::shared_ptr<UIView> indexView_;

    bool loaded_ = false;
    bool loading_ = false;
    bool tiling_ = false;
    std::vector<Section> sections_;
    std::optional<std::vector<std::string>> indexTitles_;
    CGFloat sectionsTop_ = 0;
    CGFloat contentHeight_ = 0;

    std::map<NSIndexPath, std::shared_ptr<UITableViewCell>> visible_;
    std::map<std::string, std::vector<std::shared_ptr<UITableViewCell>>> reusePool_;
    std::map<NSInteger, std::shared_ptr<UIView>> headerViews_;
    std::map<NSInteger, std::shared_ptr<UIView>> footerViews_;

    std::vector<NSIndexPath> selected_;
    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    bool allowsSelectionDuringEditing_ = false;
    bool allowsMultipleSelectionDuringEditing_ = false;
    bool editing_ = false;
    std::optional<NSIndexPath> deleteConfirmation_;

    // The touch being handled.
    enum class TouchTarget { None, Row, Accessory, EditingControl, DeleteButton, Index };
    TouchTarget touchTarget_ = TouchTarget::None;
    std::optional<NSIndexPath> touchRow_;
    CGPoint touchStartInTable_;
    bool swiped_ = false;
};

}  // namespace ui
