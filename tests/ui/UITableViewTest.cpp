#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "foundation/NSException.h"

#include "UITestSupport.h"

namespace {

using namespace ui;
using uitest::UITest;
using IP = NSIndexPath;

// A table model with sections of named rows that records what the table tells it.
class Model : public UITableViewDataSource, public UITableViewDelegate {
public:
    std::vector<std::pair<std::string, std::vector<std::string>>> sections;
    std::vector<std::string> index;
    std::vector<std::string> calls;
    UITableViewCellEditingStyle editingStyle = UITableViewCellEditingStyle::Delete;
    std::function<CGFloat(const IP&)> height;
    int cellsMade = 0;

    NSInteger numberOfSectionsInTableView(UITableView&) override { return static_cast<NSInteger>(sections.size()); }
    NSInteger tableViewNumberOfRowsInSection(UITableView&, NSInteger s) override {
        return static_cast<NSInteger>(sections[static_cast<std::size_t>(s)].second.size());
    }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& t, const IP& ip) override {
        auto cell = t.dequeueReusableCellWithIdentifier("Cell");
        if (!cell) {
            cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Subtitle, "Cell");
            ++cellsMade;
        }
        cell->textLabel()->setText(sections[static_cast<std::size_t>(ip.section())].second[static_cast<std::size_t>(ip.row())]);
        return cell;
    }
    std::optional<std::string> tableViewTitleForHeaderInSection(UITableView&, NSInteger s) override {
        return sections[static_cast<std::size_t>(s)].first;
    }
    std::map<NSInteger, std::string> footers;
    std::optional<std::string> tableViewTitleForFooterInSection(UITableView&, NSInteger s) override {
        auto it = footers.find(s);
        if (it == footers.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::vector<std::string>> sectionIndexTitlesForTableView(UITableView&) override {
        if (index.empty()) return std::nullopt;
        return index;
    }
    NSInteger tableViewSectionForSectionIndexTitleAtIndex(UITableView&, const std::string& title, NSInteger) override {
        for (std::size_t i = 0; i < sections.size(); ++i) {
            if (sections[i].first == title) return static_cast<NSInteger>(i);
        }
        return 0;
    }
    void tableViewCommitEditingStyleForRowAtIndexPath(UITableView&, UITableViewCellEditingStyle, const IP& ip) override {
        calls.push_back("commit " + ip.description());
    }
    bool respondsToCommitEditingStyle() const override { return true; }

    CGFloat tableViewHeightForRowAtIndexPath(UITableView& t, const IP& ip) override {
        return height ? height(ip) : t.rowHeight();
    }
    void tableViewDidSelectRowAtIndexPath(UITableView&, const IP& ip) override { calls.push_back("select " + ip.description()); }
    void tableViewDidDeselectRowAtIndexPath(UITableView&, const IP& ip) override {
        calls.push_back("deselect " + ip.description());
    }
    void tableViewAccessoryButtonTappedForRowWithIndexPath(UITableView&, const IP& ip) override {
        calls.push_back("accessory " + ip.description());
    }
    UITableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(UITableView&, const IP&) override {
        return editingStyle;
    }

    static std::shared_ptr<Model> rows(std::vector<std::size_t> counts) {
        auto m = std::make_shared<Model>();
        char letter = 'A';
        for (std::size_t n : counts) {
            std::vector<std::string> names;
            for (std::size_t i = 0; i < n; ++i) names.push_back(std::string(1, letter) + std::to_string(i));
            m->sections.push_back({std::string(1, letter), names});
            ++letter;
        }
        return m;
    }
};

class UITableViewTest : public UITest {
protected:
    // A plain table of 320 x 400 points.
    std::shared_ptr<UITableView> makeTable(const std::shared_ptr<Model>& model, UITableViewStyle style = UITableViewStyle::Plain) {
        auto t = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 400), style);
        t->setDataSource(model);
        t->setDelegate(model);
        return t;
    }
};

