#pragma once
// The program's entry: starts the platform's application run loop with LumarcAppDelegate as the
// application delegate, on the application bundle installed in the device root.

namespace lumarc {

// Where the device root holds the application bundle; the main bundle of every run.
inline constexpr const char* kApplicationBundlePath = "/Applications/Lumarc.app";

// Registers the delegate class, makes kApplicationBundlePath the main bundle and runs the application
// main (no principal class, delegate class "LumarcAppDelegate") until the loop stops; its exit status.
// REQUIRES: a current device root.
int LumarcMain(int argc, char** argv);

// What one run of the application leaves in the process beside the driver's own state (the library
// helper's framework object, the ad managers and house ads, the image manager, the About page's product
// hooks), put back so that a later start in the same process begins as the program's first one does.
// For programs that start the application more than once: benchmarks and end-to-end tests.
void resetProcessState();

}  // namespace lumarc
