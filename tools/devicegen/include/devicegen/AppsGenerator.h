#pragma once
// Installed apps with media files, written into a device root the way the phone keeps them for the
// device's system version (apps/AppFolders.h): bundles with Info.plist files and icons, data
// containers with their container-manager metadata from 8.0 on, system apps in "/Applications" (a link
// into "/var/stash/" on a device with stashed folders).
//
// The showcase set is a handful of apps that hold the cases a file search meets:
//  - "Soundboard" (com.example.soundboard, user app): in its bundle Sounds/{a.mp3, b.m4a, c.wav},
//    Sounds/Nested/Deeper/d.caf, e.aif, LOUD.MP3, an mp3 without extension ("jingle"), a text file
//    without extension ("readme"), a folder named "Fake.mp3" holding inside.mp3, a link to a folder
//    ("SoundsLink" -> Sounds) and a link to a file ("alias.mp3" -> Sounds/a.mp3); in its data
//    Documents/recording.m4a, Documents/Voice/memo.wav, Library/Caches/cache.mp3, tmp/partial.caf;
//    icons through "CFBundleIconFiles"; its Info.plist binary, as devices hold them;
//  - "Podcaster" (com.example.podcaster, user app): jingle.mp3 in its bundle, iTunesMetadata.plist
//    beside the bundle, Documents/Episodes/ep1..ep3.mp3 in its data; icons through "CFBundleIcons";
//  - "Quiet Notes" (com.example.quietnotes, user app): no icons; Documents/note.mp3 and todo.txt;
//  - "Ringtones" (com.example.ringtones, system app): Tones/ring1.m4a, Tones/ring2.caf, an icon.
// The bulk set adds user apps "Bulk App 001".. with files spread evenly over their bundles and data
// folders, in nested folders, with the extensions mp3, m4a, wav, caf, aif and some without extension.
//
// File managers (AppsOptions::fileManagers) are system apps in "/Applications" that hold no media and
// declare one URL scheme each: "ifile" (iFile), "filza" (Filza), "myfile" (myFile).
//
// Every bundle also holds its executable (a Mach-O header, no extension). UUIDs are derived from the app's name, so a device is the same each time it is generated.

#include <filesystem>
#include <string>
#include <vector>

namespace devicegen {

struct DeviceOptions;

struct AppsOptions {
    bool showcase = false;
    // Bulk user apps, and the files in all of them together.
    int bulkApps = 0;
    int bulkFiles = 0;
    // URL schemes of the file managers to install, among kFileManagerSchemes.
    std::vector<std::string> fileManagers;

    static constexpr const char* kFileManagerSchemes[] = {"ifile", "filza", "myfile"};

    bool any() const { return showcase || bulkApps > 0 || !fileManagers.empty(); }
    // The showcase set.
    static AppsOptions demo() { return AppsOptions{true, 0, 0, {}}; }
    // The demo device's apps: the showcase set and Filza.
    static AppsOptions demoDevice() { return AppsOptions{true, 0, 0, {"filza"}}; }
};

// Writes options.apps into hostRoot for options.systemVersion. False, with the reason in *error, when
// a file cannot be written.
[[nodiscard]] bool installApps(const std::filesystem::path& hostRoot, const DeviceOptions& options,
                               std::string* error = nullptr);

}  // namespace devicegen
