#include "ui/UITableView.h"

#include <algorithm>
#include <cmath>

#include "Draw.h"
#include "Raise.h"
#include "foundation/NSLog.h"
#include "ui/UILabel.h"
#include "ui/UIRefreshControl.h"

namespace ui {

using namespace graphics;

namespace {

constexpr CGFloat kIndexWidth = 15;
constexpr CGFloat kPlainHeader = 22;
constexpr CGFloat kGroupedTitleHeader = 38;
constexpr CGFloat kGroupedGap = 22;
constexpr CGFloat kFooterInset = 15;   // text inset from the table's sides
constexpr CGFloat kFooterPadding = 8;  // above and below the footer text
constexpr CGFloat kFooterFontSize = 14;
constexpr CGFloat kSwipeDistance = 30;

// A title header (or footer): the plain style's grey bar, or the grouped style's grey caption.
class SectionHeaderView : public UIView {
public:
    SectionHeaderView(std::string title, UITableViewStyle style) : title_(std::move(title)), style_(style) {
        setUserInteractionEnabled(false);
        if (style == UITableViewStyle::Plain) setBackgroundColor(draw::headerGrey());
    }
    const std::string& title() const { return title_; }
    void drawRect(CGRect) override {
        CGRect b = bounds();
        if (style_ == UITableViewStyle::Plain) {
            draw::textLine(title_, {{15, 0}, {b.size.width - 30, b.size.height}}, UIFont::boldSystemFontOfSize(14),
                           UIColor::blackColor());
        } else {
            draw::textLine(title_, {{15, b.size.height - 22}, {b.size.width - 30, 18}}, UIFont::systemFontOfSize(14),
                           draw::secondaryText());
        }
    }

private:
    std::string title_;
    UITableViewStyle style_;
};

// A title footer: wrapped grey text under the section, as the grouped style's explanations.
class SectionFooterView : public UIView {
public:
    explicit SectionFooterView(std::string title) : title_(std::move(title)) {
        setUserInteractionEnabled(false);
        setOpaque(false);
    }
    void drawRect(CGRect) override {
        CGRect b = bounds();
        draw::textBlock(title_, {{kFooterInset, kFooterPadding}, {b.size.width - 2 * kFooterInset, b.size.height}},
                        UIFont::systemFontOfSize(kFooterFontSize), draw::secondaryText());
    }

private:
    std::string title_;
};

// The section index strip; touches go on to the table.
class SectionIndexView : public UIView {
public:
    SectionIndexView() { setOpaque(false); }
    std::vector<std::string> titles;
    UIColorRef color;
    void drawRect(CGRect) override {
        if (titles.empty()) return;
        CGRect b = bounds();
        CGFloat step = b.size.height / titles.size();
        CGFloat rowHeight = std::min<CGFloat>(step, 16);
        auto font = UIFont::boldSystemFontOfSize(std::min<CGFloat>(11, std::max<CGFloat>(6, rowHeight - 3)));
        for (std::size_t i = 0; i < titles.size(); ++i) {
            CGRect r{{0, step * i + (step - rowHeight) / 2}, {b.size.width, rowHeight}};
            draw::textLine(titles[i], r, font, color ? color : draw::tint(), NSTextAlignment::Center);
        }
    }
};

}  // namespace

CGFloat UITableViewDelegate::tableViewHeightForRowAtIndexPath(UITableView& tableView, const NSIndexPath&) {
    return tableView.rowHeight();
}

CGFloat UITableView::Section::height() const {
    CGFloat h = headerHeight + footerHeight;
    for (CGFloat r : rowHeights) h += r;
    return h;
}

UITableView::UITableView(CGRect frame, UITableViewStyle style) : UIScrollView(frame), style_(style) {
    setBackgroundColor(style == UITableViewStyle::Grouped ? UIColor::groupTableViewBackgroundColor() : UIColor::whiteColor());
}

UITableView::~UITableView() = default;

void UITableView::setDataSource(const std::shared_ptr<UITableViewDataSource>& ds) {
    dataSource_ = ds;
    loaded_ = false;
}

void UITableView::setDelegate(const std::shared_ptr<UITableViewDelegate>& d) {
    delegate_ = d;
    setScrollDelegate(d);
    loaded_ = false;
}

void UITableView::setTableHeaderView(std::shared_ptr<UIView> view) {
    if (tableHeaderView_ && tableHeaderView_->superview().get() == this) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = std::move(view);
    if (loaded_) computeOffsets();
    tile();
}

void UITableView::setTableFooterView(std::shared_ptr<UIView> view) {
    if (tableFooterView_ && tableFooterView_->superview().get() == this) tableFooterView_->removeFromSuperview();
    tableFooterView_ = std::move(view);
    if (loaded_) computeOffsets();
    tile();
}

void UITableView::setRefreshControl(std::shared_ptr<UIRefreshControl> control) {
    if (refreshControl_ && refreshControl_->superview().get() == this) refreshControl_->removeFromSuperview();
    refreshControl_ = std::move(control);
    tile();
}

// --- model

void UITableView::ensureLoaded() {
    if (!loaded_ && !loading_) loadModel();
}

CGFloat UITableView::headerHeightFor(NSInteger section, bool hasTitle) {
    CGFloat h = UITableViewAutomaticDimension;
    if (auto d = delegate()) h = d->tableViewHeightForHeaderInSection(*this, section);
    if (h >= 0) return h;
    if (style_ == UITableViewStyle::Plain) return hasTitle ? kPlainHeader : 0;
    return hasTitle ? kGroupedTitleHeader : kGroupedGap;
}

CGFloat UITableView::footerHeightFor(NSInteger section, const std::optional<std::string>& title) {
    CGFloat h = UITableViewAutomaticDimension;
    if (auto d = delegate()) h = d->tableViewHeightForFooterInSection(*this, section);
    if (h >= 0) return h;
    if (!title || title->empty()) return 0;
    // Tall enough for the whole wrapped text.
    CGFloat width = std::max<CGFloat>(1, bounds().size.width - 2 * kFooterInset);
    CGSize text = sizeWithFontConstrainedToSize(*title, UIFont::systemFontOfSize(kFooterFontSize), {width, 0});
    return std::ceil(text.height) + 2 * kFooterPadding;
}

void UITableView::loadModel() {
    loading_ = true;
    auto ds = dataSource();
    auto d = delegate();
    sections_.clear();
    for (auto& [section, view] : headerViews_) {
        if (view->superview().get() == this) view->removeFromSuperview();
    }
    for (auto& [section, view] : footerViews_) {
        if (view->superview().get() == this) view->removeFromSuperview();
    }
    headerViews_.clear();
    footerViews_.clear();
    NSInteger count = ds ? std::max<NSInteger>(0, ds->numberOfSectionsInTableView(*this)) : 0;
    for (NSInteger s = 0; s < count; ++s) {
        Section sec;
        sec.rows = std::max<NSInteger>(0, ds->tableViewNumberOfRowsInSection(*this, s));
        sec.headerTitle = ds->tableViewTitleForHeaderInSection(*this, s);
        sec.footerTitle = ds->tableViewTitleForFooterInSection(*this, s);
        sections_.push_back(std::move(sec));
    }
    for (NSInteger s = 0; s < count; ++s) {
        Section& sec = sections_[static_cast<std::size_t>(s)];
        sec.headerHeight = headerHeightFor(s, sec.headerTitle.has_value());
        sec.footerHeight = footerHeightFor(s, sec.footerTitle);
        sec.rowHeights.resize(static_cast<std::size_t>(sec.rows));
        for (NSInteger r = 0; r < sec.rows; ++r) {
            CGFloat h = d ? d->tableViewHeightForRowAtIndexPath(*this, {s, r}) : rowHeight_;
            sec.rowHeights[static_cast<std::size_t>(r)] = h < 0 ? rowHeight_ : h;
        }
    }
    indexTitles_ = ds ? ds->sectionIndexTitlesForTableView(*this) : std::nullopt;
    loaded_ = true;
    loading_ = false;
    computeOffsets();
}

void UITableView::computeOffsets() {
    CGFloat y = tableHeaderView_ ? tableHeaderView_->frame().size.height : 0;
    sectionsTop_ = y;
    for (auto& sec : sections_) {
        sec.top = y;
        y += sec.height();
    }
    if (tableFooterView_) y += tableFooterView_->frame().size.height;
    contentHeight_ = y;
    setContentSize({bounds().size.width, contentHeight_});
}

NSInteger UITableView::numberOfSections() {
    ensureLoaded();
    return static_cast<NSInteger>(sections_.size());
}

NSInteger UITableView::numberOfRowsInSection(NSInteger section) {
    ensureLoaded();
    if (section < 0 || section >= static_cast<NSInteger>(sections_.size())) return 0;
    return sections_[static_cast<std::size_t>(section)].rows;
}

std::vector<std::string> UITableView::sectionIndexTitles() {
    ensureLoaded();
    return indexTitles_.value_or(std::vector<std::string>{});
}

bool UITableView::showsSectionIndex() {
    ensureLoaded();
    if (!indexTitles_ || indexTitles_->empty()) return false;
    NSInteger rows = 0;
    for (auto& s : sections_) rows += s.rows;
    return rows >= sectionIndexMinimumDisplayRowCount_;
}

bool UITableView::exists(const NSIndexPath& ip) const {
    return ip.section() >= 0 && ip.section() < static_cast<NSInteger>(sections_.size()) && ip.row() >= 0 &&
           ip.row() < sections_[static_cast<std::size_t>(ip.section())].rows;
}

void UITableView::requireExists(const NSIndexPath& ip, const char* operation) const {
    if (exists(ip)) return;
    detail::raiseRangeException(std::string("-[UITableView ") + operation + "]: row (" + std::to_string(ip.row()) +
                                ") beyond bounds for section (" + std::to_string(ip.section()) + ")");
}

// --- geometry

CGRect UITableView::rectForSection(NSInteger section) {
    ensureLoaded();
    if (section < 0 || section >= static_cast<NSInteger>(sections_.size())) return CGRectZero;
    auto& s = sections_[static_cast<std::size_t>(section)];
    return {{0, s.top}, {bounds().size.width, s.height()}};
}

CGRect UITableView::rectForHeaderInSection(NSInteger section) {
    ensureLoaded();
    if (section < 0 || section >= static_cast<NSInteger>(sections_.size())) return CGRectZero;
    auto& s = sections_[static_cast<std::size_t>(section)];
    return {{0, s.top}, {bounds().size.width, s.headerHeight}};
}

CGRect UITableView::rectForFooterInSection(NSInteger section) {
    ensureLoaded();
    if (section < 0 || section >= static_cast<NSInteger>(sections_.size())) return CGRectZero;
    auto& s = sections_[static_cast<std::size_t>(section)];
    return {{0, s.top + s.height() - s.footerHeight}, {bounds().size.width, s.footerHeight}};
}

CGRect UITableView::rectForRowAtIndexPath(const NSIndexPath& ip) {
    ensureLoaded();
    if (!exists(ip)) return CGRectZero;
    auto& s = sections_[static_cast<std::size_t>(ip.section())];
    CGFloat y = s.top + s.headerHeight;
    for (NSInteger r = 0; r < ip.row(); ++r) y += s.rowHeights[static_cast<std::size_t>(r)];
    return {{0, y}, {bounds().size.width, s.rowHeights[static_cast<std::size_t>(ip.row())]}};
}

std::optional<NSIndexPath> UITableView::indexPathForRowAtPoint(CGPoint p) {
    ensureLoaded();
    for (std::size_t si = 0; si < sections_.size(); ++si) {
        auto& s = sections_[si];
        if (p.y < s.top || p.y >= s.top + s.height()) continue;
        CGFloat y = s.top + s.headerHeight;
        for (NSInteger r = 0; r < s.rows; ++r) {
            CGFloat h = s.rowHeights[static_cast<std::size_t>(r)];
            if (p.y >= y && p.y < y + h) return NSIndexPath(static_cast<NSInteger>(si), r);
            y += h;
        }
    }
    return std::nullopt;
}

std::optional<NSIndexPath> UITableView::indexPathForCell(const UITableViewCell* cell) {
    for (auto& [ip, c] : visible_) {
        if (c.get() == cell) return ip;
    }
    return std::nullopt;
}

std::vector<NSIndexPath> UITableView::indexPathsForVisibleRows() {
    ensureLoaded();
    std::vector<NSIndexPath> result;
    CGFloat top = contentOffset().y, bottom = top + bounds().size.height;
    for (std::size_t si = 0; si < sections_.size(); ++si) {
        auto& s = sections_[si];
        if (s.top >= bottom || s.top + s.height() <= top) continue;
        CGFloat y = s.top + s.headerHeight;
        for (NSInteger r = 0; r < s.rows; ++r) {
            CGFloat h = s.rowHeights[static_cast<std::size_t>(r)];
            if (h > 0 && y < bottom && y + h > top) result.emplace_back(static_cast<NSInteger>(si), r);
            y += h;
        }
    }
    return result;
}

std::shared_ptr<UITableViewCell> UITableView::cellForRowAtIndexPath(const NSIndexPath& ip) {
    tile();
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = reusePool_.find(identifier);
    if (it == reusePool_.end() || it->second.empty()) return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

CGRect UITableView::sectionIndexRect() {
    if (!showsSectionIndex()) return CGRectZero;
    CGRect b = bounds();
    return {{b.size.width - kIndexWidth, b.origin.y}, {kIndexWidth, b.size.height}};
}

NSInteger UITableView::sectionIndexAtPoint(CGPoint p) {
    CGRect r = sectionIndexRect();
    auto titles = sectionIndexTitles();
    if (titles.empty() || !CGRectContainsPoint(r, p)) return -1;
    CGFloat step = r.size.height / titles.size();
    return std::clamp<NSInteger>(static_cast<NSInteger>((p.y - r.origin.y) / step), 0, static_cast<NSInteger>(titles.size()) - 1);
}

CGFloat UITableView::cellWidth() {
    CGFloat w = bounds().size.width;
    return showsSectionIndex() ? std::max<CGFloat>(0, w - kIndexWidth) : w;
}

// --- cells

UITableViewCellEditingStyle UITableView::editingStyleFor(const NSIndexPath& ip) {
    auto ds = dataSource();
    if (!ds || !exists(ip) || !ds->tableViewCanEditRowAtIndexPath(*this, ip)) return UITableViewCellEditingStyle::None;
    if (auto d = delegate()) return d->tableViewEditingStyleForRowAtIndexPath(*this, ip);
    return UITableViewCellEditingStyle::Delete;
}

bool UITableView::multipleSelectionForRow(const NSIndexPath& ip) {
    if (!editing_) return allowsMultipleSelection_;
    return allowsMultipleSelectionDuringEditing_ || editingStyleFor(ip) == UITableViewCellEditingStyle::InsertDelete;
}

void UITableView::configureCell(UITableViewCell& cell, const NSIndexPath& ip) {
    cell.setFrame({rectForRowAtIndexPath(ip).origin, {cellWidth(), rectForRowAtIndexPath(ip).size.height}});
    cell.setSeparatorStyle(separatorStyle_);
    cell.setSeparatorColor(separatorColor_);
    cell.setEditingStyle(editing_ ? editingStyleFor(ip) : UITableViewCellEditingStyle::None);
    cell.setEditing(editing_);
    cell.setShowsDeleteConfirmation(deleteConfirmation_ == ip);
    cell.setSelected(std::find(selected_.begin(), selected_.end(), ip) != selected_.end());
}

void UITableView::updateCellState(const NSIndexPath& ip) {
    auto it = visible_.find(ip);
    if (it != visible_.end()) configureCell(*it->second, ip);
}

std::shared_ptr<UITableViewCell> UITableView::makeCell(const NSIndexPath& ip) {
    auto ds = dataSource();
    std::shared_ptr<UITableViewCell> cell = ds ? ds->tableViewCellForRowAtIndexPath(*this, ip) : nullptr;
    if (!cell) {
        foundation::NSLog("UITableView dataSource returned no cell for %@", ip.description());
        cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, std::nullopt);
    }
    configureCell(*cell, ip);
    if (auto d = delegate()) d->tableViewWillDisplayCellForRowAtIndexPath(*this, *cell, ip);
    return cell;
}

void UITableView::recycle(const NSIndexPath& ip) {
    auto it = visible_.find(ip);
    if (it == visible_.end()) return;
    auto cell = it->second;
    visible_.erase(it);
    if (cell->superview().get() == this) cell->removeFromSuperview();
    if (cell->reuseIdentifier()) reusePool_[*cell->reuseIdentifier()].push_back(cell);
}

void UITableView::recycleAllCells() {
    while (!visible_.empty()) recycle(visible_.begin()->first);
}

void UITableView::tile() {
    if (tiling_ || loading_) return;
    tiling_ = true;
    ensureLoaded();
    CGRect b = bounds();
    setContentSize({b.size.width, contentHeight_});

    if (refreshControl_) {
        refreshControl_->setFrame({{0, -UIRefreshControl::kTriggerDistance}, {b.size.width, UIRefreshControl::kTriggerDistance}});
        if (refreshControl_->superview().get() != this) insertSubviewAtIndex(refreshControl_, 0);
    }
    if (tableHeaderView_) {
        CGRect f = tableHeaderView_->frame();
        tableHeaderView_->setFrame({{0, 0}, {b.size.width, f.size.height}});
        if (tableHeaderView_->superview().get() != this) addSubview(tableHeaderView_);
    }
    if (tableFooterView_) {
        CGRect f = tableFooterView_->frame();
        tableFooterView_->setFrame({{0, contentHeight_ - f.size.height}, {b.size.width, f.size.height}});
        if (tableFooterView_->superview().get() != this) addSubview(tableFooterView_);
    }

    auto wanted = indexPathsForVisibleRows();
    std::vector<NSIndexPath> gone;
    for (auto& [ip, c] : visible_) {
        if (std::find(wanted.begin(), wanted.end(), ip) == wanted.end()) gone.push_back(ip);
    }
    for (auto& ip : gone) recycle(ip);
    for (auto& ip : wanted) {
        auto it = visible_.find(ip);
        if (it != visible_.end()) {
            configureCell(*it->second, ip);
            continue;
        }
        auto cell = makeCell(ip);
        visible_[ip] = cell;
        if (cell->superview().get() != this) addSubview(cell);
    }
    layoutHeaders();
    if (showsSectionIndex()) {
        if (!indexView_) indexView_ = std::make_shared<SectionIndexView>();
        auto* index = static_cast<SectionIndexView*>(indexView_.get());
        index->titles = *indexTitles_;
        index->color = sectionIndexColor_;
        index->setBackgroundColor(sectionIndexBackgroundColor_);
        indexView_->setFrame(sectionIndexRect());
        if (indexView_->superview().get() != this) addSubview(indexView_);
        bringSubviewToFront(indexView_);
    } else if (indexView_ && indexView_->superview().get() == this) {
        indexView_->removeFromSuperview();
    }
    tiling_ = false;
}

void UITableView::layoutHeaders() {
    CGRect b = bounds();
    CGFloat top = b.origin.y, bottom = top + b.size.height;
    auto d = delegate();
    for (std::size_t si = 0; si < sections_.size(); ++si) {
        auto& s = sections_[si];
        auto section = static_cast<NSInteger>(si);
        CGFloat y = s.top;
        // Plain headers stay at the top while their section's rows pass under them.
        if (style_ == UITableViewStyle::Plain && top + contentInset().top > y) {
            y = std::min(top + contentInset().top, s.top + s.height() - s.headerHeight);
        }
        bool shows = s.headerHeight > 0 && y < bottom && y + s.headerHeight > top;
        auto it = headerViews_.find(section);
        if (!shows) {
            if (it != headerViews_.end() && it->second->superview().get() == this) it->second->removeFromSuperview();
            continue;
        }
        if (it == headerViews_.end()) {
            std::shared_ptr<UIView> view = d ? d->tableViewViewForHeaderInSection(*this, section) : nullptr;
            if (!view && s.headerTitle) view = std::make_shared<SectionHeaderView>(*s.headerTitle, style_);
            if (!view) continue;
            it = headerViews_.emplace(section, view).first;
        }
        it->second->setFrame({{0, y}, {cellWidth(), s.headerHeight}});
        if (it->second->superview().get() != this) addSubview(it->second);
        bringSubviewToFront(it->second);
    }
    for (std::size_t si = 0; si < sections_.size(); ++si) {
        auto& s = sections_[si];
        auto section = static_cast<NSInteger>(si);
        CGFloat y = s.top + s.height() - s.footerHeight;
        bool shows = s.footerTitle && s.footerHeight > 0 && y < bottom && y + s.footerHeight > top;
        auto it = footerViews_.find(section);
        if (!shows) {
            if (it != footerViews_.end() && it->second->superview().get() == this) it->second->removeFromSuperview();
            continue;
        }
        if (it == footerViews_.end()) it = footerViews_.emplace(section, std::make_shared<SectionFooterView>(*s.footerTitle)).first;
        it->second->setFrame({{0, y}, {cellWidth(), s.footerHeight}});
        if (it->second->superview().get() != this) addSubview(it->second);
    }
}

void UITableView::layoutSubviews() { tile(); }

void UITableView::drawRect(CGRect) { tile(); }

std::shared_ptr<UIView> UITableView::hitTestWithEvent(CGPoint point, const UIEvent* event) {
    tile();
    return UIScrollView::hitTestWithEvent(point, event);
}

void UITableView::contentOffsetDidChange() { UIScrollView::contentOffsetDidChange(); }

// --- data changes

void UITableView::reloadData() {
    auto keep = self<UITableView>();
    selected_.clear();
    deleteConfirmation_.reset();
    recycleAllCells();
    loaded_ = false;
    loadModel();
    tile();
}

void UITableView::reloadRowsAtIndexPathsWithRowAnimation(const std::vector<NSIndexPath>& indexPaths, UITableViewRowAnimation) {
    ensureLoaded();
    auto d = delegate();
    for (auto& ip : indexPaths) {
        if (!exists(ip)) continue;
        std::erase(selected_, ip);
        if (deleteConfirmation_ == ip) deleteConfirmation_.reset();
        auto& s = sections_[static_cast<std::size_t>(ip.section())];
        CGFloat h = d ? d->tableViewHeightForRowAtIndexPath(*this, ip) : rowHeight_;
        s.rowHeights[static_cast<std::size_t>(ip.row())] = h < 0 ? rowHeight_ : h;
        recycle(ip);
    }
    computeOffsets();
    tile();
}

void UITableView::deleteRowsAtIndexPathsWithRowAnimation(const std::vector<NSIndexPath>& indexPaths, UITableViewRowAnimation) {
    ensureLoaded();
    NSInteger before = 0;
    for (auto& s : sections_) before += s.rows;
    std::vector<NSIndexPath> moved;
    for (auto& ip : selected_) {
        if (std::find(indexPaths.begin(), indexPaths.end(), ip) != indexPaths.end()) continue;
        NSInteger shift = std::count_if(indexPaths.begin(), indexPaths.end(), [&](const NSIndexPath& d) {
            return d.section() == ip.section() && d.row() < ip.row();
        });
        moved.emplace_back(ip.section(), ip.row() - shift);
    }
    recycleAllCells();
    deleteConfirmation_.reset();
    loaded_ = false;
    loadModel();
    NSInteger after = 0;
    for (auto& s : sections_) after += s.rows;
    if (after != before - static_cast<NSInteger>(indexPaths.size())) {
        foundation::NSLog("Invalid update: the number of rows after the deletion (%li) does not match (%li minus %li deleted)",
                          after, before, static_cast<NSInteger>(indexPaths.size()));
    }
    selected_.clear();
    for (auto& ip : moved) {
        if (exists(ip)) selected_.push_back(ip);
    }
    tile();
}

void UITableView::insertRowsAtIndexPathsWithRowAnimation(const std::vector<NSIndexPath>& indexPaths, UITableViewRowAnimation) {
    ensureLoaded();
    auto inserted = indexPaths;
    std::sort(inserted.begin(), inserted.end());
    std::vector<NSIndexPath> moved;
    for (auto ip : selected_) {
        for (auto& n : inserted) {
            if (n.section() == ip.section() && n.row() <= ip.row()) ip = NSIndexPath(ip.section(), ip.row() + 1);
        }
        moved.push_back(ip);
    }
    recycleAllCells();
    deleteConfirmation_.reset();
    loaded_ = false;
    loadModel();
    selected_.clear();
    for (auto& ip : moved) {
        if (exists(ip)) selected_.push_back(ip);
    }
    tile();
}

// --- scrolling

void UITableView::scrollToRowAtIndexPathAtScrollPositionAnimated(const NSIndexPath& ip, UITableViewScrollPosition position,
                                                                 bool) {
    ensureLoaded();
    requireExists(ip, "scrollToRowAtIndexPath:atScrollPosition:animated:");
    CGRect r = rectForRowAtIndexPath(ip);
    CGFloat h = bounds().size.height;
    CGFloat header = style_ == UITableViewStyle::Plain ? sections_[static_cast<std::size_t>(ip.section())].headerHeight : 0;
    CGFloat y = contentOffset().y;
    switch (position) {
        case UITableViewScrollPosition::Top: y = r.origin.y - header; break;
        case UITableViewScrollPosition::Middle: y = r.origin.y + r.size.height / 2 - h / 2; break;
        case UITableViewScrollPosition::Bottom: y = r.origin.y + r.size.height - h; break;
        case UITableViewScrollPosition::None:
            if (r.origin.y - header < y) {
                y = r.origin.y - header;
            } else if (r.origin.y + r.size.height > y + h) {
                y = r.origin.y + r.size.height - h;
            }
            break;
    }
    setContentOffset(clampedContentOffset({contentOffset().x, y}));
}

void UITableView::dragWillEndAtOffset(CGPoint offset) {
    if (refreshControl_ && !refreshControl_->isRefreshing() &&
        offset.y <= -(contentInset().top + UIRefreshControl::kTriggerDistance)) {
        refreshControl_->pullReleased();
    }
}

// --- selection

std::optional<NSIndexPath> UITableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    return selected_.front();
}

