#pragma once
// The songs' media files: small but valid, so that exports, MIME checks and players meet real files.

#include <cstdint>
#include <vector>

namespace librarygen {

// `frames` frames of silence as MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, mono, no CRC: each frame is
// the 4-byte header FF FB 90 C4 and 413 bytes of zero side information and main data (417 bytes,
// 1152 samples, about 26 ms). Zero side information means zero-length granules: every decoder
// outputs silence. REQUIRES: frames >= 1.
std::vector<std::uint8_t> silentMp3(int frames);

// An ISO base-media file ("ftyp" brand M4V plus empty "free" and "mdat" boxes): enough to be recognised
// as an MPEG-4 video; it holds no playable track.
std::vector<std::uint8_t> minimalMpeg4Video();

}  // namespace librarygen
