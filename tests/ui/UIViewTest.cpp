#include <gtest/gtest.h>

#include "UITestSupport.h"

namespace {

using namespace ui;
using uitest::UITest;
using M = UIViewAutoresizing;

class UIViewTest : public UITest {};

TEST_F(UIViewTest, FrameBoundsAndCentreFollowEachOther) {
    auto v = std::make_shared<UIView>(CGRectMake(10, 20, 100, 50));
    EXPECT_EQ(v->center(), CGPointMake(60, 45));
    EXPECT_EQ(v->bounds(), CGRectMake(0, 0, 100, 50));
    v->setCenter({160, 245});
    EXPECT_EQ(v->frame(), CGRectMake(110, 220, 100, 50));
    v->setBounds(CGRectMake(5, 5, 40, 40));  // the size changes about the centre; the origin scrolls
    EXPECT_EQ(v->frame(), CGRectMake(140, 225, 40, 40));
    v->setTransform(graphics::CGAffineTransformMakeRotation(M_PI / 2));
    CGRect f = v->frame();
    EXPECT_NEAR(f.size.width, 40, 1e-9);
    EXPECT_NEAR(f.origin.x, 140, 1e-9);
}

// The load screen's label and spinner in a 320 x 460 table: label centred 15 below the middle, the
// spinner placed in the label's own coordinates.
TEST_F(UIViewTest, LabelCentredInA320By460View) {
    auto table = std::make_shared<UIView>(CGRectMake(0, 0, 320, 460));
    auto overlay = std::make_shared<UIView>(table->frame());
    overlay->setCenter(table->center());
    CGSize s = overlay->frame().size;
    auto label = std::make_shared<UILabel>(CGRectMake(10, 10, 300, 210));
    label->setCenter({s.width * 0.5, s.height * 0.5 + 15});
    overlay->addSubview(label);
    auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::WhiteLarge);
    spinner->setCenter({label->frame().size.width * 0.5, label->frame().size.height * 0.5 - 75});
    label->addSubview(spinner);
    EXPECT_EQ(label->center(), CGPointMake(160, 245));
    EXPECT_EQ(label->frame(), CGRectMake(10, 140, 300, 210));
    EXPECT_EQ(spinner->center(), CGPointMake(150, 30));
    EXPECT_EQ(spinner->frame().size, CGSizeMake(37, 37));
    // In the overlay's coordinates the spinner sits 75 above the label's middle.
    EXPECT_EQ(spinner->convertPointToView(CGPointMake(18.5, 18.5), overlay.get()), CGPointMake(160, 170));
}

struct AutoresizeCase {
    const char* name;
    UIViewAutoresizing mask;
    CGRect before;  // in a 320 x 460 superview
    CGRect after;   // once the superview is 480 x 300
};

void PrintTo(const AutoresizeCase& c, std::ostream* os) { *os << c.name; }

class AutoresizeTest : public UIViewTest, public ::testing::WithParamInterface<AutoresizeCase> {};

