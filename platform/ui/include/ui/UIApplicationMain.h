#pragma once
// Starting the application with a delegate class chosen by name, as the phone's UIApplicationMain does.
//
// Delegate classes are registered by name with a factory (registerApplicationDelegateClass); a program
// registers its delegate before calling UIApplicationMain (a static registrar in a static library may be
// dropped by the linker, so main() does it explicitly):
//
//   int main(int argc, char** argv) {
//       ui::registerApplicationDelegateClass<LumarcAppDelegate>("LumarcAppDelegate");
//       return ui::UIApplicationMain(argc, argv, std::nullopt, "LumarcAppDelegate");
//   }
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/UIApplication.h"
#include "ui/UIApplicationDelegate.h"

namespace ui {

using ApplicationDelegateFactory = std::function<std::shared_ptr<UIApplicationDelegate>()>;

// Adds or replaces the factory for className.
void registerApplicationDelegateClass(std::string className, ApplicationDelegateFactory factory);
template <class T>
void registerApplicationDelegateClass(std::string className) {
    registerApplicationDelegateClass(std::move(className), [] { return std::make_shared<T>(); });
}
// A new delegate of the class called className; none when no such class is registered.
std::shared_ptr<UIApplicationDelegate> makeApplicationDelegate(std::string_view className);
std::vector<std::string> registeredApplicationDelegateClasses();

// Sets up the process for the application, once (later calls do nothing): glibc's allocator keeps at
// most two pools of free memory instead of one per thread. The global queues' workers each decode and
// encode full-size images; with a pool each, the memory kept free after a change reached five times the
// memory in use and kept creeping up over an hour of use. UIApplicationLaunch calls it; a program that
// starts threads of its own before launching the application calls it first.
void UIApplicationPrepareProcess();

// Prepares the process, makes the shared application, creates its delegate from delegateClassName and
// sends it application:didFinishLaunchingWithOptions:, without running the loop: the headless driver and tests
// start the application this way and drive the main loop themselves. None (logged) when the class is
// not registered. principalClassName is accepted for the phone's signature; only none (UIApplication)
// is supported.
std::shared_ptr<UIApplication> UIApplicationLaunch(std::string_view delegateClassName,
                                                   const UIApplicationLaunchOptions& options = {});

// UIApplicationLaunch, then runs the main loop (installing one on the host's clock when none is) until
// it is stopped (UIApplication::terminate stops it). Returns 0, or 1 when the delegate class is unknown.
int UIApplicationMain(int argc, char** argv, std::optional<std::string> principalClassName,
                      const std::optional<std::string>& delegateClassName);

}  // namespace ui
