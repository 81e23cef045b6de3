#include "ui/FileHandOff.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

#include "foundation/DeviceRoot.h"
#include "foundation/NSBundle.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/PropertyList.h"
#include "ui/UIActionSheet.h"
#include "ui/UIAlertView.h"
#include "ui/UITextField.h"

extern char** environ;

namespace ui {

namespace fs = std::filesystem;
using foundation::NSString;

// ---------------------------------------------------------------------------------------------------
// File types: the few the system hands on, with the type tree above each (most specific first).

namespace {

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> typeTreeForExtension(const std::string& extension) {
    static const std::vector<std::string> audio{"public.audio", "public.audiovisual-content", "public.content",
                                                "public.data", "public.item"};
    static const std::vector<std::string> movie{"public.movie", "public.audiovisual-content", "public.content",
                                                "public.data", "public.item"};
    static const std::vector<std::string> image{"public.image", "public.content", "public.data", "public.item"};
    struct Known {
        const char* extension;
        const char* type;
        const std::vector<std::string>* tree;
    };
    static const Known known[] = {
        {"mp3", "public.mp3", &audio},
        {"m4a", "com.apple.m4a-audio", &audio},
        {"m4p", "com.apple.protected-mpeg-4-audio", &audio},
        {"m4r", "com.apple.mpeg-4-ringtone", &audio},
        {"m4b", "com.apple.m4b-audio", &audio},
        {"aac", "public.aac-audio", &audio},
        {"wav", "com.microsoft.waveform-audio", &audio},
        {"aif", "public.aiff-audio", &audio},
        {"aiff", "public.aiff-audio", &audio},
        {"caf", "com.apple.coreaudio-format", &audio},
        {"flac", "org.xiph.flac", &audio},
        {"mp4", "public.mpeg-4", &movie},
        {"m4v", "com.apple.m4v-video", &movie},
        {"mov", "com.apple.quicktime-movie", &movie},
        {"jpg", "public.jpeg", &image},
        {"jpeg", "public.jpeg", &image},
        {"png", "public.png", &image},
        {"gif", "com.compuserve.gif", &image},
    };
    const std::string ext = lower(extension);
    if (ext == "zip") return {"public.zip-archive", "com.pkware.zip-archive", "public.archive", "public.data", "public.item"};
    for (const auto& k : known) {
        if (ext == k.extension) {
            std::vector<std::string> tree{k.type};
            tree.insert(tree.end(), k.tree->begin(), k.tree->end());
            return tree;
        }
    }
    return {"public.data", "public.item"};
}

bool documentTypeTakes(const foundation::PlistValue& documentType, const std::string& extension) {
    if (const auto* exts = documentType.objectForKey("CFBundleTypeExtensions"); exts && exts->asArray()) {
        for (const auto& e : *exts->asArray()) {
            const auto* s = e.asString();
            if (s && (*s == "*" || lower(*s) == lower(extension))) return true;
        }
    }
    if (const auto* types = documentType.objectForKey("LSItemContentTypes"); types && types->asArray()) {
        const auto tree = typeTreeForExtension(extension);
        for (const auto& t : *types->asArray()) {
            const auto* s = t.asString();
            if (s && std::find(tree.begin(), tree.end(), *s) != tree.end()) return true;
        }
    }
    return false;
}

bool appTakes(const foundation::PlistValue::Dictionary& info, const std::string& extension) {
    auto it = info.find("CFBundleDocumentTypes");
    if (it == info.end() || !it->second.asArray()) return false;
    for (const auto& documentType : *it->second.asArray()) {
        if (documentType.asDictionary() && documentTypeTakes(documentType, extension)) return true;
    }
    return false;
}

// The .app folders of the device root: system apps, then user apps of every layout.
std::vector<std::string> appBundlePaths() {
    auto fm = foundation::NSFileManager::defaultManager();
    std::vector<std::string> out;
    auto appsIn = [&](const std::string& folder) {
        auto names = fm->contentsOfDirectoryAtPathError(folder, nullptr);
        if (!names) return;
        for (const auto& n : *names) {
            if (NSString::hasSuffix(n, ".app")) out.push_back(NSString::stringByAppendingPathComponent(folder, n));
        }
    };
    appsIn("/Applications");
    for (const char* root : {"/private/var/mobile/Containers/Bundle/Application", "/private/var/mobile/Applications",
                             "/private/var/containers/Bundle/Application"}) {
        auto containers = fm->contentsOfDirectoryAtPathError(root, nullptr);
        if (!containers) continue;
        for (const auto& c : *containers) appsIn(NSString::stringByAppendingPathComponent(root, c));
    }
    return out;
}

std::optional<std::string> dataContainerOf(const FileHandOff::App& app) {
    auto fm = foundation::NSFileManager::defaultManager();
    // Before system 8 the app's folder holds the bundle and its data side by side.
    const std::string parent = NSString::stringByDeletingLastPathComponent(app.bundlePath);
    if (NSString::stringByDeletingLastPathComponent(parent) == "/private/var/mobile/Applications") return parent;
    // From system 8 on the data containers name their app in a metadata file.
    const std::string dataRoot = "/private/var/mobile/Containers/Data/Application";
    auto containers = fm->contentsOfDirectoryAtPathError(dataRoot, nullptr);
    if (!containers) return std::nullopt;
    for (const auto& c : *containers) {
        const std::string folder = NSString::stringByAppendingPathComponent(dataRoot, c);
        auto meta = foundation::readPropertyList(folder + "/.com.apple.mobile_container_manager.metadata.plist");
        if (!meta) continue;
        const auto* id = meta->objectForKey("MCMMetadataIdentifier");
        if (id && id->asString() && *id->asString() == app.bundleIdentifier) return folder;
    }
    return std::nullopt;
}

// "Song.mp3" -> "Song.mp3", "Song (2).mp3", "Song (3).mp3", ...
std::string numberedName(const std::string& name, int n) {
    if (n <= 1) return name;
    const std::string ext = NSString::pathExtension(name);
    const std::string stem = ext.empty() ? name : name.substr(0, name.size() - ext.size() - 1);
    return stem + " (" + std::to_string(n) + ")" + (ext.empty() ? "" : "." + ext);
}

constexpr int kMaxNumberedNames = 9999;

struct Records {
    std::vector<std::pair<std::string, std::string>> sent;
    std::vector<std::string> opened;
    std::function<bool(const fs::path&)> desktopHandler;
};
Records& records() {
    static Records r;
    return r;
}

bool displayPresent() {
    for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(var);
        if (v && *v) return true;
    }
    return false;
}

// Runs xdg-open on a host path without waiting for it; a thread reaps it.
bool spawnXdgOpen(const fs::path& hostPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = "xdg-open", arg = hostPath.string();
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        foundation::NSLog("Could not start xdg-open: %s", std::strerror(rc));
        return false;
    }
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

std::string expandHome(std::string folder) {
    while (!folder.empty() && std::isspace(static_cast<unsigned char>(folder.back()))) folder.pop_back();
    while (!folder.empty() && std::isspace(static_cast<unsigned char>(folder.front()))) folder.erase(0, 1);
    if (folder == "~" || folder.starts_with("~/")) {
        const char* home = std::getenv("HOME");
        if (home && *home) folder = std::string(home) + folder.substr(1);
    }
    return folder;
}

bool copyBytes(int in, int out, std::string* why) {
    std::vector<char> buf(1 << 20);
    for (;;) {
        ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *why = std::string("cannot read the file: ") + std::strerror(errno);
            return false;
        }
        if (n == 0) return true;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buf.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                *why = std::strerror(errno);
                return false;
            }
            done += w;
        }
    }
}

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// An alert that calls back with the pressed button. The alert owns its delegate, so nothing outlives
// an alert that is taken down without an answer.
class CallbackAlert : public UIAlertView {
public:
    using Callback = std::function<void(UIAlertView&, NSInteger)>;
    class Delegate : public UIAlertViewDelegate {
    public:
        explicit Delegate(Callback callback) : callback_(std::move(callback)) {}
        void alertViewDidDismissWithButtonIndex(UIAlertView& alert, NSInteger index) override {
            auto callback = std::move(callback_);
            if (callback) callback(alert, index);
        }

