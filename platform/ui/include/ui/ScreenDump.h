#pragma once
// The screen as text, for the terminal front end, scripted runs and tests: what a user would read on the
// window, back to front, one line per element:
//
//   Navigation: "Albums" [left: refresh] [right: action]
//   Table (plain): 3 sections, 12 rows
//     Section "A"
//       [0,0] Abbey Road | The Beatles [art] >
//       [0,1] Achtung Baby | U2 [no art] (selected)
//     Index: A B C
//   Tab bar: Songs | *Albums* (badge 3) | Artists | About
//   Alert: "Really delete ...?"
//     0: No (cancel)
//     1: Yes
//
// A table lists its visible rows only (under the headers of their sections); the counts on its first
// line cover all rows. Rows show their text, " | " and their detail, then what the cell's image view
// shows: "[art]" for content, "[icon NAME]" for an image of the bundle's resources (a placeholder or a
// mark such as "[icon question]"), "[no art]" for none; then the accessory (">" disclosure, "(i)" detail
// button, "(check)"), "(selected)", in editing mode the editing control, and a control standing as the
// accessory with its value ("[switch on]", "[slider 30 (5 to 60)]", "[field \"text\"]"). An alert with
// text input lists its fields the same way. Hidden views are left out; the front-most alert or sheet is
// marked "(front)" when more than one is up.
//
// Every text is shown by visibleText, so each element keeps to one line and nothing from the
// screen reaches the terminal as a control code. Main thread only.

#include <memory>
#include <string>
#include <string_view>

namespace ui {

class UIView;
class UIWindow;

// text with what a terminal would act on or not show made visible as escapes: line feed, carriage
// return and tab as "\n", "\r", "\t"; other C0 and C1 controls and DEL as "\x1B"; format
// characters (bidirectional overrides, zero-width characters) and the line and paragraph separators as
// "\u202E"; a byte that is not part of valid UTF-8 as "\xFF". Everything else stays as it is.
std::string visibleText(std::string_view text);

// The target window of EventInjection when window is null.
std::string dumpScreen(const std::shared_ptr<UIWindow>& window = nullptr);
// One view and what is inside it, with the same rules.
std::string dumpView(const std::shared_ptr<UIView>& view);

}  // namespace ui