void UITableView::selectInternal(const NSIndexPath& ip) {
    if (std::find(selected_.begin(), selected_.end(), ip) == selected_.end()) selected_.push_back(ip);
    updateCellState(ip);
}

void UITableView::deselectInternal(const NSIndexPath& ip) {
    std::erase(selected_, ip);
    updateCellState(ip);
}

void UITableView::clearSelection() {
    auto old = selected_;
    selected_.clear();
    for (auto& ip : old) updateCellState(ip);
}

void UITableView::selectRowAtIndexPathAnimatedScrollPosition(const std::optional<NSIndexPath>& indexPath, bool animated,
                                                             UITableViewScrollPosition position) {
    ensureLoaded();
    if (!indexPath) {
        clearSelection();
        return;
    }
    requireExists(*indexPath, "selectRowAtIndexPath:animated:scrollPosition:");
    if (!multipleSelectionForRow(*indexPath)) {
        auto old = selected_;
        for (auto& ip : old) {
            if (ip != *indexPath) deselectInternal(ip);
        }
    }
    selectInternal(*indexPath);
    if (position != UITableViewScrollPosition::None) {
        scrollToRowAtIndexPathAtScrollPositionAnimated(*indexPath, position, animated);
    }
}

void UITableView::deselectRowAtIndexPathAnimated(const NSIndexPath& indexPath, bool) { deselectInternal(indexPath); }

