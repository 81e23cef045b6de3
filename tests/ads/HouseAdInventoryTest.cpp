#include "ads/HouseAdInventory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AdsTestSupport.h"
#include "foundation/NSBundle.h"
#include "foundation/PropertyList.h"

namespace {

using adstest::AdsTest;
using ads::HouseAd;

std::vector<std::string> serve(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        auto ad = ads::HouseAdInventory::shared().nextAd();
        names.push_back(ad ? ad->product : "none");
    }
    return names;
}

class HouseAdInventoryTest : public AdsTest {};

TEST_F(HouseAdInventoryTest, ServesInTurnSkippingTheRunningApplication) {
    std::filesystem::create_directories(device_.hostPath("/Applications") / "B.app");
    ASSERT_TRUE(foundation::writePropertyListAtHostPath(foundation::PlistValue::Dictionary{{"CFBundleName", "B"}},
                                                        device_.hostPath("/Applications") / "B.app/Info.plist"));
    foundation::NSBundle::setMainBundlePath("/Applications/B.app");
    auto& inventory = ads::HouseAdInventory::shared();
    inventory.setAds({{"A", "a", {}, {}}, {"B", "b", {}, {}}, {"C", "c", {}, {}}});
    EXPECT_EQ(serve(4), (std::vector<std::string>{"A", "C", "A", "C"}));

    inventory.setAds({{"B", "b", {}, {}}});
    EXPECT_EQ(serve(1), std::vector<std::string>{"none"}) << "only the running application's own ad";
    inventory.setAds({});
    EXPECT_EQ(serve(1), std::vector<std::string>{"none"});
}

TEST_F(HouseAdInventoryTest, DefaultAdsNameDistinctProductsAndAreReadable) {
    auto ads = ads::HouseAdInventory::defaultAds();
    ASSERT_GE(ads.size(), 2u);
    for (std::size_t i = 0; i < ads.size(); ++i) {
        EXPECT_FALSE(ads[i].product.empty());
        EXPECT_FALSE(ads[i].line.empty());
        EXPECT_NE(ads[i].background, ads[i].text) << ads[i].product;
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(ads[i].product, ads[j].product);
    }
}

}  // namespace
