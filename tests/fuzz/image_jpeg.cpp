// JPEG decoding through UIImage as the app decodes (TurboJPEG, the EXIF orientation reader), bytes as
// they come (any format the sniffer takes).

#include <cstdint>

#include "ImageChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool jpeg = size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
    fuzzimage::exercise({data, size}, jpeg);
    return 0;
}
