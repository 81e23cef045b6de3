#include "ads/AdUnitSettings.h"

#include <mutex>

#ifndef LUMARC_BANNER_AD_UNIT_ID
#error "LUMARC_BANNER_AD_UNIT_ID is defined by platform/ads/CMakeLists.txt"
#endif
#ifndef LUMARC_INTERSTITIAL_AD_UNIT_ID
#error "LUMARC_INTERSTITIAL_AD_UNIT_ID is defined by platform/ads/CMakeLists.txt"
#endif

namespace ads {

namespace {

std::mutex& settingMutex() {
    static std::mutex m;
    return m;
}

std::string& interstitialSetting() {
    static std::string unit = LUMARC_INTERSTITIAL_AD_UNIT_ID;
    return unit;
}

}  // namespace

std::string AdUnitSettings::configuredBannerAdUnitID() { return LUMARC_BANNER_AD_UNIT_ID; }

std::string AdUnitSettings::interstitialAdUnitID() {
    std::lock_guard lock(settingMutex());
    return interstitialSetting();
}

void AdUnitSettings::setInterstitialAdUnitID(std::string unit) {
    std::lock_guard lock(settingMutex());
    interstitialSetting() = std::move(unit);
}

void AdUnitSettings::resetInterstitialAdUnitID() { setInterstitialAdUnitID(LUMARC_INTERSTITIAL_AD_UNIT_ID); }

}  // namespace ads
