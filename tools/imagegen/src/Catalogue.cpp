#include "imagegen/Catalogue.h"

#include <fstream>
#include <system_error>
#include <unistd.h>

#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "imagegen/Glyphs.h"

namespace imagegen {

namespace fs = std::filesystem;
using graphics::CGColor;

namespace {

// Tab images: grey outlines for the tabs that are not selected, solid in the tint for the selected one.
constexpr CGColor kTabGrey{0.573, 0.573, 0.573, 1};
constexpr CGColor kTabTint{0.0, 0.478, 1.0, 1};

constexpr const char* kApp = "app/resources/";
constexpr const char* kEngine = "DelvoEngine/resources/DelvoEngine.bundle/";

void addTab(std::vector<ImageSpec>& all, const std::string& path, Glyph glyph) {
    all.push_back({path, {30, 30}, [glyph] { drawGlyph(glyph, GlyphStyle::Outline, kTabGrey); }});
    all.push_back({path + "-selected", {30, 30}, [glyph] { drawGlyph(glyph, GlyphStyle::Filled, kTabTint); }});
}

void addProduct(std::vector<ImageSpec>& all, const std::string& path, ProductIcon icon) {
    all.push_back({path, {57, 57}, [icon] { drawProductIcon(icon); }});
}

std::vector<ImageSpec> build() {
    std::vector<ImageSpec> all;
    const std::string app = kApp, engine = kEngine;
    // The product's tabs.
    addTab(all, app + "841-music-playlist", Glyph::MusicPlaylist);
    addTab(all, app + "895-user-group", Glyph::UserGroup);
    addTab(all, app + "898-music-note", Glyph::MusicNote);
    addTab(all, app + "724-info", Glyph::Info);
    // List cells without artwork, and waiting for remote artwork.
    all.push_back({app + "739-question", {40, 40}, [] { drawQuestionTile(); }});
    all.push_back({app + "731-cloud-download", {40, 40}, [] { drawCloudDownloadTile(); }});
    // The application icon.
    addProduct(all, app + "Icon", ProductIcon::Lumarc);
    // The engine's tabs and folder rows.
    addTab(all, engine + "GenericTabs/708-search", Glyph::Search);
    addTab(all, engine + "GenericTabs/710-folder", Glyph::Folder);
    addTab(all, engine + "GenericTabs/724-info", Glyph::Info);
    addTab(all, engine + "GenericTabs/1100-list-2", Glyph::List);
    // The product family on the About screen.
    const std::string icons = engine + "OtherAppIcons/";
    addProduct(all, icons + "Tamble", ProductIcon::Tamble);
    addProduct(all, icons + "TamblePlus", ProductIcon::TamblePlus);
    addProduct(all, icons + "Orrin", ProductIcon::Orrin);
    addProduct(all, icons + "Pellam", ProductIcon::Pellam);
    addProduct(all, icons + "Lumarc", ProductIcon::Lumarc);
    addProduct(all, icons + "Cadro", ProductIcon::Cadro);
    addProduct(all, icons + "Miltch", ProductIcon::Miltch);
    addProduct(all, icons + "Brevan", ProductIcon::Brevan);
    return all;
}

bool writeAtomically(const fs::path& file, const std::vector<std::uint8_t>& bytes, std::string* error) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) {
        *error = "cannot create " + file.parent_path().string() + ": " + ec.message();
        return false;
    }
    const fs::path temp = file.parent_path() / ("." + file.filename().string() + "." + std::to_string(::getpid()));
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            *error = "cannot write " + temp.string();
            fs::remove(temp, ec);
            return false;
        }
    }
    fs::rename(temp, file, ec);
    if (ec) {
        *error = "cannot rename " + temp.string() + " to " + file.string() + ": " + ec.message();
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace

const std::vector<ImageSpec>& catalogue() {
    static const std::vector<ImageSpec> all = build();
    return all;
}

std::string fileNameAtScale(const ImageSpec& spec, int scale) {
    return spec.path + (scale == 1 ? "" : "@" + std::to_string(scale) + "x") + ".png";
}

graphics::UIImageRef render(const ImageSpec& spec, int scale) {
    graphics::UIGraphicsBeginImageContextWithOptions(spec.size, false, scale);
    if (graphics::UIGraphicsGetCurrentContext()) spec.draw();
    auto image = graphics::UIGraphicsGetImageFromCurrentImageContext();
    graphics::UIGraphicsEndImageContext();
    return image;
}

bool writeCatalogue(const fs::path& root, std::vector<std::string>* written, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    for (const auto& spec : catalogue()) {
        for (int scale : kScales) {
            const std::string name = fileNameAtScale(spec, scale);
            auto png = graphics::UIImagePNGRepresentation(render(spec, scale));
            if (!png) {
                *error = "cannot draw " + name;
                return false;
            }
            if (!writeAtomically(root / name, *png, error)) return false;
            if (written) written->push_back(name);
        }
    }
    return true;
}

}  // namespace imagegen
