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

}  // namespace lumarc
