#include "shell/Terminal.h"

#include <poll.h>
#include <unistd.h>

#include <editline/readline.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <vector>

#include "shell/HeadlessDriver.h"
#include "ui/ScreenDump.h"
#include "ui/UIActivityViewController.h"
#include "ui/UIButton.h"
#include "ui/UIImagePickerController.h"
#include "ui/MFMailComposeViewController.h"
#include "ui/UILabel.h"
#include "ui/UINavigationBar.h"
#include "ui/UINavigationController.h"
#include "ui/UIPasteboard.h"
#include "ui/UIApplication.h"
#include "ui/UITabBar.h"
#include "ui/UITableView.h"
#include "ui/UIWebView.h"

namespace shell {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// An argument as given, without one pair of surrounding double quotes.
std::string unquote(std::string_view s) {
    s = trim(s);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return std::string(s);
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The numbers of an argument such as "3", "0 2", "0,2" or "[0,2]"; none when anything else is in it.
std::optional<std::vector<double>> numbers(std::string_view s) {
    std::vector<double> out;
    std::string text(s);
    for (auto& c : text) {
        if (c == ',' || c == '[' || c == ']') c = ' ';
    }
    std::string_view rest = text;
    while (true) {
        rest = trim(rest);
        if (rest.empty()) break;
        auto end = rest.find(' ');
        std::string token(rest.substr(0, end));
        double value = 0;
        auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
        if (ec != std::errc() || ptr != token.data() + token.size()) return std::nullopt;
        out.push_back(value);
        if (end == std::string_view::npos) break;
        rest = rest.substr(end);
    }
    if (out.empty()) return std::nullopt;
    return out;
}

bool isWhole(double v) { return v >= 0 && v == static_cast<double>(static_cast<long long>(v)); }

// "S R", "S,R" or "[S,R]"; a single number is a row of section 0.
std::optional<ui::NSIndexPath> indexPath(std::string_view s) {
    auto n = numbers(s);
    if (!n || n->size() > 2 || !std::all_of(n->begin(), n->end(), isWhole)) return std::nullopt;
    if (n->size() == 1) return ui::NSIndexPath(0, static_cast<ui::NSInteger>((*n)[0]));
    return ui::NSIndexPath(static_cast<ui::NSInteger>((*n)[0]), static_cast<ui::NSInteger>((*n)[1]));
}

std::optional<ui::CGPoint> point(std::string_view s) {
    auto n = numbers(s);
    if (!n || n->size() != 2) return std::nullopt;
    return ui::CGPoint{(*n)[0], (*n)[1]};
}

// What the user calls a modal screen: its title, its navigation title, or its first text.
std::string screenName(ui::UIViewController& screen) {
    if (dynamic_cast<ui::UIActivityViewController*>(&screen)) return "the share sheet";
    if (dynamic_cast<ui::UIImagePickerController*>(&screen)) return "the image picker";
    if (dynamic_cast<ui::MFMailComposeViewController*>(&screen)) return "the mail composer";
    std::optional<std::string> title = screen.title();
    if (auto nav = dynamic_cast<ui::UINavigationController*>(&screen); nav && !title) {
        if (auto top = nav->topViewController()) title = top->title();
    }
    if (!title || title->empty()) {
        std::function<void(const std::shared_ptr<ui::UIView>&)> first = [&](const std::shared_ptr<ui::UIView>& v) {
            if (title || !v || v->isHidden()) return;
            if (auto label = std::dynamic_pointer_cast<ui::UILabel>(v); label && label->text() && !label->text()->empty()) {
                title = label->text();
                return;
            }
            for (auto& sub : v->subviews()) first(sub);
        };
        first(screen.view());
    }
    return title ? "the screen \"" + ui::visibleText(*title) + "\"" : "a screen";
}

// The buttons of a modal screen, which are what closes it.
std::vector<std::string> screenButtons(ui::UIViewController& screen) {
    std::vector<std::string> titles;
    std::function<void(const std::shared_ptr<ui::UIView>&)> collect = [&](const std::shared_ptr<ui::UIView>& v) {
        if (!v || v->isHidden()) return;
        if (auto button = std::dynamic_pointer_cast<ui::UIButton>(v)) {
            if (auto t = button->currentTitle(); t && !t->empty()) titles.push_back(*t);
        } else if (auto bar = std::dynamic_pointer_cast<ui::UINavigationBar>(v)) {
            for (const auto& item : {bar->shownLeftItem(), bar->shownRightItem()}) {
                if (item) {
                    if (auto t = item->displayTitle()) titles.push_back(*t);
                    else if (auto name = item->systemItemName()) titles.push_back(*name);
                }
            }
        }
        for (auto& sub : v->subviews()) collect(sub);
    };
    collect(screen.view());
    return titles;
}

std::string describe(const ui::NSIndexPath& ip) {
    return "[" + std::to_string(ip.section()) + "," + std::to_string(ip.row()) + "]";
}

}  // namespace

Terminal::Terminal(HeadlessDriver& driver, std::ostream& out) : driver_(driver), out_(out) {}

std::string Terminal::helpText() {
    return "Commands (points are window points; rows are [section,row] as the screen shows them):\n"
           "  show                  print the screen again\n"
           "  tap TEXT | tap X Y    tap the front-most TEXT on screen (a row, a button, a tab), or a point\n"
           "  row S R | row R       tap a row of the front table (R alone: section 0)\n"
           "  accessory S R         tap a row's detail button\n"
           "  long TEXT | long row S R | long X Y\n"
           "                        long-press (held 1.2 s)\n"
           "  press N | press TITLE press button N (or the one titled TITLE) of the alert, sheet or share\n"
           "                        sheet in front\n"
           "  type TEXT             type into the text field being edited\n"
           "  return | backspace    the keyboard's Return and delete keys\n"
           "  scroll N | scroll down | scroll up\n"
           "                        scroll the front table by N points (positive: further down) or a page\n"
           "  pull                  pull the front table down from its top and let go (pull to refresh)\n"
           "  back                  the navigation bar's back button\n"
           "  left | right          the navigation bar's left or right button\n"
           "  tab TITLE | tab N     switch to a tab by title, or by number counted from 0\n"
           "  photo N               pick photo N (from 0) in the image picker on screen\n"
           "  image N               tap image N (from 0) of the web page on screen, as the screen lists them\n"
           "  screenshot FILE.png   draw the window into a PNG file\n"
           "  launch-image          the engine's screenshot tool: the window as a launch image, in the\n"
           "                        device's /Users/mobile/Desktop/<app name>/ (its steps go to the log)\n"
           "  remote FRAME          hand a wired remote's frame text (e.g. 556200002f6, the down arrow) to\n"
           "                        the list on screen\n"
           "  wait SECONDS          let time pass (scripted runs move the clock; live runs wait)\n"
           "  help                  this list\n"
           "  quit                  end the application\n";
}

std::optional<std::string> Terminal::modalNotice() const {
    auto screen = driver_.frontModalScreen();
    if (!screen) return std::nullopt;
    std::string text = "In front: " + screenName(*screen) + ", over the other screens; it takes the input";
    if (auto sheet = std::dynamic_pointer_cast<ui::UIActivityViewController>(screen)) {
        return text + " (press N or press TITLE chooses; press Cancel closes it)";
    }
    auto buttons = screenButtons(*screen);
    if (buttons.empty()) return text;
    text += " (";
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        text += (i ? i + 1 == buttons.size() ? " or " : ", " : "") + std::string("tap ") + ui::visibleText(buttons[i]);
    }
    return text + " closes it)";
}

