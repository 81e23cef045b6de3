#pragma once
// The input seam for front ends without a real touch screen: the headless driver and the desktop window
// turn their calls, clicks and keys into these. Everything goes through the same paths a finger would
// take (hit testing, gesture recognizers, the views' own touch handling), except the alert and sheet
// presses, which press the front-most one's button directly (it has no window in some headless runs).
//
// Points are in the target window's coordinates (the key window, else the first visible one). Timed
// gestures need the main loop's clock to move: longPress takes a function that advances it (a test
// passes its TestMainLoop's advanceBySeconds; a live front end passes a real wait).
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/NSIndexPath.h"
#include "ui/UIKitTypes.h"

namespace ui {

class UIBarButtonItem;
class UITableView;
class UIView;
class UIWindow;

class EventInjection {
public:
    static std::shared_ptr<UIWindow> targetWindow();

    // --- one finger
    static bool touchDown(CGPoint p);
    static bool touchMove(CGPoint p);
    static bool touchUp(CGPoint p);
    static bool touchCancel();
    // Down and up at p. False when nothing took the touch.
    static bool tap(CGPoint p);
    static bool longPress(CGPoint p, double seconds, const std::function<void(double)>& advanceClock);
    // Down at from, moves in steps, up at to.
    static bool drag(CGPoint from, CGPoint to, int steps = 4);
    // Scrolls the scroll view (a table) under p by dy points (dy > 0 moves the content up, showing what
    // is further down), as a drag that ends in range. False when there is none or it did not move.
    static bool scroll(CGPoint p, CGFloat dy);

    // --- keys, to the first responder (a text field that is editing)
    static bool typeText(const std::string& text);
    static bool pressReturn();
    static bool deleteBackward();

    // --- the alert or action sheet in front
    static std::shared_ptr<UIView> frontAlert();
    static bool pressAlertButtonAtIndex(NSInteger index);
    // The first button whose title is title.
    static bool pressAlertButtonWithTitle(const std::string& title);

    // --- conveniences that find where to touch
    // Scrolls the row into view when needed (as little as possible), then taps it.
    static bool tapRow(UITableView& table, const NSIndexPath& indexPath);
    static bool tapAccessory(UITableView& table, const NSIndexPath& indexPath);
    static bool longPressRow(UITableView& table, const NSIndexPath& indexPath, double seconds,
                             const std::function<void(double)>& advanceClock);
    // The centre of a row in window coordinates after scrolling it into view; none for a row that does
    // not exist or a table in no window.
    static std::optional<CGPoint> pointForRow(UITableView& table, const NSIndexPath& indexPath);
    static bool tapBarButtonItem(const UIBarButtonItem& item);
    static bool tapBackButton();
    static bool tapTab(NSInteger index);

    // --- texts on screen
    struct TextTarget {
        std::string text;
        CGRect rect;                  // window coordinates
        std::shared_ptr<UIView> view; // the view that draws it
    };
    // Every text drawn on the target window that a tap could reach, front-most last: labels, button
    // titles, bar titles and buttons, tab titles, table rows (their text), alert and sheet buttons.
    static std::vector<TextTarget> visibleTexts();
    // Taps the front-most text equal to text. False when none is on screen.
    static bool tapText(const std::string& text);
};

}  // namespace ui
