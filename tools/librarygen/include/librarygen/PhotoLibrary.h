#pragma once
// The device's photo library: camera-roll images under "/var/mobile/Media/DCIM/100APPLE" and an index
// from which the assets layer turns each image into its asset URL.
//
// The images: JPEGs of several sizes, some stored turned with an EXIF orientation (2, 3, 6, 8), and one
// PNG (as screenshots are). Each is drawn so that its orientation can be checked: a coloured field with
// a white band along the top edge of the upright picture and a red square in its top-left corner (in
// stored pixels the band and square sit where the orientation tag says the top is).
//
// The index, kPhotoIndexPath, is an XML property list: an array with one dictionary per image, in
// camera-roll order (oldest first), with the keys
//   "id"          text, the asset's identifier (upper-case UUID form)
//   "path"        text, the image's device path
//   "ext"         text, "JPG" or "PNG"
//   "width"       integer, stored pixel width
//   "height"      integer, stored pixel height
//   "orientation" integer, the EXIF orientation tag (1 = upright; 1 for the PNG)
//   "date"        date, when the picture was taken
// The asset URL of an entry is "assets-library://asset/asset.<ext>?id=<id>&ext=<ext>".

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace librarygen {

inline constexpr const char* kPhotoFolder = "/var/mobile/Media/DCIM/100APPLE";
inline constexpr const char* kPhotoIndexPath = "/var/mobile/Media/PhotoData/AssetIndex.plist";

struct PhotoAsset {
    std::string identifier;
    std::string devicePath;
    std::string extension;  // "JPG" or "PNG"
    int pixelWidth = 0;
    int pixelHeight = 0;
    int exifOrientation = 1;

    std::string assetURL() const;
};

// Writes the images and the index into the device root (a host folder). Replaces earlier ones of the
// same names. None, with a reason in *error when given, when a file cannot be written.
[[nodiscard]] std::optional<std::vector<PhotoAsset>> generatePhotoLibrary(const std::filesystem::path& deviceRoot,
                                                                          std::uint64_t seed = 1,
                                                                          std::string* error = nullptr);

// Reads an index back (the assets layer's view); none when the file is missing or malformed.
std::optional<std::vector<PhotoAsset>> readPhotoIndex(const std::filesystem::path& deviceRoot);

}  // namespace librarygen
