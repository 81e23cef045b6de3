#pragma once
// Forward declarations of the ad SDK's classes.

namespace ads {

class AdBannerController;
class AdRequest;
class BannerView;
class BannerViewDelegate;
class Interstitial;
class InterstitialDelegate;
struct HouseAd;
class HouseAdInventory;

}  // namespace ads
