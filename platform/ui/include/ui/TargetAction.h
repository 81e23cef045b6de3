#pragma once
// Target-action in C++: the phone's controls, bar buttons and gesture recognizers keep their target
// weakly and send it a message when they fire. Here an action is a std::function; targetAction() makes
// one that holds its target weakly and does nothing once the target is gone, which keeps a screen from
// owning itself through its own buttons.
//
//   item = UIBarButtonItem::initWithBarButtonSystemItemTargetAction(
//       UIBarButtonSystemItem::Refresh, ui::targetAction(self, &ViewController::reloadSearchQuery));

#include <functional>
#include <memory>
#include <type_traits>

namespace ui {

// The common form: a method without arguments, usable wherever an action with a sender is expected.
template <class T, class Base>
struct TargetAction {
    std::weak_ptr<T> target;
    void (Base::*method)();
    template <class Sender>
    operator std::function<void(Sender&)>() const {
        auto weak = target;
        auto m = method;
        return [weak, m](Sender&) {
            if (auto t = weak.lock()) ((*t).*m)();
        };
    }
    operator std::function<void()>() const {
        auto weak = target;
        auto m = method;
        return [weak, m] {
            if (auto t = weak.lock()) ((*t).*m)();
        };
    }
};
template <class T, class Base>
TargetAction<T, Base> targetAction(const std::shared_ptr<T>& target, void (Base::*method)()) {
    return {target, method};
}
// A method taking the sender: targetAction(self, &ViewController::handleLongPress) for an action of
// UILongPressGestureRecognizer (the method takes UIGestureRecognizer& or the recognizer's own class).
template <class T, class Base, class Arg>
struct TargetActionWithSender {
    std::weak_ptr<T> target;
    void (Base::*method)(Arg&);
    template <class Sender>
    operator std::function<void(Sender&)>() const {
        auto weak = target;
        auto m = method;
        return [weak, m](Sender& sender) {
            auto t = weak.lock();
            if (!t) return;
            if constexpr (std::is_base_of_v<Arg, Sender> || std::is_same_v<Arg, Sender>) {
                ((*t).*m)(sender);
            } else {
                if (auto* s = dynamic_cast<Arg*>(&sender)) ((*t).*m)(*s);
            }
        };
    }
};
template <class T, class Base, class Arg>
TargetActionWithSender<T, Base, Arg> targetAction(const std::shared_ptr<T>& target, void (Base::*method)(Arg&)) {
    return {target, method};
}

}  // namespace ui