// --- editing

void UITableView::setEditingAnimated(bool editing, bool) {
    if (editing == editing_) return;
    editing_ = editing;
    selected_.clear();
    deleteConfirmation_.reset();
    for (auto& [ip, cell] : visible_) configureCell(*cell, ip);
}

void UITableView::hideDeleteConfirmation() {
    if (!deleteConfirmation_) return;
    auto ip = *deleteConfirmation_;
    deleteConfirmation_.reset();
    updateCellState(ip);
}

void UITableView::showDeleteConfirmationForRowAtIndexPath(const NSIndexPath& ip) {
    ensureLoaded();
    if (!exists(ip)) return;
    auto ds = dataSource();
    if (!editing_ && (!ds || !ds->respondsToCommitEditingStyle())) return;
    if (editingStyleFor(ip) != UITableViewCellEditingStyle::Delete) return;
    hideDeleteConfirmation();
    deleteConfirmation_ = ip;
    updateCellState(ip);
}

void UITableView::commitEditingForRowAtIndexPath(const NSIndexPath& ip) {
    ensureLoaded();
    if (!exists(ip)) return;
    auto ds = dataSource();
    auto style = editingStyleFor(ip);
    hideDeleteConfirmation();
    if (!ds || style == UITableViewCellEditingStyle::None || style == UITableViewCellEditingStyle::InsertDelete) return;
    auto keep = self<UITableView>();
    ds->tableViewCommitEditingStyleForRowAtIndexPath(*this, style, ip);
}