    private:
        Callback callback_;
    };

    CallbackAlert(std::string title, std::string message, std::string cancel, std::vector<std::string> others, Callback callback)
        : UIAlertView(std::move(title), std::move(message), nullptr, std::move(cancel), std::move(others)),
          delegate_(std::make_shared<Delegate>(std::move(callback))) {
        setDelegate(delegate_);
    }

private:
    std::shared_ptr<Delegate> delegate_;
};

void showMessage(const std::string& title, const std::string& message) {
    auto alert = std::make_shared<UIAlertView>(title, message, nullptr, std::string("OK"));
    alert->show();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// FileHandOff

std::vector<FileHandOff::App> FileHandOff::appsOpeningFiles(const std::vector<std::string>& devicePaths) {
    std::vector<App> out;
    if (devicePaths.empty()) return out;
    std::optional<std::string> own;
    if (auto main = foundation::NSBundle::mainBundle()) own = main->bundleIdentifier();
    for (const auto& path : appBundlePaths()) {
        auto bundle = foundation::NSBundle::bundleWithPath(path);
        if (!bundle) continue;
        auto id = bundle->bundleIdentifier();
        if (!id || (own && *id == *own)) continue;
        bool takesAll = true;
        for (const auto& file : devicePaths) {
            if (!appTakes(bundle->infoDictionary(), NSString::pathExtension(file))) {
                takesAll = false;
                break;
            }
        }
        if (!takesAll) continue;
        App app{*id, "", path};
        for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
            if (auto v = bundle->objectForInfoDictionaryKey(key); v && v->asString() && !v->asString()->empty()) {
                app.displayName = *v->asString();
                break;
            }
        }
        if (app.displayName.empty()) app.displayName = NSString::stringByDeletingPathExtension(NSString::lastPathComponent(path));
        out.push_back(std::move(app));
    }
    std::stable_sort(out.begin(), out.end(), [](const App& a, const App& b) {
        return NSString::localizedCaseInsensitiveCompare(a.displayName, b.displayName) == foundation::NSComparisonResult::Ascending;
    });
    return out;
}

