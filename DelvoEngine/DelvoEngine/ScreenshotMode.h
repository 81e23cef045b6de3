#pragma once
// The engine's developer tool for launch images: takeScreenShot captures the application's first window
// at the main screen's full pixel resolution, turns a landscape capture upright, names the picture after
// the launch-image file that a screen of that size needs, and writes it as a PNG file into
// "/Users/<user>/Desktop/<CFBundleName>/" inside the device root (the user is the third component of the
// desktop folder's path: "mobile" for the device's "/var/mobile/Desktop").
//
// Nothing in the system calls it; the front ends give the developer a command and a key for it. It
// reports nothing to the user: every step and the write's outcome go to the system log. The class has
// no instances and no state. Main thread only.

namespace delvo {

class ScreenshotMode {
public:
    ScreenshotMode() = delete;

    // takeScreenShot — without a visible window only the log line "no window to capture" is written.
    static void takeScreenShot();
};

}  // namespace delvo