// --- taps

void UITableView::tapRowAtIndexPath(const NSIndexPath& ip) {
    ensureLoaded();
    if (!exists(ip)) return;
    auto keep = self<UITableView>();
    auto d = delegate();
    bool multi = multipleSelectionForRow(ip);
    if (editing_ ? (!multi && !allowsSelectionDuringEditing_) : !allowsSelection_) return;
    bool isSelected = std::find(selected_.begin(), selected_.end(), ip) != selected_.end();
    if (multi && isSelected) {
        std::optional<NSIndexPath> target = d ? d->tableViewWillDeselectRowAtIndexPath(*this, ip) : ip;
        if (!target) return;
        deselectInternal(*target);
        if (d) d->tableViewDidDeselectRowAtIndexPath(*this, *target);
        return;
    }
    std::optional<NSIndexPath> target = d ? d->tableViewWillSelectRowAtIndexPath(*this, ip) : ip;
    if (!target || !exists(*target)) return;
    if (!multi) {
        auto old = selected_;
        for (auto& other : old) {
            if (other == *target) continue;
            std::optional<NSIndexPath> t = d ? d->tableViewWillDeselectRowAtIndexPath(*this, other) : other;
            if (!t) continue;
            deselectInternal(*t);
            if (d) d->tableViewDidDeselectRowAtIndexPath(*this, *t);
        }
    }
    selectInternal(*target);
    if (d) d->tableViewDidSelectRowAtIndexPath(*this, *target);
}

