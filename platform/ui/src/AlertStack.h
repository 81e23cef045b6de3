#pragma once
// The alerts and action sheets being shown, oldest first; the last one is in front and the only one
// drawn and pressable. Each is also an overlay of a window when one is there to show it (without a
// window it is still "shown": it can be found and pressed, as a headless run needs).

#include <memory>
#include <vector>

#include "ui/UIView.h"
#include "ui/UIWindow.h"

namespace ui::detail {

class AlertStack {
public:
    static AlertStack& shared();

    void present(const std::shared_ptr<UIView>& panel, const std::shared_ptr<UIWindow>& window);
    void remove(const UIView* panel);
    std::shared_ptr<UIView> front() const { return panels_.empty() ? nullptr : panels_.back(); }
    const std::vector<std::shared_ptr<UIView>>& panels() const { return panels_; }
    void clear();

private:
    std::vector<std::shared_ptr<UIView>> panels_;
};

// The window an overlay should go to: the view's window, else the key window, else the first window.
std::shared_ptr<UIWindow> windowFor(const std::shared_ptr<UIView>& view);

}  // namespace ui::detail
