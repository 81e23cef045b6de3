#pragma once
// The settings of the maker's product family that the About screen shows: the help page's texts and
// the addresses they open, the engine's credits text, and the family's products with their
// descriptions, icons and package pages. They live in the engine bundle ("ProductFamily.plist" in
// "DelvoEngine.bundle"), so every product of the family shows the same, and no address is written
// into the code.
//
// Keys of the file: the string entries named below, and "Products", an array of dictionaries with
// "Name", "Description", "Icon" (a PNG's name in the bundle folder "OtherAppIcons") and
// "PackageAddress".
//
// A missing or malformed file gives an empty family (logged): no texts, no addresses, no products.
// A value type; thread-safe for reading.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/PlistValue.h"

namespace delvo {

class ProductFamily {
public:
    // String entries.
    static constexpr std::string_view kEngineCreditsText = "EngineCreditsText";
    static constexpr std::string_view kHelpForumText = "HelpForumText";
    static constexpr std::string_view kHelpForumAddress = "HelpForumAddress";
    static constexpr std::string_view kHelpSocialText = "HelpSocialText";
    static constexpr std::string_view kHelpSocialAddress = "HelpSocialAddress";
    static constexpr std::string_view kHelpWebPageAddress = "HelpWebPageAddress";
    static constexpr std::string_view kHelpDonationText = "HelpDonationText";
    static constexpr std::string_view kHelpDonationAddress = "HelpDonationAddress";
    // The web address of the family's package repository; a product's page is "<address>/package/<bundle id>".
    static constexpr std::string_view kPackageRepositoryAddress = "PackageRepositoryAddress";

    struct Product {
        std::string name;
        std::string description;
        std::string icon;
        std::optional<std::string> packageAddress;
    };

    // The family of the main bundle's engine bundle.
    static ProductFamily load();
    // The family of a settings dictionary (tests, tools).
    explicit ProductFamily(const foundation::PlistValue::Dictionary& settings);
    ProductFamily() = default;

    // A string entry; none when missing or not a string.
    std::optional<std::string> text(std::string_view key) const;
    const std::vector<Product>& products() const { return products_; }

private:
    foundation::PlistValue::Dictionary settings_;
    std::vector<Product> products_;
};

}  // namespace delvo