void UITableView::tapAccessoryButtonForRowWithIndexPath(const NSIndexPath& ip) {
    ensureLoaded();
    if (!exists(ip)) return;
    auto keep = self<UITableView>();
    if (auto d = delegate()) d->tableViewAccessoryButtonTappedForRowWithIndexPath(*this, ip);
}

void UITableView::tapSectionIndexAtIndex(NSInteger index) {
    auto titles = sectionIndexTitles();
    auto ds = dataSource();
    if (!ds || index < 0 || index >= static_cast<NSInteger>(titles.size())) return;
    auto keep = self<UITableView>();
    NSInteger section = ds->tableViewSectionForSectionIndexTitleAtIndex(*this, titles[static_cast<std::size_t>(index)], index);
    if (section < 0 || section >= numberOfSections()) return;
    CGFloat y = rectForSection(section).origin.y;
    setContentOffset(clampedContentOffset({contentOffset().x, y}));
}

// --- touches

void UITableView::touchesBeganWithEvent(const UITouches& touches, const UIEvent& event) {
    UIScrollView::touchesBeganWithEvent(touches, event);
    touchTarget_ = TouchTarget::None;
    touchRow_.reset();
    swiped_ = false;
    if (touches.empty()) return;
    tile();
    CGPoint p = touches.front()->locationInView(this);
    touchStartInTable_ = p;
    if (deleteConfirmation_) {
        if (auto cell = cellForRowAtIndexPath(*deleteConfirmation_)) {
            CGPoint local = cell->convertPointFromView(p, this);
            if (CGRectContainsPoint(cell->deleteConfirmationRect(), local)) {
                touchTarget_ = TouchTarget::DeleteButton;
                touchRow_ = deleteConfirmation_;
            }
        }
        return;
    }
    if (sectionIndexAtPoint(p) >= 0) {
        touchTarget_ = TouchTarget::Index;
        return;
    }
    auto ip = indexPathForRowAtPoint(p);
    if (!ip) return;
    touchRow_ = ip;
    auto cell = cellForRowAtIndexPath(*ip);
    if (!cell) return;
    CGPoint local = cell->convertPointFromView(p, this);
    if (CGRectContainsPoint(cell->accessoryButtonRect(), local)) {
        touchTarget_ = TouchTarget::Accessory;
    } else if (CGRectContainsPoint(cell->editingControlRect(), local)) {
        touchTarget_ = TouchTarget::EditingControl;
    } else {
        touchTarget_ = TouchTarget::Row;
        if (cell->selectionStyle() != UITableViewCellSelectionStyle::None) cell->setHighlighted(true);
    }
}

