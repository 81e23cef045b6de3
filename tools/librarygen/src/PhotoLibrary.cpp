#include "librarygen/PhotoLibrary.h"

#include <algorithm>
#include <cstdio>

#include "FileWriting.h"
#include "ImageEncoding.h"
#include "Random.h"
#include "foundation/PropertyList.h"
#include "librarygen/LibraryGenerator.h"

namespace librarygen {

namespace {

struct PhotoSpec {
    int uprightWidth;
    int uprightHeight;
    int orientation;  // EXIF tag the stored file carries
    bool png;
};

// Sizes as the upright picture shows them.
constexpr PhotoSpec kPhotos[] = {
    {640, 480, 1, false},  {480, 640, 1, false},  {768, 1024, 6, false}, {800, 600, 3, false},
    {600, 800, 8, false},  {320, 240, 2, false},  {1224, 1632, 6, false}, {64, 64, 1, false},
    {300, 200, 1, true},
};

// Maps a point of the upright picture to the stored pixel grid for an EXIF orientation: the tag says
// how the stored image must be transformed to be upright, so storing applies the inverse.
void toStored(int orientation, int x, int y, int w, int h, int* sx, int* sy) {
    switch (orientation) {
        case 2: *sx = w - 1 - x; *sy = y; break;              // mirrored horizontally
        case 3: *sx = w - 1 - x; *sy = h - 1 - y; break;      // turned 180
        case 4: *sx = x; *sy = h - 1 - y; break;              // mirrored vertically
        case 5: *sx = y; *sy = x; break;                      // transposed
        case 6: *sx = y; *sy = w - 1 - x; break;              // stored turned 90 anticlockwise
        case 7: *sx = h - 1 - y; *sy = w - 1 - x; break;      // transverse
        case 8: *sx = h - 1 - y; *sy = x; break;              // stored turned 90 clockwise
        default: *sx = x; *sy = y; break;
    }
}

RgbImage drawPhoto(const PhotoSpec& spec, std::uint32_t background) {
    const bool swapped = spec.orientation >= 5;
    RgbImage upright(spec.uprightWidth, spec.uprightHeight, background);
    const int band = std::max(2, spec.uprightHeight / 10);
    upright.fillRect(0, 0, spec.uprightWidth, band, 0xFFFFFF);
    const int square = std::max(2, std::min(spec.uprightWidth, spec.uprightHeight) / 5);
    upright.fillRect(0, 0, square, square, 0xFF0000);
    if (spec.orientation == 1) return upright;
    const int storedW = swapped ? spec.uprightHeight : spec.uprightWidth;
    const int storedH = swapped ? spec.uprightWidth : spec.uprightHeight;
    RgbImage stored(storedW, storedH, 0);
    for (int y = 0; y < spec.uprightHeight; ++y)
        for (int x = 0; x < spec.uprightWidth; ++x) {
            int sx = 0, sy = 0;
            toStored(spec.orientation, x, y, spec.uprightWidth, spec.uprightHeight, &sx, &sy);
            const std::uint8_t* from = &upright.pixels[(static_cast<std::size_t>(y) * spec.uprightWidth + x) * 3];
            std::uint8_t* to = &stored.pixels[(static_cast<std::size_t>(sy) * storedW + sx) * 3];
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
    return stored;
}

std::string uuid(Random& rng) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    const std::uint64_t a = rng.next(), b = rng.next();
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) out.push_back('-');
        const std::uint64_t word = i < 16 ? a : b;
        out.push_back(kHex[(word >> (4 * (i % 16))) & 0xF]);
    }
    return out;
}

}  // namespace

std::string PhotoAsset::assetURL() const {
    return "assets-library://asset/asset." + extension + "?id=" + identifier + "&ext=" + extension;
}

std::optional<std::vector<PhotoAsset>> generatePhotoLibrary(const std::filesystem::path& deviceRoot, std::uint64_t seed,
                                                            std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<std::vector<PhotoAsset>> {
        if (error) *error = why;
        return std::nullopt;
    };
    Random rng(seed ^ 0x70686F746F73ull);
    const auto folder = hostPathInRoot(deviceRoot, kPhotoFolder);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail("cannot create " + folder.string());

    std::vector<PhotoAsset> assets;
    foundation::PlistValue::Array index;
    int number = 1;
    for (const PhotoSpec& spec : kPhotos) {
        const std::uint32_t background = (static_cast<std::uint32_t>(rng.uniform(30, 200)) << 16) |
                                         (static_cast<std::uint32_t>(rng.uniform(30, 200)) << 8) |
                                         static_cast<std::uint32_t>(rng.uniform(30, 200));
        const RgbImage image = drawPhoto(spec, background);
        std::optional<std::vector<std::uint8_t>> bytes = spec.png ? encodePng(image) : encodeJpeg(image, 90);
        if (!bytes) return fail("cannot encode a photo");
        if (!spec.png && spec.orientation != 1) bytes = withExifOrientation(*bytes, spec.orientation);
        PhotoAsset asset;
        asset.identifier = uuid(rng);
        asset.extension = spec.png ? "PNG" : "JPG";
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.%s", number++, asset.extension.c_str());
        asset.devicePath = std::string(kPhotoFolder) + "/" + name;
        asset.pixelWidth = image.width;
        asset.pixelHeight = image.height;
        asset.exifOrientation = spec.png ? 1 : spec.orientation;
        if (!writeHostFile(folder / name, *bytes)) return fail("cannot write " + (folder / name).string());

        foundation::PlistValue::Dictionary entry;
        entry["id"] = asset.identifier;
        entry["path"] = asset.devicePath;
        entry["ext"] = asset.extension;
        entry["width"] = asset.pixelWidth;
        entry["height"] = asset.pixelHeight;
        entry["orientation"] = asset.exifOrientation;
        entry["date"] = foundation::PlistValue::Date{450000000.0 + 86400.0 * static_cast<double>(assets.size())};
        index.emplace_back(std::move(entry));
        assets.push_back(std::move(asset));
    }
    const auto indexPath = hostPathInRoot(deviceRoot, kPhotoIndexPath);
    std::filesystem::create_directories(indexPath.parent_path(), ec);
    if (!foundation::writePropertyListAtHostPath(foundation::PlistValue(std::move(index)), indexPath))
        return fail("cannot write " + indexPath.string());
    return assets;
}

std::optional<std::vector<PhotoAsset>> readPhotoIndex(const std::filesystem::path& deviceRoot) {
    auto plist = foundation::readPropertyListAtHostPath(hostPathInRoot(deviceRoot, kPhotoIndexPath));
    if (!plist || !plist->asArray()) return std::nullopt;
    std::vector<PhotoAsset> assets;
    for (const auto& entry : *plist->asArray()) {
        auto text = [&](const char* key) -> std::optional<std::string> {
            const auto* v = entry.objectForKey(key);
            return v && v->asString() ? std::optional<std::string>(*v->asString()) : std::nullopt;
        };
        auto number = [&](const char* key) {
            const auto* v = entry.objectForKey(key);
            return v ? v->intValue() : 0;
        };
        PhotoAsset a;
        auto id = text("id"), path = text("path"), ext = text("ext");
        if (!id || !path || !ext) return std::nullopt;
        a.identifier = *id;
        a.devicePath = *path;
        a.extension = *ext;
        a.pixelWidth = number("width");
        a.pixelHeight = number("height");
        a.exifOrientation = number("orientation");
        assets.push_back(std::move(a));
    }
    return assets;
}

}  // namespace librarygen