TEST_P(AutoresizeTest, ResizesBySuperviewSizeChange) {
    const auto& c = GetParam();
    auto parent = std::make_shared<UIView>(CGRectMake(0, 0, 320, 460));
    auto child = std::make_shared<UIView>(c.before);
    child->setAutoresizingMask(c.mask);
    parent->addSubview(child);
    parent->setFrame(CGRectMake(0, 0, 480, 300));
    CGRect f = child->frame();
    EXPECT_NEAR(f.origin.x, c.after.origin.x, 1e-9) << c.name;
    EXPECT_NEAR(f.origin.y, c.after.origin.y, 1e-9) << c.name;
    EXPECT_NEAR(f.size.width, c.after.size.width, 1e-9) << c.name;
    EXPECT_NEAR(f.size.height, c.after.size.height, 1e-9) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Masks, AutoresizeTest,
    ::testing::Values(
        AutoresizeCase{"none stays put", M::None, {{10, 10}, {100, 100}}, {{10, 10}, {100, 100}}},
        AutoresizeCase{"all six (63) fill in proportion", static_cast<M>(63), {{0, 0}, {320, 460}}, {{0, 0}, {480, 300}}},
        // Margins 10 and 10 with mask 45 (flexible margins only): the size stays, the margins share the change.
        AutoresizeCase{"margins (45) keep the size centred", static_cast<M>(45), {{10, 125}, {300, 210}}, {{90, 170 - 125}, {300, 210}}},
        AutoresizeCase{"flexible width keeps both margins", M::FlexibleWidth, {{20, 0}, {280, 44}}, {{20, 0}, {440, 44}}},
        AutoresizeCase{"flexible top margin pins to the bottom", M::FlexibleTopMargin | M::FlexibleWidth,
                       {{0, 411}, {320, 49}}, {{0, 251}, {480, 49}}},
        AutoresizeCase{"width and right margin share by size", M::FlexibleWidth | M::FlexibleRightMargin,
                       {{0, 0}, {240, 10}}, {{0, 0}, {360, 10}}},
        AutoresizeCase{"zero-sized flexible parts share equally", M::FlexibleLeftMargin | M::FlexibleRightMargin,
                       {{0, 0}, {320, 10}}, {{80, 0}, {320, 10}}}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST_F(UIViewTest, AutoresizingStopsWhenTurnedOffAndReachesGrandchildren) {
    auto parent = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    auto child = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    auto grandchild = std::make_shared<UIView>(CGRectMake(0, 0, 100, 50));
    child->setAutoresizingMask(M::FlexibleWidth | M::FlexibleHeight);
    grandchild->setAutoresizingMask(M::FlexibleWidth);
    parent->addSubview(child);
    child->addSubview(grandchild);
    parent->setFrame(CGRectMake(0, 0, 200, 100));
    EXPECT_EQ(grandchild->frame().size.width, 200);
    parent->setAutoresizesSubviews(false);
    parent->setFrame(CGRectMake(0, 0, 300, 100));
    EXPECT_EQ(child->frame().size.width, 200);
}

TEST_F(UIViewTest, HitTestTakesTheFrontMostInteractiveView) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    auto back = std::make_shared<UIView>(CGRectMake(0, 0, 200, 200));
    auto front = std::make_shared<UIView>(CGRectMake(100, 100, 200, 200));
    auto label = std::make_shared<UILabel>(CGRectMake(10, 10, 50, 20));  // takes no touches
    root->addSubview(back);
    root->addSubview(front);
    front->addSubview(label);
    EXPECT_EQ(root->hitTestWithEvent({150, 150}, nullptr), front);
    EXPECT_EQ(root->hitTestWithEvent({50, 50}, nullptr), back);
    EXPECT_EQ(root->hitTestWithEvent({115, 115}, nullptr), front) << "a label passes touches to its superview";
    front->setHidden(true);
    EXPECT_EQ(root->hitTestWithEvent({150, 150}, nullptr), back);
    back->setUserInteractionEnabled(false);
    EXPECT_EQ(root->hitTestWithEvent({150, 150}, nullptr), root);
    EXPECT_EQ(root->hitTestWithEvent({400, 400}, nullptr), nullptr);
}

TEST_F(UIViewTest, TagsHierarchyAndConversion) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    auto a = std::make_shared<UIView>(CGRectMake(10, 20, 100, 100));
    auto b = std::make_shared<UIView>(CGRectMake(5, 5, 10, 10));
    a->setTag(1);
    b->setTag(1);
    root->addSubview(a);
    a->addSubview(b);
    EXPECT_EQ(root->viewWithTag(1), a) << "depth first: the outer view comes first";
    EXPECT_EQ(root->viewWithTag(0), root);
    EXPECT_EQ(root->viewWithTag(7), nullptr);
    EXPECT_EQ(b->convertPointToView(CGPointMake(0, 0), root.get()), CGPointMake(15, 25));
    EXPECT_EQ(root->convertRectToView(CGRectMake(15, 25, 1, 1), b.get()), CGRectMake(0, 0, 1, 1));
    // Re-adding moves a view to the front; adding an ancestor is refused.
    auto c = std::make_shared<UIView>();
    root->addSubview(c);
    root->addSubview(a);
    EXPECT_EQ(root->subviews().back(), a);
    b->addSubview(root);
    EXPECT_EQ(root->superview(), nullptr);
    a->removeFromSuperview();
    EXPECT_EQ(root->subviews().size(), 1u);
    EXPECT_EQ(a->superview(), nullptr);
}

// A view that builds its subviews in its constructor, as component views do.
class Badge : public UIView {
public:
    Badge() : UIView(CGRectMake(0, 0, 40, 20)), label(std::make_shared<UILabel>(CGRectMake(2, 2, 36, 16))) {
        addSubview(label);
    }
    std::shared_ptr<UILabel> label;
};

TEST_F(UIViewTest, SubviewsAddedInAConstructorFindTheirSuperviewOnceItIsMade) {
    auto badge = std::make_shared<Badge>();
    EXPECT_EQ(badge->label->superview(), badge);
    EXPECT_EQ(badge->label->convertPointToView(CGPointMake(0, 0), badge.get()), CGPointMake(2, 2));
    auto keep = badge->label;
    badge.reset();
    EXPECT_EQ(keep->superview(), nullptr) << "a view outliving its superview is left without one";
}

TEST_F(UIViewTest, ScrollRectToVisibleMovesAsLittleAsNeededWithinTheContent) {
    struct Case {
        CGFloat startY;
        CGRect rect;
        CGFloat endY;
    };
    // A 100-point-high view over 1000 points of content.
    const Case cases[] = {
        {300, CGRectMake(0, 0, 1, 1), 0},        // the top, from further down
        {300, CGRectMake(0, 350, 1, 10), 300},   // in view already
        {300, CGRectMake(0, 420, 1, 10), 330},   // below: its bottom comes to the view's bottom
        {300, CGRectMake(0, 100, 1, 400), 100},  // taller than the view: its start shows
        {300, CGRectMake(0, 995, 1, 30), 900},   // past the content: as far as a drag would go
    };
    for (const Case& c : cases) {
        auto v = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 100));
        v->setContentSize({320, 1000});
        v->setContentOffset({0, c.startY});
        v->scrollRectToVisibleAnimated(c.rect, true);
        EXPECT_EQ(v->contentOffset(), CGPointMake(0, c.endY)) << c.rect.origin.y;
    }
}

}  // namespace