void Terminal::printScreen() {
    out_ << driver_.dumpScreen();
    if (auto sheet = driver_.frontShareSheet(); sheet && !driver_.frontAlert()) {
        auto titles = sheet->activityTitles();
        out_ << "Share sheet:\n";
        for (std::size_t i = 0; i < titles.size(); ++i) out_ << "  " << i << ": " << ui::visibleText(titles[i]) << "\n";
        out_ << "  " << titles.size() << ": Cancel (cancel)\n";
    }
    if (auto composer = driver_.frontMailComposer(); composer && !driver_.frontAlert()) {
        out_ << "Mail composer:\n";
        for (const std::string& line : composer->displayLines()) out_ << "  " << ui::visibleText(line) << "\n";
    }
    if (auto notice = modalNotice()) out_ << *notice << "\n";
    // The picker's thumbnails carry no text to tap, so the way to pick one is said here.
    if (auto picker = driver_.frontImagePicker()) {
        auto n = picker->numberOfPhotos();
        out_ << "Image picker: " << n << (n == 1 ? " photo" : " photos");
        if (n > 0) out_ << " (photo 0 to photo " << n - 1 << " picks one)";
        out_ << "\n";
    }
    out_.flush();
}

bool Terminal::blocked(const std::shared_ptr<ui::UIView>& target) {
    if (driver_.reachesInput(target)) return false;
    fail(modalNotice().value_or("a screen in front takes the input"));
    return true;
}

