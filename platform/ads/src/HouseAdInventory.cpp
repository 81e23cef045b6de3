#include "ads/HouseAdInventory.h"

#include "foundation/NSBundle.h"

namespace ads {

namespace {

std::optional<std::string> runningProduct() {
    auto bundle = foundation::NSBundle::mainBundle();
    if (!bundle) return std::nullopt;
    auto name = bundle->objectForInfoDictionaryKey("CFBundleName");
    if (const std::string* text = name ? name->asString() : nullptr) return *text;
    return std::nullopt;
}

}  // namespace

HouseAdInventory& HouseAdInventory::shared() {
    static HouseAdInventory inventory;
    return inventory;
}

HouseAdInventory::HouseAdInventory() : ads_(defaultAds()) {}

std::vector<HouseAd> HouseAdInventory::defaultAds() {
    const HouseAd::Colour white{1, 1, 1};
    return {
        {"Tamble", "Finds the audio files inside your apps", {0.16, 0.42, 0.72}, white},
        {"Orrin", "Finds the videos inside your apps", {0.50, 0.24, 0.62}, white},
        {"Pellam", "Wallpapers from the images in your apps", {0.18, 0.56, 0.32}, white},
        {"Lumarc", "New cover art for your music library", {0.08, 0.52, 0.56}, white},
        {"Cadro", "Lyrics for the songs in your library", {0.86, 0.46, 0.14}, white},
        {"Miltch", "Edits the tags of your songs", {0.24, 0.28, 0.34}, white},
        {"Brevan", "Shares and backs up your songs", {0.74, 0.18, 0.24}, white},
    };
}

std::vector<HouseAd> HouseAdInventory::ads() const {
    std::lock_guard lock(mutex_);
    return ads_;
}

void HouseAdInventory::setAds(std::vector<HouseAd> ads) {
    std::lock_guard lock(mutex_);
    ads_ = std::move(ads);
    next_ = 0;
}

std::optional<HouseAd> HouseAdInventory::nextAd() {
    // Read outside the lock: the bundle lookup may touch the file system.
    const auto own = runningProduct();
    std::lock_guard lock(mutex_);
    for (std::size_t tried = 0; tried < ads_.size(); ++tried) {
        const HouseAd& ad = ads_[next_ % ads_.size()];
        next_ = (next_ + 1) % ads_.size();
        if (own && ad.product == *own) continue;
        return ad;
    }
    return std::nullopt;
}

}  // namespace ads