bool FileHandOff::sendFileToApp(const std::string& devicePath, const App& app, std::string* error) {
    auto fm = foundation::NSFileManager::defaultManager();
    if (!fm->fileExistsAtPath(devicePath)) {
        setError(error, "There is no file at " + devicePath + ".");
        return false;
    }
    auto container = dataContainerOf(app);
    if (!container) {
        setError(error, app.displayName + " has no data folder to receive the file.");
        return false;
    }
    const std::string inbox = *container + "/Documents/Inbox";
    if (!fm->createDirectoryAtPathWithIntermediateDirectoriesAttributesError(inbox, true, nullptr, nullptr)) {
        setError(error, "Cannot make the folder " + inbox + ".");
        return false;
    }
    const std::string name = NSString::lastPathComponent(devicePath);
    // Copied under a hidden name first, then linked into place: no partial file under a real name,
    // and never over a file already there.
    const std::string temp = inbox + "/." + name + ".partial";
    (void)fm->removeItemAtPathError(temp, nullptr);
    std::optional<foundation::NSError> err;
    if (!fm->copyItemAtPathToPathError(devicePath, temp, &err)) {
        (void)fm->removeItemAtPathError(temp, nullptr);
        setError(error, "Cannot copy the file into " + app.displayName + ".");
        return false;
    }
    for (int n = 1; n <= kMaxNumberedNames; ++n) {
        const std::string target = inbox + "/" + numberedName(name, n);
        if (fm->fileExistsAtPath(target)) continue;
        if (fm->linkItemAtPathToPathError(temp, target, nullptr)) {
            (void)fm->removeItemAtPathError(temp, nullptr);
            records().sent.emplace_back(app.bundleIdentifier, target);
            return true;
        }
        if (!fm->fileExistsAtPath(target)) break;
    }
    (void)fm->removeItemAtPathError(temp, nullptr);
    setError(error, "Cannot place the file in " + app.displayName + ".");
    return false;
}

const std::vector<std::pair<std::string, std::string>>& FileHandOff::sentToApps() { return records().sent; }

bool FileHandOff::desktopAvailable() { return records().desktopHandler || displayPresent(); }

bool FileHandOff::openWithDesktop(const std::string& devicePath) {
    records().opened.push_back(devicePath);
    auto host = foundation::DeviceRoot::resolve(devicePath);
    std::error_code ec;
    if (!host || !fs::is_regular_file(*host, ec)) {
        foundation::NSLog("Cannot open %s: there is no such file", devicePath);
        return false;
    }
    if (auto& handler = records().desktopHandler) return handler(*host);
    if (!displayPresent()) return true;  // headless: recorded only
    return spawnXdgOpen(*host);
}

void FileHandOff::setDesktopOpenHandler(std::function<bool(const fs::path&)> handler) {
    records().desktopHandler = std::move(handler);
}

const std::vector<std::string>& FileHandOff::desktopOpenedPaths() { return records().opened; }

fs::path FileHandOff::defaultCopyFolder() {
    if (const char* xdg = std::getenv("XDG_DOWNLOAD_DIR"); xdg && *xdg) return xdg;
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/") / "Downloads";
}

