#pragma once
// The one touch sequence in progress (one finger at a time), from touch-down to touch-up: the hit view,
// the gesture recognizers that see the touch, and whether the view's own handling was cancelled by a
// recognized gesture. UIWindow::sendTouch drives it; recognizers consult it before they recognize.

#include <memory>
#include <vector>

#include "ui/UIGestureRecognizer.h"
#include "ui/UIResponder.h"

namespace ui::detail {

struct TouchSequence {
    std::shared_ptr<UITouch> touch;
    std::shared_ptr<UIView> hitView;
    std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers;
    bool viewCancelled = false;
    bool ended = false;
};

// Whether recognizer may move to Began/Ended now; when it may, every other recognizer of the sequence
// that may not recognize alongside it fails, and the view's touches are cancelled when the recognizer
// cancels touches in its view.
bool recognizerMayRecognize(TouchSequence& sequence, UIGestureRecognizer& recognizer);

}  // namespace ui::detail
