#pragma once
// The ad unit identifiers of this build: CMake cache variables (LUMARC_BANNER_AD_UNIT_ID,
// LUMARC_INTERSTITIAL_AD_UNIT_ID) compiled in, so that no identifier is written into the code.
//
// The banner's identifier is only a value here: the application hands it to the banner container
// (AdBannerController::setAdUnitID), which reads it when it creates its banner. The interstitial's is a
// process-wide setting that the application's ad start reads; empty means "use the banner's".
//
// Thread-safety: every operation may be called from any thread.

#include <string>

namespace ads {

class AdUnitSettings {
public:
    // The banner ad unit identifier the build was configured with.
    static std::string configuredBannerAdUnitID();

    // The interstitial ad unit setting: the build's value until replaced.
    static std::string interstitialAdUnitID();
    static void setInterstitialAdUnitID(std::string unit);
    // Back to the build's value (tests).
    static void resetInterstitialAdUnitID();
};

}  // namespace ads
