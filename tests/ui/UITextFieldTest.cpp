#include "ui/UITextField.h"

#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"

namespace {

using namespace ui;
using uitest::UITest;

class UITextFieldTest : public UITest {
protected:
    void SetUp() override { useDevice(320, 480); }

    // The field drawn on its own at scale 1.
    graphics::CGImageRef picture(UITextField& field) {
        graphics::UIGraphicsBeginImageContextWithOptions(field.bounds().size, true, 1);
        field.layer().renderInContext(graphics::UIGraphicsGetCurrentContext());
        auto image = graphics::UIGraphicsGetImageFromCurrentImageContext();
        graphics::UIGraphicsEndImageContext();
        return image ? image->CGImage() : nullptr;
    }
    // The share of dark (text) pixels in the columns [x0, x1).
    static double ink(const graphics::CGImage& image, int x0, int x1) {
        double dark = 0, all = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = x0; x < x1; ++x) {
                auto c = image.colorAt(x, y);
                dark += c.r < 100 && c.g < 100 && c.b < 100;
                all += 1;
            }
        }
        return all > 0 ? dark / all : 0;
    }
};

TEST_F(UITextFieldTest, AFieldBeingEditedScrollsItsTextSoThatTheEndAndTheCaretShow) {
    auto screen = std::make_shared<UIViewController>();
    auto window = show(screen);
    auto field = std::make_shared<UITextField>(CGRect{{10, 100}, {200, 31}});
    field->setBorderStyle(UITextBorderStyle::RoundedRect);
    screen->view()->addSubview(field);
    // Dots first, wide letters at the end: which part shows is told by the ink at the right.
    field->setText(std::string(150, '.') + "WWWWWWWW");
    auto resting = picture(*field);
    ASSERT_TRUE(field->becomeFirstResponder());
    auto editing = picture(*field);
    ASSERT_TRUE(resting && editing);
    const int right0 = 200 - 7 - 60, right1 = 200 - 7 - 4;
    EXPECT_GT(ink(*editing, right0, right1), 2 * ink(*resting, right0, right1))
        << "editing shows the text's end (the wide letters), resting its start and the ellipsis";
    // The caret stands at the right end, inside the field.
    bool caret = false;
    for (int x = 200 - 12; x < 200 - 2; ++x) {
        auto c = editing->colorAt(x, 15);
        caret = caret || (c.b > 200 && c.r < 100);
    }
    EXPECT_TRUE(caret);
    // A short text is drawn as before, caret after it.
    field->setText(std::string("short"));
    EXPECT_LT(ink(*picture(*field), 100, 190), 0.001);
}

}  // namespace
