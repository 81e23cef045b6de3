// The photo library's asset URLs ("assets-library://asset/asset.JPG?id=...&ext=JPG") from outside
// text, looked up in a small index in the fuzz device. Input: three lines, a URL text, then the id and
// the extension of a second photo in the index. Checked (ALAssetsLibrary.h): every request gets exactly
// one answer; a text that is no URL fails; and for ids and extensions of the plain kind the photo
// library gives, an asset's own URL finds it again and the URL of an index entry finds that entry.

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>

#include "FuzzDevice.h"
#include "FuzzInput.h"
#include "foundation/PropertyList.h"
#include "ui/ALAssetsLibrary.h"

using foundation::NSURL;
using foundation::PlistValue;

namespace {

constexpr const char* kFixedId = "6F0B3A1E-21C4-4F7B-9D0A-5C7E2B9A8D11";

struct Answer {
    int results = 0;
    int failures = 0;
    std::shared_ptr<ui::ALAsset> asset;
    long errorCode = 0;
};

Answer lookUp(const std::shared_ptr<NSURL>& url) {
    auto answer = std::make_shared<Answer>();
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    ui::ALAssetsLibrary().assetForURLResultBlockFailureBlock(
        url,
        [=](std::shared_ptr<ui::ALAsset> asset) {
            ++answer->results;
            answer->asset = std::move(asset);
            done->set_value();
        },
        [=](const foundation::NSError& error) {
            ++answer->failures;
            answer->errorCode = error.code;
            done->set_value();
        });
    FUZZ_CHECK(finished.wait_for(std::chrono::seconds(20)) == std::future_status::ready);
    FUZZ_CHECK(answer->results + answer->failures == 1);
    return *answer;
}

bool isPlain(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// The asset's URL names the asset.
void findsItself(const ui::ALAsset& asset) {
    auto url = asset.defaultRepresentation()->url();
    FUZZ_CHECK(url);
    Answer again = lookUp(url);
    FUZZ_CHECK(again.asset && again.asset->defaultRepresentation()->url()->isEqual(*url));
}

void writeIndex(std::string_view id, std::string_view ext) {
    PlistValue::Dictionary fixed{{"id", kFixedId}, {"path", "/var/mobile/Media/DCIM/100APPLE/IMG_0001.JPG"}, {"ext", "JPG"}};
    PlistValue::Dictionary second{{"id", std::string(id)}, {"path", "/var/mobile/Media/DCIM/100APPLE/IMG_0002.PNG"}};
    if (!ext.empty()) second.emplace("ext", std::string(ext));
    auto bytes = foundation::serializePropertyList(PlistValue(PlistValue::Array{fixed, second}), foundation::PlistFormat::Binary);
    FUZZ_CHECK(bytes);
    fuzzsupport::writeDeviceFile(ui::kAssetIndexPath, bytes->data(), bytes->size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    auto lines = fuzzsupport::splitParts(fuzzsupport::asText(data, size), "\n");
    lines.resize(3);
    writeIndex(lines[1], lines[2]);

    // Index entries are made by the photo library, whose ids and extensions are plain words; an entry
    // with "?" or "&" in them would give a URL that reads differently, so only plain ones must come back.
    const bool plainEntry = isPlain(lines[1]) && (lines[2].empty() || isPlain(lines[2]));
    auto url = NSURL::URLWithString(lines[0]);
    Answer answer = lookUp(url);
    if (!url) FUZZ_CHECK(answer.failures == 1 && answer.errorCode == ui::ALAssetsLibraryUnknownError);
    if (answer.asset && plainEntry) findsItself(*answer.asset);

    ui::detail::AssetRecord fixed{kFixedId, "/var/mobile/Media/DCIM/100APPLE/IMG_0001.JPG", "JPG"};
    Answer first = lookUp(NSURL::URLWithString(fixed.assetURL()));
    FUZZ_CHECK(first.asset);
    if (plainEntry) {
        ui::detail::AssetRecord second{std::string(lines[1]), "/var/mobile/Media/DCIM/100APPLE/IMG_0002.PNG",
                                       lines[2].empty() ? "PNG" : std::string(lines[2])};
        auto secondURL = NSURL::URLWithString(second.assetURL());
        FUZZ_CHECK(secondURL);
        Answer found = lookUp(secondURL);
        FUZZ_CHECK(found.asset);
        findsItself(*found.asset);
    }
    return 0;
}
