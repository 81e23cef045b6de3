#pragma once
// Every image the application ships, with where it goes in the source tree, its size in points and
// its drawing. Each is written at scale 1 ("name.png") and at scale 2 ("name@2x.png").
//
// The PNG files are committed; lumarc-imagegen writes them again after a drawing changes.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "graphics/CGGeometry.h"
#include "graphics/GraphicsFwd.h"

namespace imagegen {

struct ImageSpec {
    // Relative to the source tree, without scale suffix and extension:
    // "app/resources/724-info", "DelvoEngine/resources/DelvoEngine.bundle/GenericTabs/724-info".
    std::string path;
    graphics::CGSize size;         // points
    std::function<void()> draw;    // draws the image into the current context, in points
};

// The scales each image is written at.
inline constexpr int kScales[] = {1, 2};

const std::vector<ImageSpec>& catalogue();

// "<path>.png" at scale 1, "<path>@2x.png" at scale 2.
std::string fileNameAtScale(const ImageSpec& spec, int scale);

// The image drawn at a scale; none when no bitmap could be made.
graphics::UIImageRef render(const ImageSpec& spec, int scale);

// Writes every image at every scale under root (the source tree), each file replaced atomically.
// Fills *written with the relative paths written. False, with the reason in *error, on the first
// failure.
[[nodiscard]] bool writeCatalogue(const std::filesystem::path& root, std::vector<std::string>* written,
                                  std::string* error);

}  // namespace imagegen