TEST_F(UITableViewTest, EachOperationKeepsOrClearsTheSelectionAsThePhoneDoes) {
    auto model = Model::rows({5, 5});
    auto t = makeTable(model);
    t->setAllowsMultipleSelection(true);
    t->selectRowAtIndexPathAnimatedScrollPosition(IP(1, 2), false, UITableViewScrollPosition::None);
    t->selectRowAtIndexPathAnimatedScrollPosition(IP(0, 3), false, UITableViewScrollPosition::None);
    t->selectRowAtIndexPathAnimatedScrollPosition(IP(0, 1), false, UITableViewScrollPosition::None);
    // The order rows were selected in, not index order.
    EXPECT_EQ(t->indexPathsForSelectedRows(), (std::vector<IP>{{1, 2}, {0, 3}, {0, 1}}));
    EXPECT_EQ(t->indexPathForSelectedRow(), IP(1, 2));

    t->reloadRowsAtIndexPathsWithRowAnimation({{0, 3}}, UITableViewRowAnimation::Automatic);
    EXPECT_EQ(t->indexPathsForSelectedRows(), (std::vector<IP>{{1, 2}, {0, 1}})) << "reloading a row deselects only it";

    model->sections[0].second.erase(model->sections[0].second.begin());
    t->deleteRowsAtIndexPathsWithRowAnimation({{0, 0}}, UITableViewRowAnimation::Automatic);
    EXPECT_EQ(t->indexPathsForSelectedRows(), (std::vector<IP>{{1, 2}, {0, 0}})) << "rows below a deletion move up";

    model->sections[1].second.insert(model->sections[1].second.begin(), "new");
    t->insertRowsAtIndexPathsWithRowAnimation({{1, 0}}, UITableViewRowAnimation::Automatic);
    EXPECT_EQ(t->indexPathsForSelectedRows(), (std::vector<IP>{{1, 3}, {0, 0}}));

    t->deselectRowAtIndexPathAnimated(IP(0, 0), false);
    EXPECT_EQ(t->indexPathsForSelectedRows(), (std::vector<IP>{{1, 3}}));

    t->reloadData();
    EXPECT_TRUE(t->indexPathsForSelectedRows().empty()) << "reloadData leaves no row selected";
    EXPECT_EQ(t->indexPathForSelectedRow(), std::nullopt);

    t->selectRowAtIndexPathAnimatedScrollPosition(IP(0, 0), false, UITableViewScrollPosition::None);
    t->setEditingAnimated(true, true);
    EXPECT_TRUE(t->indexPathsForSelectedRows().empty()) << "a change of editing mode leaves no row selected";
    t->selectRowAtIndexPathAnimatedScrollPosition(std::nullopt, false, UITableViewScrollPosition::None);
    EXPECT_TRUE(t->indexPathsForSelectedRows().empty());
}

TEST_F(UITableViewTest, FooterTitlesGetRoomForTheirWholeWrappedTextAndAreShown) {
    auto model = Model::rows({1, 1});
    model->footers[0] = "Short.";
    model->footers[1] =
        "A long explanation under the section that needs several lines in a 320-point wide grouped table, "
        "as the settings screen shows under its search address.";
    auto t = makeTable(model, UITableViewStyle::Grouped);
    t->layoutIfNeeded();
    CGFloat one = t->rectForFooterInSection(0).size.height;
    CGFloat several = t->rectForFooterInSection(1).size.height;
    EXPECT_GT(one, 0);
    EXPECT_GT(several, 1.5 * one);
    int footerViews = 0;
    for (auto& v : t->subviews()) {
        if (v->frame() == t->rectForFooterInSection(0) || v->frame() == t->rectForFooterInSection(1)) ++footerViews;
    }
    EXPECT_EQ(footerViews, 2);
}

TEST_F(UITableViewTest, AReloadLeavesOnlyTheHeadersAndFootersOfTheNewLoadInTheTable) {
    auto model = Model::rows({2, 2});
    model->footers[1] = "Under B.";
    auto t = makeTable(model);
    t->layoutIfNeeded();
    const auto shown = t->subviews().size();
    for (int i = 0; i < 5; ++i) t->reloadData();
    EXPECT_EQ(t->subviews().size(), shown);

    // A section fewer: its header and footer go with it.
    model->sections.pop_back();
    t->reloadData();
    int headers = 0;
    for (auto& v : t->subviews()) headers += v->frame() == t->rectForHeaderInSection(0) ? 1 : 0;
    EXPECT_EQ(headers, 1);
    EXPECT_EQ(t->subviews().size(), shown - 4);
}

