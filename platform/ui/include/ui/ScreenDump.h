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
// line cover all rows. Rows show their text, " | " and their detail, then "[art]" when the cell shows an image and
// "[no art]" when it shows none, the accessory (">" disclosure, "(i)" detail button, "(check)"),
// "(selected)" and, in editing mode, the editing control. Hidden views are left out; the front-most
// alert or sheet is marked "(front)" when more than one is up. Main thread only.

#include <memory>
#include <string>

namespace ui {

class UIView;
class UIWindow;

// The target window of EventInjection when window is null.
std::string dumpScreen(const std::shared_ptr<UIWindow>& window = nullptr);
// One view and what is inside it, with the same rules.
std::string dumpView(const std::shared_ptr<UIView>& view);

}  // namespace ui
