#pragma once
// The general pasteboard: one text shared with the rest of the desktop. Without a system clipboard
// (the headless driver, the terminal, the tests) the text stays in this process; a front end with a
// desktop (the window) installs its clipboard, and the pasteboard then writes and reads that one.
// changeCount goes up with every setString, so a front end can tell that something was copied.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/UIKitTypes.h"

namespace ui {

class UIPasteboard {
public:
    // The desktop's clipboard: write puts a text there, read answers what is there (none when empty).
    struct SystemClipboard {
        std::function<void(const std::string&)> write;
        std::function<std::optional<std::string>()> read;
    };

    static std::shared_ptr<UIPasteboard> generalPasteboard();
    // A front end's clipboard (both functions set), or none to keep the text in this process.
    static void setSystemClipboard(std::optional<SystemClipboard> clipboard);
    // Tests: an empty pasteboard with its count at 0 and no system clipboard.
    static void resetForTesting();

    void setString(const std::string& string);
    std::optional<std::string> string() const;
    NSInteger changeCount() const { return changeCount_; }

private:
    std::optional<std::string> string_;
    NSInteger changeCount_ = 0;
};

}  // namespace ui
