// AppList over a generated device: the class appears once its library is loaded from the device
// root, the applications dictionary, the two keys, and icons of sizes 29 and 59 from either kind of
// icon list (drawn to size at the screen's scale, the best-fitting file chosen), none for an app
// without icons.

#include "apps/ALApplicationList.h"

#include <gtest/gtest.h>

#include "foundation/Runtime.h"
#include "graphics/CGImage.h"
#include "graphics/UIImage.h"
#include "support/TestDeviceRoot.h"

namespace {

using apps::ALApplicationList;
using foundation::PlistValue;

// A list given here replaces the default libraries instead of adding to them, which is how the
// first test builds a device without AppList. It is taken by value and moved into the options,
// which saves a second copy.
devicegen::DeviceOptions showcase(std::vector<std::string> libraries = devicegen::DeviceOptions::defaultStaticLibraries()) {
    devicegen::DeviceOptions options;
    options.libmagic = false;
    options.staticLibraries = std::move(libraries);
    options.apps = devicegen::AppsOptions::demo();
    return options;
}

TEST(ALApplicationListTest, TheClassAppearsOnlyWhereItsLibraryLoads) {
    {
        // MobileCoreServices is the only library on this device, so loading AppList has to fail.
        // The block ends this device's life before the next one is built; dlopen and
        // NSClassFromString take no device argument, so they depend on which root is in force.
        testsupport::TestDeviceRoot device(showcase({foundation::Runtime::kMobileCoreServicesFramework}));
        EXPECT_FALSE(foundation::dlopen(foundation::Runtime::kAppListLibrary, 1));
        EXPECT_FALSE(foundation::NSClassFromString("ALApplicationList"));
    }
    testsupport::TestDeviceRoot device(showcase());
    ASSERT_TRUE(foundation::dlopen(foundation::Runtime::kAppListLibrary, 1));
    EXPECT_TRUE(foundation::NSClassFromString("ALApplicationList"));
}

TEST(ALApplicationListTest, ApplicationsAndTheirKeys) {
    testsupport::TestDeviceRoot device(showcase());
    auto list = ALApplicationList::sharedApplicationList();

    // The whole map is compared, so an extra application fails as surely as a missing one.
    // Ringtones, a system app, is listed beside the user apps.
    EXPECT_EQ(list->applications(), (std::map<std::string, std::string>{{"com.example.podcaster", "Podcaster"},
                                                                        {"com.example.quietnotes", "Quiet Notes"},
                                                                        {"com.example.ringtones", "Ringtones"},
                                                                        {"com.example.soundboard", "Soundboard"}}));
    EXPECT_EQ(list->valueForKeyForDisplayIdentifier("displayName", "com.example.quietnotes"), PlistValue("Quiet Notes"));
    EXPECT_EQ(list->valueForKeyForDisplayIdentifier("isSystemApplication", "com.example.ringtones"), PlistValue(true));
    EXPECT_EQ(list->valueForKeyForDisplayIdentifier("isSystemApplication", "com.example.soundboard"), PlistValue(false));
    // The two empty results have different causes: here the app exists but the key is not
    // answered, below the key is good but no app has the identifier.
    EXPECT_FALSE(list->valueForKeyForDisplayIdentifier("bundle-identifier", "com.example.soundboard"));
    EXPECT_FALSE(list->valueForKeyForDisplayIdentifier("displayName", "com.example.nobody"));
}

TEST(ALApplicationListTest, IconsOfBothSizesFromEitherKindOfIconList) {
    testsupport::TestDeviceRoot device(showcase());  // a phone at scale 2
    auto list = ALApplicationList::sharedApplicationList();
    struct Case {
        const char* identifier;
        unsigned size;
        graphics::CGImage::RGBA colour;
    };
    for (const Case& c : {Case{"com.example.soundboard", apps::ALApplicationIconSizeSmall, {0xCC, 0x33, 0x33, 255}},
                          Case{"com.example.soundboard", apps::ALApplicationIconSizeLarge, {0xCC, 0x33, 0x33, 255}},
                          Case{"com.example.podcaster", apps::ALApplicationIconSizeSmall, {0x77, 0x33, 0xAA, 255}},
                          Case{"com.example.podcaster", apps::ALApplicationIconSizeLarge, {0x77, 0x33, 0xAA, 255}}}) {
        auto icon = list->iconOfSizeForDisplayIdentifier(c.size, c.identifier);
        ASSERT_TRUE(icon) << c.identifier << " " << c.size;
        // The size is in points: a 29-point icon at scale 2 has 58 pixels a side in its bitmap.
        EXPECT_EQ(icon->size().width, c.size);
        EXPECT_EQ(icon->size().height, c.size);
        EXPECT_EQ(icon->scale(), 2.0);
        // The generated icons are one colour below a white band at the top.
        auto bitmap = icon->CGImage();
        // For a bitmap of 58 pixels the sample is column 29, row 58 * 3 / 4 = 43, well below the
        // band; multiplying first keeps the integer division from losing the fraction. Row 1 in
        // the next check lies inside the band, since rows count from the top.
        EXPECT_EQ(bitmap->colorAt(bitmap->width() / 2, bitmap->height() * 3 / 4), c.colour) << c.identifier << " " << c.size;
        EXPECT_EQ(bitmap->colorAt(bitmap->width() / 2, 1), (graphics::CGImage::RGBA{255, 255, 255, 255}));
    }
    // An installed app without icons and an identifier nobody has both give null, with no
    // placeholder image.
    EXPECT_FALSE(list->iconOfSizeForDisplayIdentifier(apps::ALApplicationIconSizeSmall, "com.example.quietnotes"));
    EXPECT_FALSE(list->iconOfSizeForDisplayIdentifier(apps::ALApplicationIconSizeLarge, "com.example.nobody"));
}

}  // namespace
