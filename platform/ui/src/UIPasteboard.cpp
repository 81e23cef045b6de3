#include "ui/UIPasteboard.h"

namespace ui {
namespace {

std::optional<UIPasteboard::SystemClipboard>& systemClipboard() {
    static std::optional<UIPasteboard::SystemClipboard> clipboard;
    return clipboard;
}

std::shared_ptr<UIPasteboard>& general() {
    static std::shared_ptr<UIPasteboard> pasteboard;
    return pasteboard;
}

}  // namespace

std::shared_ptr<UIPasteboard> UIPasteboard::generalPasteboard() {
    auto& p = general();
    if (!p) p = std::make_shared<UIPasteboard>();
    return p;
}

void UIPasteboard::setSystemClipboard(std::optional<SystemClipboard> clipboard) {
    if (clipboard && (!clipboard->write || !clipboard->read)) clipboard.reset();
    systemClipboard() = std::move(clipboard);
}

void UIPasteboard::resetForTesting() {
    general().reset();
    systemClipboard().reset();
}

void UIPasteboard::setString(const std::string& string) {
    string_ = string;
    ++changeCount_;
    if (auto& c = systemClipboard()) c->write(string);
}

std::optional<std::string> UIPasteboard::string() const {
    if (auto& c = systemClipboard()) return c->read();
    return string_;
}

}  // namespace ui