void UITableView::touchesMovedWithEvent(const UITouches& touches, const UIEvent& event) {
    UIScrollView::touchesMovedWithEvent(touches, event);
    if (touches.empty()) return;
    auto unhighlight = [&] {
        if (touchRow_) {
            if (auto cell = cellForRowAtIndexPath(*touchRow_)) cell->setHighlighted(false);
        }
    };
    if (touchBecameDrag()) {
        unhighlight();
        touchTarget_ = TouchTarget::None;
        return;
    }
    CGPoint p = touches.front()->locationInView(this);
    if (touchTarget_ == TouchTarget::Row && !editing_ && touchStartInTable_.x - p.x > kSwipeDistance) {
        swiped_ = true;
        unhighlight();
    }
}

void UITableView::touchesEndedWithEvent(const UITouches& touches, const UIEvent& event) {
    bool drag = touchBecameDrag();
    UIScrollView::touchesEndedWithEvent(touches, event);
    TouchTarget target = touchTarget_;
    touchTarget_ = TouchTarget::None;
    auto row = touchRow_;
    touchRow_.reset();
    if (row) {
        if (auto cell = cellForRowAtIndexPath(*row)) cell->setHighlighted(false);
    }
    if (drag || touches.empty()) return;
    auto keep = self<UITableView>();
    if (deleteConfirmation_) {
        if (target == TouchTarget::DeleteButton && row) commitEditingForRowAtIndexPath(*row);
        else hideDeleteConfirmation();
        return;
    }
    if (swiped_ && row) {
        swiped_ = false;
        showDeleteConfirmationForRowAtIndexPath(*row);
        return;
    }
    switch (target) {
        case TouchTarget::Index: {
            NSInteger i = sectionIndexAtPoint(touches.front()->locationInView(this));
            if (i >= 0) tapSectionIndexAtIndex(i);
            break;
        }
        case TouchTarget::Accessory:
            if (row) tapAccessoryButtonForRowWithIndexPath(*row);
            break;
        case TouchTarget::EditingControl:
            if (!row) break;
            switch (editingStyleFor(*row)) {
                case UITableViewCellEditingStyle::Delete: showDeleteConfirmationForRowAtIndexPath(*row); break;
                case UITableViewCellEditingStyle::Insert: commitEditingForRowAtIndexPath(*row); break;
                case UITableViewCellEditingStyle::InsertDelete: tapRowAtIndexPath(*row); break;
                case UITableViewCellEditingStyle::None: break;
            }
            break;
        case TouchTarget::Row:
            if (row) tapRowAtIndexPath(*row);
            break;
        case TouchTarget::DeleteButton:
        case TouchTarget::None:
            break;
    }
}

void UITableView::touchesCancelledWithEvent(const UITouches& touches, const UIEvent& event) {
    UIScrollView::touchesCancelledWithEvent(touches, event);
    if (touchRow_) {
        if (auto cell = cellForRowAtIndexPath(*touchRow_)) cell->setHighlighted(false);
    }
    touchTarget_ = TouchTarget::None;
    touchRow_.reset();
    swiped_ = false;
}

}  // namespace ui
