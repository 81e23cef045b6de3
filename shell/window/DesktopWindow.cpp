#include "window/DesktopWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "graphics/CGImage.h"
#include "graphics/UIImage.h"
#include "shell/HeadlessDriver.h"
#include "shell/WindowFit.h"
#include "ui/UIPasteboard.h"
#include "ui/UIScreen.h"
#include "ui/UIWindow.h"

namespace shell {

namespace {

// The longest the window waits for input before it looks at the loop's timers again.
constexpr int kTickMilliseconds = 10;
// How far one notch of the wheel scrolls, in points.
constexpr ui::CGFloat kWheelStep = 40;

void setError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

}  // namespace

std::unique_ptr<DesktopWindow> DesktopWindow::open(HeadlessDriver& driver, Options options, std::string* error) {
    auto appWindow = driver.window();
    if (!appWindow) {
        setError(error, "the application shows no window");
        return nullptr;
    }
    // The picture is drawn on the CPU, so the native framebuffer (MIT-SHM on X11) is all that is needed;
    // left to itself SDL would start an OpenGL driver just to find out whether it is faster.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        setError(error, SDL_GetError());
        return nullptr;
    }
    ui::CGSize size = appWindow->bounds().size;
    ui::CGFloat scale = options.scale;
    if (!(scale > 0)) {
        // The display the window opens on (the first); its usable area leaves out panels and docks.
        SDL_Rect usable{};
        DisplayArea area;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0) area = {usable.w, usable.h};
        scale = fittingWindowScale(size, ui::UIScreen::mainScreen()->scale(), area);
    }
    int width = static_cast<int>(std::ceil(size.width * scale - 1e-6));
    int height = static_cast<int>(std::ceil(size.height * scale - 1e-6));
    SDL_Window* window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          std::max(1, width), std::max(1, height), SDL_WINDOW_SHOWN);
    if (!window) {
        setError(error, SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    return std::unique_ptr<DesktopWindow>(new DesktopWindow(driver, std::move(options), window, scale));
}

DesktopWindow::DesktopWindow(HeadlessDriver& driver, Options options, SDL_Window* window, ui::CGFloat scale)
    : driver_(driver), options_(std::move(options)), window_(window), scale_(scale), wakeEvent_(SDL_RegisterEvents(1)) {
    // Main-queue work from another thread must not wait for the next tick.
    if (wakeEvent_ != static_cast<std::uint32_t>(-1)) {
        std::uint32_t type = wakeEvent_;
        driver_.loop().setWakeUpHandler([type] {
            SDL_Event e{};
            e.type = type;
            SDL_PushEvent(&e);
        });
    }
    SDL_StartTextInput();
    // What the application copies goes to the desktop's clipboard, and it reads back from there.
    ui::UIPasteboard::setSystemClipboard(ui::UIPasteboard::SystemClipboard{
        [](const std::string& text) { SDL_SetClipboardText(text.c_str()); },
        []() -> std::optional<std::string> {
            if (!SDL_HasClipboardText()) return std::nullopt;
            char* text = SDL_GetClipboardText();
            if (!text) return std::nullopt;
            std::string copy(text);
            SDL_free(text);
            return copy;
        }});
}

DesktopWindow::~DesktopWindow() {
    ui::UIPasteboard::setSystemClipboard(std::nullopt);
    driver_.loop().setWakeUpHandler(nullptr);
    SDL_StopTextInput();
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

std::string DesktopWindow::videoDriver() const {
    const char* name = SDL_GetCurrentVideoDriver();
    return name ? name : "";
}

ui::CGPoint DesktopWindow::toPoints(int x, int y) const { return {x / scale_, y / scale_}; }

void DesktopWindow::run() {
    draw();
    while (!quit_ && driver_.isRunning()) {
        bool dirty = false;
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, kTickMilliseconds)) {
            dirty = handle(event);
            while (!quit_ && SDL_PollEvent(&event)) dirty = handle(event) || dirty;
        }
        if (quit_) break;
        if (driver_.loop().runOnce(dispatch::Clock::Duration::zero())) dirty = true;
        if (dirty && driver_.isRunning()) draw();
    }
    if (pressed_) driver_.touchCancel();
    driver_.terminate();
}

bool DesktopWindow::handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            quit_ = true;
            return false;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE: quit_ = true; return false;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SIZE_CHANGED: return true;
                default: return false;
            }
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button != SDL_BUTTON_LEFT) return false;
            pointer_ = toPoints(event.button.x, event.button.y);
            // A press that nothing takes (outside every view) is still a press: the release must not
            // start another one.
            pressed_ = true;
            SDL_CaptureMouse(SDL_TRUE);
            driver_.touchDown(pointer_);
            return true;
        case SDL_MOUSEMOTION:
            pointer_ = toPoints(event.motion.x, event.motion.y);
            if (!pressed_) return false;
            driver_.touchMove(pointer_);
            return true;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button != SDL_BUTTON_LEFT || !pressed_) return false;
            pointer_ = toPoints(event.button.x, event.button.y);
            pressed_ = false;
            SDL_CaptureMouse(SDL_FALSE);
            driver_.touchUp(pointer_);
            return true;
        case SDL_MOUSEWHEEL: {
            int notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            if (notches == 0 || pressed_) return false;
            // The wheel turned away from the user (positive) shows what is further up.
            driver_.scroll(pointer_, -notches * kWheelStep);
            return true;
        }
        case SDL_TEXTINPUT:
            driver_.typeText(event.text.text);
            return true;
        case SDL_KEYDOWN: {
            auto key = event.key.keysym.sym;
            if (key == SDLK_q && (event.key.keysym.mod & KMOD_CTRL)) {
                quit_ = true;
                return false;
            }
            if (key == SDLK_BACKSPACE) driver_.deleteBackward();
            else if (key == SDLK_RETURN || key == SDLK_KP_ENTER) driver_.pressReturn();
            else if (key == SDLK_ESCAPE && driver_.canGoBack()) driver_.goBack();
            else if (key == SDLK_F12 && options_.screenshotTool) options_.screenshotTool();
            else return false;
            return true;
        }
        default:
            // The loop's wake-up: runOnce after the events runs what was submitted.
            return false;
    }
}

void DesktopWindow::draw() {
    auto image = driver_.renderWindow(scale_);
    if (!image) return;
    auto bitmap = image->CGImage();
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    if (!bitmap || !target) return;
    // The bitmap's pixels are native-endian 0xAARRGGBB words, which is SDL's ARGB8888.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(bitmap->pixels()), bitmap->width(),
                                                             bitmap->height(), 32, static_cast<int>(bitmap->bytesPerRow()),
                                                             SDL_PIXELFORMAT_ARGB8888);
    if (!source) return;
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(source, nullptr, target, nullptr);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(window_);
    if (options_.afterFrame) options_.afterFrame();
}

}  // namespace shell
