#pragma once
// FileHandOff: what this platform does with the files a menu hands on (the desktop's default
// application, a folder of the user's own, the apps of the device root).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui {

// What this platform does with files that a menu hands on; shared by the document interaction
// controller and the share sheet (UIActivityViewController.h). Paths are device paths unless named
// host paths. Main thread only.
class FileHandOff {
public:
    // The identifier a delegate or completion is given for the desktop's default application.
    static constexpr const char* kDesktopApplication = "org.freedesktop.xdg-open";

    struct App {
        std::string bundleIdentifier;
        std::string displayName;  // CFBundleDisplayName, else CFBundleName, else the folder's name
        std::string bundlePath;   // the .app folder
    };
    // The apps of the device root (system apps in /Applications, user apps in the bundle folders of
    // every system version) whose CFBundleDocumentTypes take every one of the files: by file name
    // extension (CFBundleTypeExtensions, "*" for any) or by type (LSItemContentTypes, with the type
    // tree: "public.audio" takes an mp3, "public.data" and "public.item" take any file). The running
    // application (the main bundle's identifier) is left out. Sorted by display name. Empty for no files.
    static std::vector<App> appsOpeningFiles(const std::vector<std::string>& devicePaths);
    // Copies the file into the app's data container, Documents/Inbox/ (made when missing), under a name
    // not yet taken there; recorded in sentToApps(). NO, with the reason in *error, when the app has no
    // data container in the device root or the copy fails.
    [[nodiscard]] static bool sendFileToApp(const std::string& devicePath, const App& app, std::string* error);
    // Every (bundle identifier, device path of the copy) handed on, oldest first.
    static const std::vector<std::pair<std::string, std::string>>& sentToApps();

    // Whether a desktop is there to open files on: a display ($DISPLAY or $WAYLAND_DISPLAY) or an
    // installed handler.
    static bool desktopAvailable();
    // Opens the file with the desktop's default application: the installed handler, else xdg-open when
    // a display exists (started, not waited for), else nothing is run. Recorded in desktopOpenedPaths()
    // in every case. NO when the file does not resolve to an existing host file or the handler or
    // xdg-open could not be started.
    static bool openWithDesktop(const std::string& devicePath);
    // A front end's own way to open a host file (empty removes it).
    static void setDesktopOpenHandler(std::function<bool(const std::filesystem::path& hostPath)> handler);
    static const std::vector<std::string>& desktopOpenedPaths();

    // The folder "Copy to Folder…" offers: $XDG_DOWNLOAD_DIR when set, else $HOME/Downloads.
    static std::filesystem::path defaultCopyFolder();
    // Copies the file into hostFolder — a folder of the user's own, outside the device root by design:
    // "~" at the start is the user's home; the folder must exist (links are followed to the real
    // folder). The copy keeps the file's name unless that is taken: then " (2)", " (3)", ... go before
    // the extension; nothing is ever overwritten, and a failed copy leaves no file behind (the copy is
    // written under a hidden temporary name and linked into place). Answers the host path of the copy;
    // none, with the reason in *error, on failure.
    static std::optional<std::filesystem::path> copyFileToFolder(const std::string& devicePath,
                                                                 const std::string& hostFolder, std::string* error);
    // The "Copy to Folder…" dialogue: an alert asking for the folder (defaultCopyFolder() filled in;
    // confirmed while it does not exist, it is made, in a parent that must exist), then the copies,
    // then an alert telling where they went or why not. done (may be empty) is told whether every file
    // was copied (NO when cancelled).
    static void promptCopyFilesToFolder(std::vector<std::string> devicePaths, std::function<void(bool copied)> done);

    // Tests: forgets the records and the handler.
    static void resetForTesting();
};

}  // namespace ui
