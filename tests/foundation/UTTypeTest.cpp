#include "foundation/UTType.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using foundation::kUTTagClassFilenameExtension;
using foundation::kUTTagClassMIMEType;
using foundation::UTTypeCopyPreferredTagWithClass;
using foundation::UTTypeCreatePreferredIdentifierForTag;

namespace {

std::optional<std::string> identifierFor(const char* extension) {
    return UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, extension);
}

std::optional<std::string> mimeFor(const char* extension) {
    auto uti = identifierFor(extension);
    return uti ? UTTypeCopyPreferredTagWithClass(*uti, kUTTagClassMIMEType) : std::nullopt;
}

TEST(UTTypeTest, CommonExtensionsHaveThePlatformsNamesAndMimeTypes) {
    struct Case {
        const char* extension;
        const char* identifier;
        const char* mime;
    };
    const Case cases[] = {
        {"mp3", "public.mp3", "audio/mpeg"},
        {"MP3", "public.mp3", "audio/mpeg"},
        {"m4a", "public.mpeg-4-audio", "audio/mp4"},
        {"wav", "com.microsoft.waveform-audio", "audio/x-wav"},
        {"aif", "public.aiff-audio", "audio/x-aiff"},
        {"aiff", "public.aiff-audio", "audio/x-aiff"},
        {"jpg", "public.jpeg", "image/jpeg"},
        {"jpeg", "public.jpeg", "image/jpeg"},
        {"png", "public.png", "image/png"},
        {"zip", "public.zip-archive", "application/zip"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(identifierFor(c.extension), c.identifier) << c.extension;
        EXPECT_EQ(mimeFor(c.extension), c.mime) << c.extension;
    }
}

TEST(UTTypeTest, OtherTypesGetDynamicIdentifiersThatKeepTheDatabasesMimeType) {
    auto flac = identifierFor("flac");
    ASSERT_TRUE(flac);
    EXPECT_TRUE(flac->starts_with("dyn.")) << *flac;
    EXPECT_EQ(UTTypeCopyPreferredTagWithClass(*flac, kUTTagClassMIMEType), "audio/flac");
    for (char c : *flac) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '.') << *flac;
}

TEST(UTTypeTest, UnknownExtensionsHaveNoMimeType) {
    for (const char* extension : {"qqq-unknown", "", "x y\n"}) {
        auto uti = identifierFor(extension);
        ASSERT_TRUE(uti) << extension;
        EXPECT_TRUE(uti->starts_with("dyn.")) << extension;
        EXPECT_EQ(UTTypeCopyPreferredTagWithClass(*uti, kUTTagClassMIMEType), std::nullopt) << extension;
    }
    EXPECT_NE(identifierFor("qqq-unknown"), identifierFor("qqq-other")) << "each extension its own identifier";
}

TEST(UTTypeTest, OnlyTheClassesAskedForAnswer) {
    EXPECT_EQ(UTTypeCreatePreferredIdentifierForTag(kUTTagClassMIMEType, "audio/mpeg"), std::nullopt);
    EXPECT_EQ(UTTypeCopyPreferredTagWithClass("public.mp3", kUTTagClassFilenameExtension), std::nullopt);
    EXPECT_EQ(UTTypeCopyPreferredTagWithClass("com.example.unknown", kUTTagClassMIMEType), std::nullopt);
    EXPECT_EQ(UTTypeCopyPreferredTagWithClass("dyn.!!", kUTTagClassMIMEType), std::nullopt) << "a damaged dynamic one";
}

}  // namespace
