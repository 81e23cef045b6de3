#include "shell/WindowFit.h"

#include <algorithm>
#include <cmath>

namespace shell {

ui::CGFloat fittingWindowScale(ui::CGSize points, ui::CGFloat preferred, DisplayArea usable) {
    if (usable.width <= 0 || usable.height <= 0 || points.width <= 0 || points.height <= 0) return preferred;
    const ui::CGFloat room = std::min(usable.width / points.width,
                                      std::max(1, usable.height - kWindowFrameAllowance) / points.height);
    if (preferred <= room) return preferred;
    const ui::CGFloat stepped = std::floor(room * 20 + 1e-9) / 20;
    return std::max(kMinimumWindowScale, stepped);
}

}  // namespace shell
