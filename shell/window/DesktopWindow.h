#pragma once
// The desktop window: the application's window drawn into an SDL2 window, with the mouse and keyboard
// standing in for the touch screen and the keyboard.
//
//  - Size: the device's screen in points times the scale: the one asked for, else the device's screen
//    scale or, where that would not fit the display's usable area, the largest that fits
//    (fittingWindowScale); the bitmap is drawn at that scale, so text stays sharp.
//  - Mouse: the left button is a finger (press, move, lift), so a click is a tap, a press held for the
//    long-press time is a long press (the recognisers' timers run on the real clock), and dragging
//    scrolls. The wheel scrolls the table under the pointer.
//  - Keyboard: typed text goes to the text field being edited; Backspace and Return are its keys;
//    Escape taps the navigation bar's back button when it shows one; F12 runs the screenshot tool (when
//    the program gives one); Ctrl+Q quits.
//  - Loop: SDL events and the main loop take turns: SDL_WaitEventTimeout waits at most one tick for
//    input, then MainLoop::runOnce runs what is due. Work submitted from other threads wakes the wait at
//    once (the loop's wake-up handler pushes an SDL event); timers are late by at most a tick.
//  - Drawing happens only after something could have changed it: input, work that ran, or the window
//    being exposed.
//  - Closing the window (or SIGINT / SIGTERM, which SDL turns into a quit) ends the application through
//    HeadlessDriver::terminate, so its user defaults are written.
//
// Works on any SDL video driver: X11 (also under Xvfb), and SDL_VIDEODRIVER=offscreen with no X server.
// Main thread only; the driver must run on DriverClock::Real and outlive the window.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/UIKitTypes.h"

struct SDL_Window;
union SDL_Event;

namespace shell {

class HeadlessDriver;

class DesktopWindow {
public:
    struct Options {
        // Pixels per point; 0: the device's screen scale, made smaller to fit the display.
        ui::CGFloat scale = 0;
        std::string title = "Lumarc";
        // Called after every frame shown (the program keeps its state file up to date with it).
        std::function<void()> afterFrame;
        // Run by F12: the engine's screenshot tool, which the program supplies.
        std::function<void()> screenshotTool;
    };

    // Initialises SDL's video and opens the window. None, with SDL's reason in *error, when there is no
    // video driver or the window cannot be made.
    [[nodiscard]] static std::unique_ptr<DesktopWindow> open(HeadlessDriver& driver, Options options,
                                                             std::string* error = nullptr);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Runs until the window is closed or the application stops; the application has been terminated
    // when this returns.
    void run();

    // The SDL video driver in use ("x11", "offscreen", ...).
    std::string videoDriver() const;
    ui::CGFloat scale() const { return scale_; }

private:
    DesktopWindow(HeadlessDriver& driver, Options options, SDL_Window* window, ui::CGFloat scale);
    // Returns whether the event may have changed what is on screen.
    bool handle(const SDL_Event& event);
    void draw();
    ui::CGPoint toPoints(int x, int y) const;

    HeadlessDriver& driver_;
    Options options_;
    SDL_Window* window_;
    ui::CGFloat scale_;
    std::uint32_t wakeEvent_;
    bool quit_ = false;
    bool pressed_ = false;
    ui::CGPoint pointer_{0, 0};
};

}  // namespace shell