bool Terminal::tapPageImage(ui::UIWebView& web, std::size_t index) {
    std::vector<ui::UIWebView::PageElement> images;
    for (auto& e : web.pageElements()) {
        if (e.kind == ui::UIWebView::PageElement::Kind::Image) images.push_back(e);
    }
    if (index >= images.size()) return false;
    const ui::CGRect frame = images[index].frame;
    // Scrolled into view first, as a user would.
    const ui::CGRect visible = web.bounds();
    if (frame.origin.y < visible.origin.y || frame.origin.y + frame.size.height > visible.origin.y + visible.size.height) {
        const ui::CGFloat most = std::max<ui::CGFloat>(0, web.contentSize().height - visible.size.height);
        web.setContentOffset({visible.origin.x, std::clamp<ui::CGFloat>(frame.origin.y - 8, 0, most)});
    }
    const ui::CGRect r = web.convertRectToView(frame, nullptr);
    return driver_.tap({r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
}

void Terminal::fail(const std::string& message) {
    out_ << "! " << message << "\n";
    out_.flush();
}

void Terminal::done() { printScreen(); }

Terminal::Outcome Terminal::execute(std::string_view rawLine) {
    // What a command copied or opened is said after it, as the phone would show it elsewhere.
    const ui::NSInteger copies = ui::UIPasteboard::generalPasteboard()->changeCount();
    auto app = driver_.application();
    const std::size_t opened = app ? app->openedURLs().size() : 0;
    auto result = [&]() -> Outcome {
        std::string_view line = trim(rawLine);
        if (line.empty() || line.front() == '#') return Outcome::Continue;
        auto space = line.find_first_of(" \t");
        const std::string command = lower(line.substr(0, space));
        const std::string_view rest = space == std::string_view::npos ? std::string_view() : trim(line.substr(space));
        const std::string arg = unquote(rest);

        if (!driver_.isRunning()) return Outcome::Quit;
        if (command == "quit" || command == "exit") {
            driver_.terminate();
            return Outcome::Quit;
        }
        if (command == "help" || command == "?") {
            out_ << helpText();
            out_.flush();
        } else if (command == "show" || command == "screen") {
            printScreen();
        } else if (command == "tap") {
            if (arg.empty()) {
                fail("tap what? (tap TEXT or tap X Y)");
            } else if (auto p = point(rest)) {
                driver_.tap(*p) ? done() : fail("nothing takes a touch at " + arg);
            } else if (auto found = driver_.findTexts(arg); !found.empty() && blocked(found.back().view)) {
            } else if (driver_.tapRowControl(arg)) {
                // A settings row: its switch or field, not the row, is what a finger would aim at.
                done();
            } else {
                driver_.tapText(arg) ? done() : fail("no \"" + arg + "\" on screen");
            }
        } else if (command == "row" || command == "accessory" || command == "info") {
            auto ip = indexPath(rest);
            auto table = driver_.frontTable();
            if (!ip) {
                fail(command + " needs a row: S R, S,R or R");
            } else if (!table) {
                fail("no table on screen");
            } else if (blocked(table)) {
            } else if (command == "row" ? driver_.tapRow(*ip) : driver_.tapAccessory(*ip)) {
                done();
            } else {
                fail("no row " + describe(*ip) + (command == "row" ? "" : " with a detail button"));
            }
        } else if (command == "long" && (lower(rest.substr(0, 4)) == "row " || lower(rest) == "row") &&
                   driver_.frontTable() && blocked(driver_.frontTable())) {
        } else if (command == "long" && !point(rest) && !driver_.findTexts(arg).empty() &&
                   blocked(driver_.findTexts(arg).back().view)) {
        } else if (command == "long") {
            bool ok = false;
            std::string what;
            if (lower(rest.substr(0, 4)) == "row " || lower(rest) == "row") {
                auto ip = indexPath(rest.size() > 3 ? rest.substr(3) : std::string_view());
                what = ip ? "row " + describe(*ip) : "row ?";
                ok = ip && driver_.longPressRow(*ip);
            } else if (auto p = point(rest)) {
                what = "the point " + arg;
                ok = driver_.longPress(*p);
            } else {
                what = "\"" + arg + "\"";
                ok = !arg.empty() && driver_.longPressText(arg);
            }
            ok ? done() : fail("cannot long-press " + what);
        } else if (command == "press") {
            if (!driver_.frontAlert() && !driver_.frontShareSheet()) {
                fail("no alert or sheet in front");
            } else {
                auto n = numbers(rest);
                bool ok = (n && n->size() == 1 && isWhole((*n)[0])) ? driver_.pressAlertButton(static_cast<ui::NSInteger>((*n)[0]))
                                                                    : driver_.pressAlertButton(arg);
                ok ? done() : fail("no button " + arg + " in front");
            }
        } else if (command == "type") {
            driver_.typeText(arg) ? done() : fail("no text field is being edited (tap one first)");
        } else if (command == "return" || command == "enter") {
            driver_.pressReturn() ? done() : fail("no text field is being edited");
        } else if (command == "backspace" || command == "delete") {
            driver_.deleteBackward() ? done() : fail("nothing to delete");
        } else if (command == "scroll") {
            auto table = driver_.frontTable();
            std::optional<double> dy;
            double page = table ? table->bounds().size.height * 0.8 : 0;
            if (arg.empty() || lower(arg) == "down") dy = page;
            else if (lower(arg) == "up") dy = -page;
            else if (auto n = numbers(rest); n && n->size() == 1) dy = (*n)[0];
            if (!dy) fail("scroll by how much? (scroll N, scroll down, scroll up)");
            else if (!table) fail("no table on screen");
            else if (blocked(table)) {}
            else driver_.scrollFrontTable(*dy) ? done() : fail("the table does not move that way");
        } else if (command == "pull") {
            auto table = driver_.frontTable();
            if (!table) fail("no table on screen");
            else if (blocked(table)) {}
            else driver_.pullDownFrontTable() ? done() : fail("the table cannot be pulled");
        } else if ((command == "back" || command == "left" || command == "right") && blocked(driver_.frontNavigationBar())) {
        } else if (command == "back") {
            driver_.goBack() ? done() : fail("no back button");
        } else if (command == "left" || command == "right") {
            driver_.tapBarButton(command == "left" ? BarButton::Left : BarButton::Right) ? done()
                                                                                         : fail("no " + command + " bar button");
        } else if (command == "tab" && blocked(driver_.tabBar())) {
        } else if (command == "tab") {
            auto n = numbers(rest);
            bool ok = (n && n->size() == 1 && isWhole((*n)[0])) ? driver_.switchTab(static_cast<ui::NSInteger>((*n)[0]))
                                                                : driver_.switchTab(arg);
            ok ? done() : fail("no tab " + arg);
        } else if (command == "image") {
            auto n = numbers(rest);
            auto web = driver_.frontMostView<ui::UIWebView>();
            if (!web) fail("no web page on screen");
            else if (blocked(web)) {}
            else if (!n || n->size() != 1 || !isWhole((*n)[0])) fail("image needs a number, counted from 0, as the page lists them");
            else tapPageImage(*web, static_cast<std::size_t>((*n)[0])) ? done() : fail("no image " + arg + " on the page");
        } else if (command == "photo") {
            auto n = numbers(rest);
            if (!driver_.frontImagePicker()) fail("no image picker on screen");
            else if (!n || n->size() != 1 || !isWhole((*n)[0])) fail("photo needs a number, counted from 0");
            else driver_.pickPhoto(static_cast<ui::NSInteger>((*n)[0])) ? done() : fail("no photo " + arg);
        } else if (command == "screenshot") {
            if (arg.empty()) {
                fail("screenshot needs a file name");
            } else if (driver_.writePNG(arg)) {
                out_ << "screenshot written to " << arg << "\n";
                out_.flush();
            } else {
                fail("cannot write " + arg);
            }
        } else if (command == "remote") {
            auto table = driver_.frontTable();
            if (arg.empty()) fail("remote needs a frame text");
            else if (!table) fail("no table on screen");
            else if (blocked(table)) {}
            else if (!remoteControl_ || !remoteControl_(*table, arg)) fail("the table on screen takes no remote control");
            else done();
        } else if (command == "launch-image") {
            if (!screenshotTool_) {
                fail("this program has no screenshot tool");
            } else {
                screenshotTool_();
                out_ << "the screenshot tool has run: its picture is in the device's /Users/mobile/Desktop/<app name>/\n";
                out_.flush();
            }
        } else if (command == "wait") {
            auto n = numbers(rest);
            if (!n || n->size() != 1 || (*n)[0] < 0) {
                fail("wait needs a number of seconds");
            } else {
                driver_.advanceClock((*n)[0]);
                done();
            }
        } else {
            fail("unknown command \"" + command + "\"; help lists the commands");
        }
        return driver_.isRunning() ? Outcome::Continue : Outcome::Quit;
    }();
    auto pasteboard = ui::UIPasteboard::generalPasteboard();
    if (pasteboard->changeCount() != copies) {
        out_ << "Copied to the pasteboard: \"" << ui::visibleText(pasteboard->string().value_or("")) << "\"\n";
    }
    if (app) {
        const auto& urls = app->openedURLs();
        for (std::size_t i = opened; i < urls.size(); ++i) out_ << "Opened URL: " << ui::visibleText(urls[i]) << "\n";
    }
    out_.flush();
    if (afterCommand_) afterCommand_();
    return result;
}

void Terminal::runScript(std::istream& in, bool echo) {
    printScreen();
    if (afterCommand_) afterCommand_();
    std::string line;
    while (std::getline(in, line)) {
        if (echo && !trim(line).empty()) {
            out_ << "> " << line << "\n";
        }
        if (execute(line) == Outcome::Quit) return;
    }
}

namespace {

// The lines libedit hands over in callback mode; its handler is a plain function, and one prompt runs
// at a time (main thread).
struct EditedLines {
    std::vector<std::optional<std::string>> lines;  // none: the end of input (Ctrl+D)
};
EditedLines* editedLines = nullptr;

extern "C" void takeEditedLine(char* line) {
    if (!editedLines) return;
    if (line) {
        editedLines->lines.emplace_back(std::string(line));
        if (*line) add_history(line);
        std::free(line);
    } else {
        editedLines->lines.emplace_back(std::nullopt);
    }
}

}  // namespace

void Terminal::runLive(int fd, bool prompt, const std::atomic<bool>* interrupted) {
    printScreen();
    if (afterCommand_) afterCommand_();
    // At a terminal the prompt has line editing and history (libedit, in callback mode so the loop's
    // timers keep running while a line is typed); pipes and files are read as they come.
    const bool editing = prompt && fd == STDIN_FILENO && ::isatty(fd);
    EditedLines edited;
    if (editing) {
        editedLines = &edited;
        out_.flush();
        rl_callback_handler_install("> ", takeEditedLine);
    }
    auto showPrompt = [&] {
        if (prompt && !editing) {
            out_ << "> ";
            out_.flush();
        }
    };
    showPrompt();
    std::string buffer;
    bool endOfInput = false;
    auto stopped = [&] { return (interrupted && interrupted->load()) || !driver_.isRunning(); };
    auto finish = [&] {
        if (editing) {
            rl_callback_handler_remove();
            editedLines = nullptr;
        }
    };
    while (!stopped()) {
        if (editing && !edited.lines.empty()) {
            auto line = edited.lines.front();
            edited.lines.erase(edited.lines.begin());
            if (!line) {
                endOfInput = true;
                break;
            }
            // The callback leaves its prompt line behind; the screen is printed below it.
            rl_callback_handler_remove();
            Outcome outcome = execute(*line);
            if (outcome == Outcome::Quit) {
                editedLines = nullptr;
                return;
            }
            out_.flush();
            rl_callback_handler_install("> ", takeEditedLine);
            continue;
        }
        // Whole lines first; a last line without a newline counts once the input has ended.
        auto newline = buffer.find('\n');
        if (!editing && (newline != std::string::npos || (endOfInput && !buffer.empty()))) {
            std::string line = buffer.substr(0, newline);
            buffer.erase(0, newline == std::string::npos ? buffer.size() : newline + 1);
            // Without a prompt (input from a pipe) the commands are echoed, so the output reads as a
            // transcript.
            if (!prompt && !trim(line).empty()) out_ << "> " << line << "\n";
            if (execute(line) == Outcome::Quit) {
                finish();
                return;
            }
            if (!trim(line).empty()) showPrompt();
            continue;
        }
        if (endOfInput) break;
        // Waiting for input in short steps keeps the loop's timers close to their time.
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, 10);
        if (ready > 0) {
            if (editing) {
                rl_callback_read_char();
            } else {
                char chunk[4096];
                ssize_t n = ::read(fd, chunk, sizeof chunk);
                if (n > 0) buffer.append(chunk, static_cast<std::size_t>(n));
                else if (n == 0 || (errno != EINTR && errno != EAGAIN)) endOfInput = true;
            }
        } else if (ready < 0 && errno != EINTR) {
            endOfInput = true;
        }
        driver_.settle();
    }
    finish();
    if (prompt) out_ << "\n";
    driver_.terminate();
}

}  // namespace shell
