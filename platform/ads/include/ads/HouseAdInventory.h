#pragma once
// The ads that banners and interstitials show: a local inventory of house ads, each a coloured panel
// with the name of one of the maker's products and a line about it. Nothing is fetched.
//
// Ads are served in turn (the same order on every run, so screens and tests are repeatable), skipping
// the ad for the application that is running (its main bundle's CFBundleName). An empty inventory, or
// one with nothing but the running application's ad, serves none: loads then fail.
//
// Thread-safety: every operation may be called from any thread.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ads {

struct HouseAd {
    struct Colour {
        double red = 0, green = 0, blue = 0;
        bool operator==(const Colour&) const = default;
    };
    std::string product;   // the product's name, shown as the headline
    std::string line;      // one line about it
    Colour background;
    Colour text;
    bool operator==(const HouseAd&) const = default;
};

class HouseAdInventory {
public:
    static HouseAdInventory& shared();

    // The built-in ads, in serving order.
    static std::vector<HouseAd> defaultAds();

    std::vector<HouseAd> ads() const;
    // Replaces the inventory and starts serving from its first ad.
    void setAds(std::vector<HouseAd> ads);
    // The built-in ads again, from the first.
    void restoreDefaultAds() { setAds(defaultAds()); }

    // The next ad in turn; none when there is nothing to serve (see above).
    std::optional<HouseAd> nextAd();

private:
    HouseAdInventory();

    mutable std::mutex mutex_;
    std::vector<HouseAd> ads_;  // guarded by mutex_
    std::size_t next_ = 0;      // guarded by mutex_
};

}  // namespace ads
