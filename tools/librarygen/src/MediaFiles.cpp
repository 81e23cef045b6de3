#include "librarygen/MediaFiles.h"

#include <string_view>

namespace librarygen {

std::vector<std::uint8_t> silentMp3(int frames) {
    // Header bits: sync (11), version MPEG-1 (11), layer III (01), no CRC (1) -> FF FB;
    // bitrate index 9 = 128 kbit/s, sample rate 0 = 44.1 kHz, no padding, private 0 -> 90;
    // channel mode 11 = mono, mode extension 00, copyright 0, original 1, emphasis 00 -> C4.
    // Frame length = 144 * 128000 / 44100 = 417 bytes.
    constexpr std::size_t kFrameBytes = 417;
    std::vector<std::uint8_t> out(kFrameBytes * static_cast<std::size_t>(frames < 1 ? 1 : frames), 0);
    for (std::size_t at = 0; at < out.size(); at += kFrameBytes) {
        out[at] = 0xFF;
        out[at + 1] = 0xFB;
        out[at + 2] = 0x90;
        out[at + 3] = 0xC4;
    }
    return out;
}

namespace {
void appendBox(std::vector<std::uint8_t>& out, std::string_view type, const std::vector<std::uint8_t>& payload) {
    const std::uint32_t size = static_cast<std::uint32_t>(8 + payload.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(size >> shift));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), payload.begin(), payload.end());
}
}  // namespace

std::vector<std::uint8_t> minimalMpeg4Video() {
    std::vector<std::uint8_t> out;
    // major brand, minor version, compatible brands
    const std::vector<std::uint8_t> ftyp = {'M', '4', 'V', ' ', 0, 0, 0, 1, 'M', '4', 'V', ' ',
                                            'M', '4', 'A', ' ', 'm', 'p', '4', '2', 'i', 's', 'o', 'm'};
    appendBox(out, "ftyp", ftyp);
    appendBox(out, "free", std::vector<std::uint8_t>(8, 0));
    appendBox(out, "mdat", {});
    return out;
}

}  // namespace librarygen
