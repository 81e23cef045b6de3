#include "devicegen/AppsGenerator.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "apps/AppFolders.h"
#include "devicegen/DeviceGenerator.h"
#include "foundation/PropertyList.h"
#include "foundation/SystemVersion.h"
#include "graphics/CGImage.h"
#include "graphics/UIImage.h"

namespace devicegen {

namespace {

namespace fs = std::filesystem;
using foundation::PlistValue;
using Bytes = std::vector<std::uint8_t>;

// What a generated file holds: enough of each format for a MIME test to recognise it.
enum class Kind { Mp3, M4a, Wav, Caf, Aif, Text, Executable };

void put32be(Bytes& b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}
void put32le(Bytes& b, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}
void putText(Bytes& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }

Bytes contents(Kind kind) {
    Bytes b;
    switch (kind) {
        case Kind::Mp3:
            // Two frames of MPEG-1 Layer III silence (128 kbit/s, 44.1 kHz, mono): header FF FB 90 C4.
            for (int frame = 0; frame < 2; ++frame) {
                put32be(b, 0xFFFB90C4);
                b.resize(b.size() + 413, 0);
            }
            break;
        case Kind::M4a:
            put32be(b, 24);
            putText(b, "ftypM4A ");
            put32be(b, 0);
            putText(b, "M4A isom");
            put32be(b, 8);
            putText(b, "mdat");
            break;
        case Kind::Wav:
            putText(b, "RIFF");
            put32le(b, 36);
            putText(b, "WAVEfmt ");
            put32le(b, 16);
            for (std::uint32_t v : {0x00010001u, 44100u, 88200u, 0x00100002u}) put32le(b, v);  // PCM, mono, 16 bit
            putText(b, "data");
            put32le(b, 0);
            break;
        case Kind::Caf:
            putText(b, "caff");
            put32be(b, 0x00010000);
            putText(b, "desc");
            put32be(b, 0);
            put32be(b, 32);
            b.resize(b.size() + 32, 0);
            break;
        case Kind::Aif:
            putText(b, "FORM");
            put32be(b, 30);
            putText(b, "AIFFCOMM");
            put32be(b, 18);
            b.resize(b.size() + 18, 0);
            break;
        case Kind::Text: putText(b, "Notes about the sounds of this app.\n"); break;
        case Kind::Executable:
            put32le(b, 0xFEEDFACF);  // a 64-bit Mach-O header's magic
            b.resize(b.size() + 28, 0);
            break;
    }
    return b;
}

Kind kindOf(std::string_view ext) {
    if (ext == "m4a") return Kind::M4a;
    if (ext == "wav") return Kind::Wav;
    if (ext == "caf") return Kind::Caf;
    if (ext == "aif") return Kind::Aif;
    return Kind::Mp3;
}

bool fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

bool writeBytes(const fs::path& at, const Bytes& bytes, std::string* error) {
    std::error_code ec;
    fs::create_directories(at.parent_path(), ec);
    std::ofstream out(at, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return fail(error, "cannot write " + at.string());
    return true;
}

fs::path inRoot(const fs::path& hostRoot, std::string_view devicePath) {
    while (!devicePath.empty() && devicePath.front() == '/') devicePath.remove_prefix(1);
    return hostRoot / devicePath;
}

// A UUID-shaped name derived from text (FNV-1a), upper-case as the phone writes them.
std::string uuidFor(std::string_view text) {
    auto hash = [](std::string_view s, std::uint64_t h) {
        for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
        return h;
    };
    const std::uint64_t a = hash(text, 14695981039346656037ull), b = hash(text, a ^ 0x9E3779B97F4A7C15ull);
    char out[40];
    std::snprintf(out, sizeof out, "%08X-%04X-4%03X-A%03X-%012llX", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFF),
                  static_cast<unsigned>((b >> 48) & 0xFFF), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
    return out;
}

// A square icon of one colour with a lighter band, as a PNG.
bool writeIcon(const fs::path& at, int pixels, std::uint32_t colour, std::string* error) {
    auto bitmap = graphics::CGImage::create(pixels, pixels);
    if (!bitmap) return fail(error, "cannot make an icon of " + std::to_string(pixels) + " pixels");
    for (int y = 0; y < pixels; ++y)
        for (int x = 0; x < pixels; ++x) bitmap->mutablePixels()[y * pixels + x] = y < pixels / 4 ? 0xFFFFFFFF : colour;
    auto png = graphics::UIImagePNGRepresentation(graphics::UIImage::imageWithCGImage(bitmap));
    if (!png) return fail(error, "cannot encode an icon");
    return writeBytes(at, Bytes(png->begin(), png->end()), error);
}

enum class Icons { Files, BundleIcons, None };

struct File {
    std::string path;  // relative
    Kind kind;
};

struct AppSpec {
    std::string name;  // the bundle folder's name without ".app", and CFBundleName
    std::string displayName;
    std::string identifier;
    bool system = false;
    Icons icons = Icons::Files;
    bool binaryInfo = false;
    // Declares that it opens audio (CFBundleDocumentTypes).
    bool opensAudio = true;
    std::uint32_t colour = 0xFF3366CC;
    std::vector<File> bundle;
    std::vector<File> data;
    // Links inside the bundle: (link, target relative to the link's folder).
    std::vector<std::pair<std::string, std::string>> links;
    // Files in the folder that holds the bundle (user apps only).
    std::vector<File> besideBundle;
};

AppSpec named(std::string name, std::string displayName, std::string identifier) {
    AppSpec app;
    app.name = std::move(name);
    app.displayName = std::move(displayName);
    app.identifier = std::move(identifier);
    return app;
}

PlistValue::Dictionary infoPlist(const AppSpec& app) {
    std::string scheme;
    for (char c : app.name) {
        if (std::isalnum(static_cast<unsigned char>(c))) scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    PlistValue::Dictionary info{
        {"CFBundleIdentifier", app.identifier},
        {"CFBundleName", app.name},
        {"CFBundleDisplayName", app.displayName},
        {"CFBundleExecutable", app.name},
        {"CFBundlePackageType", "APPL"},
        {"CFBundleVersion", "1.0"},
        {"CFBundleURLTypes",
         PlistValue::Array{PlistValue::Dictionary{{"CFBundleURLName", app.identifier},
                                                  {"CFBundleURLSchemes", PlistValue::Array{scheme}}}}},
    };
    if (app.opensAudio) {
        info["CFBundleDocumentTypes"] = PlistValue::Array{PlistValue::Dictionary{
            {"CFBundleTypeName", "Audio"}, {"LSItemContentTypes", PlistValue::Array{"public.audio"}}}};
    }
    if (app.icons == Icons::Files) {
        info["CFBundleIconFiles"] = PlistValue::Array{"Icon.png", "Icon@2x.png", "Icon-Small.png", "Icon-Small@2x.png"};
    } else if (app.icons == Icons::BundleIcons) {
        info["CFBundleIcons"] = PlistValue::Dictionary{
            {"CFBundlePrimaryIcon", PlistValue::Dictionary{{"CFBundleIconFiles", PlistValue::Array{"AppIcon29x29", "AppIcon60x60"}}}}};
    }
    return info;
}

bool writeIcons(const fs::path& bundle, const AppSpec& app, std::string* error) {
    std::vector<std::pair<const char*, int>> files;
    if (app.icons == Icons::Files) files = {{"Icon.png", 57}, {"Icon@2x.png", 114}, {"Icon-Small.png", 29}, {"Icon-Small@2x.png", 58}};
    if (app.icons == Icons::BundleIcons) files = {{"AppIcon29x29.png", 29}, {"AppIcon29x29@2x.png", 58}, {"AppIcon60x60@2x.png", 120}};
    for (auto [name, pixels] : files) {
        if (!writeIcon(bundle / name, pixels, app.colour, error)) return false;
    }
    return true;
}

bool writeFiles(const fs::path& folder, const std::vector<File>& files, std::string* error) {
    for (const auto& f : files) {
        if (!writeBytes(folder / f.path, contents(f.kind), error)) return false;
    }
    return true;
}

bool writeMetadata(const fs::path& container, const std::string& identifier, int contentClass, const std::string& uuid,
                   std::string* error) {
    PlistValue::Dictionary metadata{{std::string(apps::kContainerMetadataIdentifierKey), identifier},
                                    {"MCMMetadataContentClass", contentClass},
                                    {"MCMMetadataUUID", uuid}};
    if (!foundation::writePropertyListAtHostPath(metadata, container / std::string(apps::kContainerMetadataFileName),
                                                 foundation::PlistFormat::Binary)) {
        return fail(error, "cannot write the container metadata in " + container.string());
    }
    return true;
}

bool install(const fs::path& hostRoot, foundation::SystemVersion version, const AppSpec& app, std::string* error) {
    std::error_code ec;
    fs::path bundle, data;
    if (app.system) {
        bundle = inRoot(hostRoot, apps::kSystemApplicationsFolder) / (app.name + ".app");
    } else {
        const std::string bundleUuid = uuidFor(app.identifier + "/bundle");
        const fs::path holder = inRoot(hostRoot, apps::userBundleFolder(version)) / bundleUuid;
        bundle = holder / (app.name + ".app");
        if (!apps::hasContainers(version)) {
            data = holder;
        } else {
            const std::string dataUuid = uuidFor(app.identifier + "/data");
            data = inRoot(hostRoot, apps::kDataContainersFolder) / dataUuid;
            fs::create_directories(holder, ec);
            fs::create_directories(data, ec);
            if (!writeMetadata(holder, app.identifier, 1, bundleUuid, error)) return false;
            if (!writeMetadata(data, app.identifier, 2, dataUuid, error)) return false;
        }
        for (const char* sub : {"Documents", "Library/Caches", "Library/Preferences", "tmp"}) fs::create_directories(data / sub, ec);
        if (!writeFiles(holder, app.besideBundle, error)) return false;
        if (!writeFiles(data, app.data, error)) return false;
    }
    fs::create_directories(bundle, ec);
    if (ec) return fail(error, "cannot create " + bundle.string() + ": " + ec.message());
    if (!foundation::writePropertyListAtHostPath(infoPlist(app), bundle / "Info.plist",
                                                 app.binaryInfo ? foundation::PlistFormat::Binary : foundation::PlistFormat::Xml)) {
        return fail(error, "cannot write " + (bundle / "Info.plist").string());
    }
    if (!writeBytes(bundle / app.name, contents(Kind::Executable), error)) return false;
    if (!writeIcons(bundle, app, error)) return false;
    if (!writeFiles(bundle, app.bundle, error)) return false;
    for (const auto& [link, target] : app.links) {
        const fs::path at = bundle / link;
        fs::remove(at, ec);
        fs::create_symlink(target, at, ec);
        if (ec) return fail(error, "cannot make the link " + at.string() + ": " + ec.message());
    }
    return true;
}

std::vector<AppSpec> showcase() {
    AppSpec soundboard = named("Soundboard", "Soundboard", "com.example.soundboard");
    soundboard.binaryInfo = true;
    soundboard.colour = 0xFFCC3333;
    soundboard.bundle = {{"Sounds/a.mp3", Kind::Mp3},
                         {"Sounds/b.m4a", Kind::M4a},
                         {"Sounds/c.wav", Kind::Wav},
                         {"Sounds/Nested/Deeper/d.caf", Kind::Caf},
                         {"e.aif", Kind::Aif},
                         {"LOUD.MP3", Kind::Mp3},
                         {"jingle", Kind::Mp3},
                         {"readme", Kind::Text},
                         {"Fake.mp3/inside.mp3", Kind::Mp3}};
    soundboard.links = {{"SoundsLink", "Sounds"}, {"alias.mp3", "Sounds/a.mp3"}};
    soundboard.data = {{"Documents/recording.m4a", Kind::M4a},
                       {"Documents/Voice/memo.wav", Kind::Wav},
                       {"Library/Caches/cache.mp3", Kind::Mp3},
                       {"tmp/partial.caf", Kind::Caf}};

    AppSpec podcaster = named("Podcaster", "Podcaster", "com.example.podcaster");
    podcaster.icons = Icons::BundleIcons;
    podcaster.colour = 0xFF7733AA;
    podcaster.bundle = {{"jingle.mp3", Kind::Mp3}};
    podcaster.besideBundle = {{"iTunesMetadata.plist", Kind::Text}};
    podcaster.data = {{"Documents/Episodes/ep1.mp3", Kind::Mp3},
                      {"Documents/Episodes/ep2.mp3", Kind::Mp3},
                      {"Documents/Episodes/ep3.mp3", Kind::Mp3}};

    AppSpec quiet = named("QuietNotes", "Quiet Notes", "com.example.quietnotes");
    quiet.icons = Icons::None;
    quiet.data = {{"Documents/note.mp3", Kind::Mp3}, {"Documents/todo.txt", Kind::Text}};

    AppSpec ringtones = named("Ringtones", "Ringtones", "com.example.ringtones");
    ringtones.system = true;
    ringtones.colour = 0xFF33AA55;
    ringtones.bundle = {{"Tones/ring1.m4a", Kind::M4a}, {"Tones/ring2.caf", Kind::Caf}};

    return {soundboard, podcaster, quiet, ringtones};
}

AppSpec bulkApp(int index, int files) {
    char number[16];
    std::snprintf(number, sizeof number, "%03d", index);
    AppSpec app = named(std::string("BulkApp") + number, std::string("Bulk App ") + number, std::string("com.example.bulk") + number);
    app.colour = 0xFF000000u | (static_cast<std::uint32_t>(index) * 2654435761u & 0x00FFFFFFu);
    static const char* const kExtensions[] = {"mp3", "m4a", "wav", "caf", "aif", "", "mp3", "mp3"};
    for (int i = 0; i < files; ++i) {
        const std::string ext = kExtensions[i % 8];
        const std::string name = "Media/Set" + std::to_string(i / 50) + "/track" + std::to_string(i) + (ext.empty() ? "" : "." + ext);
        // Every other file in the bundle, the rest in the data folder.
        (i % 2 == 0 ? app.bundle : app.data).push_back({name, kindOf(ext)});
    }
    return app;
}

// A file manager: a system app holding nothing but its bundle, named as the phone shows it.
std::optional<AppSpec> fileManager(std::string_view scheme) {
    std::string name;
    if (scheme == "ifile") name = "iFile";
    else if (scheme == "filza") name = "Filza";
    else if (scheme == "myfile") name = "myFile";
    else return std::nullopt;
    // The scheme comes from the name (infoPlist), lower-cased: exactly the scheme asked for.
    AppSpec app = named(name, name, "com.example." + std::string(scheme));
    app.system = true;
    app.opensAudio = false;
    app.colour = 0xFF886622;
    return app;
}

}  // namespace

bool installApps(const fs::path& hostRoot, const DeviceOptions& options, std::string* error) {
    const auto version = foundation::SystemVersion::fromText(options.systemVersion);
    std::vector<AppSpec> specs;
    if (options.apps.showcase) specs = showcase();
    const int n = std::max(0, options.apps.bulkApps);
    const int files = std::max(0, options.apps.bulkFiles);
    for (int i = 0; i < n; ++i) specs.push_back(bulkApp(i + 1, files / n + (i < files % n ? 1 : 0)));
    for (const auto& scheme : options.apps.fileManagers) {
        auto app = fileManager(scheme);
        if (!app) return fail(error, "no file manager answers the scheme \"" + scheme + "\"");
        specs.push_back(*app);
    }
    for (const auto& spec : specs) {
        if (!install(hostRoot, version, spec, error)) return false;
    }
    return true;
}

}  // namespace devicegen
