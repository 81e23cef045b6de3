// lumarc-imagegen: draws the application's images into a source tree.
//   lumarc-imagegen SOURCE_ROOT
// Writes every image of the catalogue (app/resources and the engine bundle) at scales 1 and 2 and
// lists the files written. The results are committed; run it again after changing a drawing.

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "imagegen/Catalogue.h"

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]).starts_with("-")) {
        std::cerr << "usage: lumarc-imagegen SOURCE_ROOT\n";
        return 2;
    }
    const std::filesystem::path root = argv[1];
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) {
        std::cerr << "lumarc-imagegen: " << root.string() << " is not a folder\n";
        return 1;
    }
    std::vector<std::string> written;
    std::string error;
    if (!imagegen::writeCatalogue(root, &written, &error)) {
        std::cerr << "lumarc-imagegen: " << error << "\n";
        return 1;
    }
    for (const auto& name : written) std::cout << name << "\n";
    return 0;
}