TEST_F(UITableViewTest, ReselectingAfterReloadKeepsTheListAndAVanishedRowRaises) {
    auto model = Model::rows({3});
    auto t = makeTable(model);
    t->setEditing(true);
    model->editingStyle = UITableViewCellEditingStyle::InsertDelete;  // check circles: multiple selection
    for (NSInteger r : {2, 0}) t->selectRowAtIndexPathAnimatedScrollPosition(IP(0, r), false, UITableViewScrollPosition::None);
    auto remembered = t->indexPathsForSelectedRows();
    t->reloadData();
    for (auto& ip : remembered) t->selectRowAtIndexPathAnimatedScrollPosition(ip, false, UITableViewScrollPosition::None);
    EXPECT_EQ(t->indexPathsForSelectedRows(), remembered);

    model->sections[0].second.resize(1);
    t->reloadData();
    EXPECT_THROW(t->selectRowAtIndexPathAnimatedScrollPosition(IP(0, 2), false, UITableViewScrollPosition::None),
                 foundation::NSException);
    EXPECT_TRUE(t->indexPathsForSelectedRows().empty());
    EXPECT_THROW(t->scrollToRowAtIndexPathAtScrollPositionAnimated(IP(3, 0), UITableViewScrollPosition::Top, false),
                 foundation::NSException);
}

TEST_F(UITableViewTest, TapsSelectSinglyOrToggleInMultipleSelectionEditing) {
    auto model = Model::rows({4});
    auto t = makeTable(model);
    t->tapRowAtIndexPath(IP(0, 1));
    t->tapRowAtIndexPath(IP(0, 2));
    EXPECT_EQ(t->indexPathsForSelectedRows(), (std::vector<IP>{{0, 2}}));
    EXPECT_EQ(model->calls, (std::vector<std::string>{"select [0, 1]", "deselect [0, 1]", "select [0, 2]"}));

    // Editing with the plain delete style: taps select nothing unless allowed.
    model->calls.clear();
    t->setEditing(true);
    t->tapRowAtIndexPath(IP(0, 0));
    EXPECT_TRUE(t->indexPathsForSelectedRows().empty());
    EXPECT_TRUE(model->calls.empty());

    // The combined style shows check circles: taps toggle rows.
    model->editingStyle = UITableViewCellEditingStyle::InsertDelete;
    t->tapRowAtIndexPath(IP(0, 0));
    t->tapRowAtIndexPath(IP(0, 3));
    t->tapRowAtIndexPath(IP(0, 0));
    EXPECT_EQ(t->indexPathsForSelectedRows(), (std::vector<IP>{{0, 3}}));
    EXPECT_EQ(model->calls, (std::vector<std::string>{"select [0, 0]", "select [0, 3]", "deselect [0, 0]"}));
}

