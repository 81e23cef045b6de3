// Images from device files: scale from "@2x" names, the screen scale choosing "@2x" variants, and
// files that are missing or no image.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/DeviceProfile.h"
#include "foundation/DeviceRoot.h"
#include "foundation/NSBundle.h"
#include "foundation/PropertyList.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "support/TempFolder.h"

using namespace graphics;
namespace fs = std::filesystem;

namespace {

class UIImageFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::DeviceRoot::setCurrent(root_.path());
        fs::create_directories(root_.path() / "Media");
    }
    void TearDown() override {
        setMainScreenScaleProvider(nullptr);
        foundation::DeviceRoot::clearCurrent();
        foundation::DeviceProfile::reload();
    }
    // Writes a PNG of w x h pixels, all of one colour, at the device path.
    void writePNG(const std::string& devicePath, int w, int h, std::uint32_t colour) {
        auto bmp = CGImage::create(w, h, true);
        for (int i = 0; i < w * h; ++i) bmp->mutablePixels()[i] = colour;
        auto data = UIImagePNGRepresentation(UIImage::imageWithCGImage(bmp));
        ASSERT_TRUE(data);
        std::ofstream(root_.path() / devicePath.substr(1), std::ios::binary)
            .write(reinterpret_cast<const char*>(data->data()), static_cast<std::streamsize>(data->size()));
    }
    testsupport::TempFolder root_;
};

}  // namespace

TEST_F(UIImageFileTest, ScaleComesFromTheFileName) {
    setMainScreenScaleProvider([] { return 1.0; });
    writePNG("/Media/a@2x.png", 40, 20, 0xFFFF0000);
    writePNG("/Media/b@2x~ipad.png", 40, 20, 0xFFFF0000);
    writePNG("/Media/c.png", 40, 20, 0xFFFF0000);
    auto a = UIImage::imageWithContentsOfFile("/Media/a@2x.png");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->scale(), 2.0);
    EXPECT_EQ(a->size(), CGSizeMake(20, 10));
    EXPECT_EQ(a->CGImage()->width(), 40);
    auto b = UIImage::imageWithContentsOfFile("/Media/b@2x~ipad.png");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->scale(), 2.0);
    auto c = UIImage::imageWithContentsOfFile("/Media/c.png");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->scale(), 1.0);
    EXPECT_EQ(c->size(), CGSizeMake(40, 20));

    // Data carries no name: its scale is the one given.
    auto data = UIImagePNGRepresentation(a);
    ASSERT_TRUE(data);
    auto d = UIImage::imageWithDataScale(*data, 2.0);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->size(), CGSizeMake(20, 10));
    EXPECT_EQ(UIImage::imageWithDataScale(*data, 0)->scale(), 1.0);
}

TEST_F(UIImageFileTest, RetinaScreenPrefersTheDoubleSizeFile) {
    writePNG("/Media/icon.png", 10, 10, 0xFFFF0000);
    writePNG("/Media/icon@2x.png", 20, 20, 0xFF0000FF);
    writePNG("/Media/plain.png", 10, 10, 0xFFFF0000);

    // Without a provider the device profile tells the scale.
    ASSERT_TRUE(foundation::writePropertyList(foundation::PlistValue::Dictionary{{"ScreenScale", 1.0}},
                                              foundation::DeviceProfile::kProfilePath));
    foundation::DeviceProfile::reload();
    auto low = UIImage::imageWithContentsOfFile("/Media/icon.png");
    ASSERT_TRUE(low);
    EXPECT_EQ(low->CGImage()->pixelAt(0, 0), 0xFFFF0000u);

    setMainScreenScaleProvider([] { return 2.0; });
    auto high = UIImage::imageWithContentsOfFile("/Media/icon.png");
    ASSERT_TRUE(high);
    EXPECT_EQ(high->CGImage()->pixelAt(0, 0), 0xFF0000FFu);
    EXPECT_EQ(high->scale(), 2.0);
    EXPECT_EQ(high->size(), CGSizeMake(10, 10));
    // Without a variant the named file is read at scale 1.
    auto plain = UIImage::imageWithContentsOfFile("/Media/plain.png");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->scale(), 1.0);
}

TEST_F(UIImageFileTest, MissingFoldersAndNonImagesGiveNil) {
    std::ofstream(root_.path() / "Media/notes.png") << "not a picture";
    EXPECT_FALSE(UIImage::imageWithContentsOfFile("/Media/missing.png"));
    EXPECT_FALSE(UIImage::imageWithContentsOfFile("/Media"));
    EXPECT_FALSE(UIImage::imageWithContentsOfFile("/Media/notes.png"));
    EXPECT_FALSE(UIImage::imageWithContentsOfFile(""));
    EXPECT_FALSE(UIImage::imageWithContentsOfFile("relative.png"));
}

TEST_F(UIImageFileTest, ImageNamedFindsBundleImagesByScaleThenType) {
    fs::create_directories(root_.path() / "Applications/Lumarc.app/GenericTabs");
    writePNG("/Applications/Lumarc.app/tab.png", 10, 10, 0xFFFF0000);
    writePNG("/Applications/Lumarc.app/tab@2x.png", 20, 20, 0xFF0000FF);
    writePNG("/Applications/Lumarc.app/GenericTabs/note.png", 10, 10, 0xFF00FF00);
    auto jpeg = UIImageJPEGRepresentation(UIImage::imageWithCGImage(CGImage::create(8, 8, true)), 0.8);
    ASSERT_TRUE(jpeg);
    std::ofstream(root_.path() / "Applications/Lumarc.app/photo.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg->data()), static_cast<std::streamsize>(jpeg->size()));
    foundation::NSBundle::setMainBundlePath("/Applications/Lumarc.app");

    setMainScreenScaleProvider([] { return 1.0; });
    auto tab = UIImage::imageNamed("tab");
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->scale(), 1.0);
    EXPECT_EQ(tab->CGImage()->pixelAt(0, 0), 0xFFFF0000u);
    EXPECT_EQ(UIImage::imageNamed("tab"), tab);  // kept

    setMainScreenScaleProvider([] { return 2.0; });
    for (const char* name : {"tab", "tab.png"}) {
        auto retina = UIImage::imageNamed(name);
        ASSERT_TRUE(retina) << name;
        EXPECT_EQ(retina->scale(), 2.0) << name;
        EXPECT_EQ(retina->size(), CGSizeMake(10, 10)) << name;
        EXPECT_EQ(retina->CGImage()->pixelAt(0, 0), 0xFF0000FFu) << name;
    }
    auto photo = UIImage::imageNamed("photo");
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->size(), CGSizeMake(8, 8));
    auto note = UIImage::imageNamed("GenericTabs/note");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->CGImage()->pixelAt(0, 0), 0xFF00FF00u);
    EXPECT_FALSE(UIImage::imageNamed("missing"));
    EXPECT_FALSE(UIImage::imageNamed(""));
}