std::optional<fs::path> FileHandOff::copyFileToFolder(const std::string& devicePath, const std::string& hostFolder,
                                                     std::string* error) {
    const std::string name = NSString::lastPathComponent(devicePath);
    auto source = foundation::DeviceRoot::resolve(devicePath);
    if (!source || name.empty() || name == "/" || name == "." || name == "..") {
        setError(error, "There is no file at " + devicePath + ".");
        return std::nullopt;
    }
    const int in = ::open(source->c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (in >= 0) ::close(in);
        setError(error, "There is no file at " + devicePath + ".");
        return std::nullopt;
    }
    const std::string folderText = expandHome(hostFolder);
    std::error_code ec;
    fs::path folder = folderText.empty() || folderText[0] != '/' ? fs::path() : fs::canonical(folderText, ec);
    if (folder.empty() || ec || !fs::is_directory(folder, ec)) {
        ::close(in);
        setError(error, folderText.empty() || folderText[0] != '/' ? "Give the folder as a full path, such as ~/Downloads."
                                                                    : "There is no folder " + folderText + ".");
        return std::nullopt;
    }
    std::string temp = (folder / ("." + name + ".XXXXXX")).string();
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        setError(error, "Cannot write in " + folder.string() + ": " + std::strerror(e) + ".");
        return std::nullopt;
    }
    std::string why;
    bool ok = copyBytes(in, out, &why);
    ::close(in);
    if (ok) {
        ::fchmod(out, 0644);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
    }
    if (::close(out) != 0 && ok) {
        ok = false;
        why = std::strerror(errno);
    }
    if (!ok) {
        ::unlink(temp.c_str());
        setError(error, "Cannot write in " + folder.string() + ": " + why + ".");
        return std::nullopt;
    }
    // Into place under the first free name; link() and RENAME_NOREPLACE never replace a file.
    for (int n = 1; n <= kMaxNumberedNames; ++n) {
        const fs::path target = folder / numberedName(name, n);
        if (::link(temp.c_str(), target.c_str()) == 0) {
            ::unlink(temp.c_str());
            return target;
        }
        if (errno == EEXIST) continue;
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
        if (errno == EEXIST) continue;
        why = std::strerror(errno);
        break;
    }
    ::unlink(temp.c_str());
    setError(error, "Cannot place the file in " + folder.string() + (why.empty() ? "." : ": " + why + "."));
    return std::nullopt;
}

void FileHandOff::promptCopyFilesToFolder(std::vector<std::string> devicePaths, std::function<void(bool)> done) {
    const std::string what = devicePaths.size() == 1 ? "“" + NSString::lastPathComponent(devicePaths[0]) + "”"
                                                      : std::to_string(devicePaths.size()) + " files";
    auto answer = [paths = std::move(devicePaths), done = std::move(done)](UIAlertView& a, NSInteger index) {
        if (index == a.cancelButtonIndex()) {
            if (done) done(false);
            return;
        }
        const std::string folder = a.textFieldAtIndex(0)->text();
        // The offered Downloads folder may not exist yet on a fresh machine: confirming it makes it, as
        // desktop file dialogues do (its parent must exist; any other folder must exist already).
        const fs::path offered = defaultCopyFolder();
        if (expandHome(folder) == offered.string()) {
            std::error_code ec;
            if (!fs::exists(fs::symlink_status(offered, ec)) && fs::create_directory(offered, ec)) {
                foundation::NSLog("Copy to folder: made %s", offered.string());
            }
        }
        std::vector<std::string> copied, failed;
        for (const auto& p : paths) {
            std::string why;
            if (auto target = copyFileToFolder(p, folder, &why)) {
                copied.push_back(target->string());
            } else {
                failed.push_back(NSString::lastPathComponent(p) + ": " + why);
                foundation::NSLog("Copy to folder failed for %s: %s", p, why);
            }
        }
        std::string message;
        for (const auto& c : copied) message += (message.empty() ? "Saved as " : "\nSaved as ") + c;
        for (const auto& f : failed) message += (message.empty() ? "" : "\n") + f;
        showMessage(failed.empty() ? "Copied" : "Could Not Copy", message);
        if (done) done(failed.empty() && !paths.empty());
    };
    auto alert = std::make_shared<CallbackAlert>("Copy to Folder", "Copy " + what + " to the folder:", "Cancel",
                                                 std::vector<std::string>{"Copy"}, std::move(answer));
    alert->setAlertViewStyle(UIAlertViewStyle::PlainTextInput);
    alert->textFieldAtIndex(0)->setText(defaultCopyFolder().string());
    alert->show();
}

void FileHandOff::resetForTesting() { records() = Records{}; }

}  // namespace ui