TEST_F(UITableViewTest, VisibleRowsAndCellsFollowTheContentOffset) {
    auto model = Model::rows({100});
    auto t = makeTable(model);
    // 400 points high, rows of 44 under a 22-point header: rows 0 to 8 show.
    auto visible = t->indexPathsForVisibleRows();
    ASSERT_FALSE(visible.empty());
    EXPECT_EQ(visible.front(), IP(0, 0));
    EXPECT_EQ(visible.back(), IP(0, 8));
    EXPECT_EQ(t->rectForRowAtIndexPath(IP(0, 10)), CGRectMake(0, 22 + 440, 320, 44));
    EXPECT_NE(t->cellForRowAtIndexPath(IP(0, 3)), nullptr);
    EXPECT_EQ(t->cellForRowAtIndexPath(IP(0, 50)), nullptr) << "no cell for a row out of view";

    t->setContentOffset({0, 462});  // row 10's top
    visible = t->indexPathsForVisibleRows();
    EXPECT_EQ(visible.front(), IP(0, 10));
    EXPECT_EQ(visible.back(), IP(0, 19)) << "row 19 is partly visible";
    EXPECT_EQ(t->cellForRowAtIndexPath(IP(0, 3)), nullptr);
    EXPECT_EQ(t->cellForRowAtIndexPath(IP(0, 12))->textLabel()->text(), "A12");
    EXPECT_LE(model->cellsMade, 20) << "cells that scrolled away were reused";

    t->scrollToRowAtIndexPathAtScrollPositionAnimated(IP(0, 50), UITableViewScrollPosition::Top, false);
    EXPECT_EQ(t->contentOffset().y, 22 + 50 * 44 - 22) << "the row lands under the floating header";
    t->scrollToRowAtIndexPathAtScrollPositionAnimated(IP(0, 50), UITableViewScrollPosition::Middle, false);
    EXPECT_EQ(t->contentOffset().y, 22 + 50 * 44 + 22 - 200);
    t->scrollToRowAtIndexPathAtScrollPositionAnimated(IP(0, 99), UITableViewScrollPosition::Top, false);
    EXPECT_EQ(t->contentOffset().y, 22 + 100 * 44 - 400) << "kept within the content";
    t->scrollToRowAtIndexPathAtScrollPositionAnimated(IP(0, 98), UITableViewScrollPosition::None, false);
    EXPECT_EQ(t->contentOffset().y, 22 + 100 * 44 - 400) << "a visible row needs no scrolling";
}

TEST_F(UITableViewTest, HeightsFromTheDelegateAndSectionsLayOutInOrder) {
    auto model = Model::rows({2, 3});
    model->height = [](const IP& ip) { return ip.section() == 1 ? 100.0 : 30.0; };
    auto header = std::make_shared<UIView>(CGRectMake(0, 0, 320, 50));
    auto t = makeTable(model, UITableViewStyle::Grouped);
    t->setTableHeaderView(header);
    EXPECT_EQ(t->rectForSection(0), CGRectMake(0, 50, 320, 38 + 60));
    EXPECT_EQ(t->rectForRowAtIndexPath(IP(1, 2)), CGRectMake(0, 50 + 98 + 38 + 200, 320, 100));
    EXPECT_EQ(t->contentSize().height, 50 + 98 + 38 + 300);
    EXPECT_EQ(t->indexPathForRowAtPoint({10, 50 + 98 + 38 + 150}), IP(1, 1));
    EXPECT_EQ(t->indexPathForRowAtPoint({10, 60}), std::nullopt) << "a header is no row";
}

TEST_F(UITableViewTest, SectionIndexTapScrollsToTheNamedSection) {
    auto model = Model::rows({10, 10, 10});
    model->index = {"A", "B", "C"};
    auto t = makeTable(model);
    ASSERT_TRUE(t->showsSectionIndex());
    t->tapSectionIndexAtIndex(1);
    EXPECT_EQ(t->contentOffset().y, t->rectForSection(1).origin.y);
    EXPECT_EQ(t->indexPathsForVisibleRows().front(), IP(1, 0));
    t->setSectionIndexMinimumDisplayRowCount(31);
    EXPECT_FALSE(t->showsSectionIndex());
}

TEST_F(UITableViewTest, DeleteConfirmationCommitsToTheDataSource) {
    auto model = Model::rows({3});
    auto t = makeTable(model);
    t->showDeleteConfirmationForRowAtIndexPath(IP(0, 1));  // a swipe
    EXPECT_EQ(t->deleteConfirmationIndexPath(), IP(0, 1));
    t->commitEditingForRowAtIndexPath(IP(0, 1));
    EXPECT_EQ(model->calls, (std::vector<std::string>{"commit [0, 1]"}));
    EXPECT_EQ(t->deleteConfirmationIndexPath(), std::nullopt);
    model->editingStyle = UITableViewCellEditingStyle::None;
    t->showDeleteConfirmationForRowAtIndexPath(IP(0, 1));
    EXPECT_EQ(t->deleteConfirmationIndexPath(), std::nullopt);
}

}  // namespace
