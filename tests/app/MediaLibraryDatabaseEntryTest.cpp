// The row record keeps none apart from empty text, field by field, through bulk sets and copies.

#include <gtest/gtest.h>

#include "app/MediaLibraryDatabaseEntry.h"

namespace apptest {
namespace {

using lumarc::MediaLibraryDatabaseEntry;
using Text = MediaLibraryDatabaseEntry::Text;

TEST(MediaLibraryDatabaseEntryTest, FieldsStartNoneAndKeepNoneApartFromEmpty) {
    MediaLibraryDatabaseEntry e;
    EXPECT_FALSE(e.title());
    EXPECT_FALSE(e.media_type());
    EXPECT_FALSE(e.total_time_ms());
    EXPECT_EQ(e.artworkType(), 0);

    e.setTexts({{Text::ArtworkCacheID, ""}, {Text::Title, "Abbey Lane"}, {Text::MediaPath, std::nullopt}});
    EXPECT_EQ(e.artworkCacheID(), "");
    EXPECT_EQ(e.title(), "Abbey Lane");
    EXPECT_FALSE(e.mediaPath());
    EXPECT_FALSE(e.subtitle());

    // A later set changes only its own fields.
    e.setSubtitle("The Band");
    e.setTitle(std::nullopt);
    EXPECT_EQ(e.artworkCacheID(), "");
    EXPECT_FALSE(e.title());
    EXPECT_EQ(e.subtitle(), "The Band");

    e.setMedia_type(0);
    e.setTotal_time_ms(1234.0);
    e.setTrackNumber(3);
    EXPECT_EQ(e.media_type(), 0);
    EXPECT_EQ(e.total_time_ms(), 1234.0);
    e.setTrackNumber(std::nullopt);
    EXPECT_FALSE(e.trackNumber());
}

TEST(MediaLibraryDatabaseEntryTest, EveryTextFieldIsItsOwn) {
    MediaLibraryDatabaseEntry e;
    for (std::size_t i = 0; i < MediaLibraryDatabaseEntry::kTextCount; ++i) {
        e.setText(static_cast<Text>(i), std::string(i, 'x') + std::to_string(i));
    }
    for (std::size_t i = 0; i < MediaLibraryDatabaseEntry::kTextCount; ++i) {
        EXPECT_EQ(e.text(static_cast<Text>(i)), std::string(i, 'x') + std::to_string(i));
    }
    // Texts with NUL bytes and a long one survive as they are.
    const std::string withNul("a\0b", 3);
    const std::string long_(100000, 'L');
    e.setTexts({{Text::Lyrics, withNul}, {Text::Genre, long_}});
    EXPECT_EQ(e.lyrics(), withNul);
    EXPECT_EQ(e.genre(), long_);

    MediaLibraryDatabaseEntry copy = e;
    e.setGenre("changed");
    EXPECT_EQ(copy.genre(), long_);
    EXPECT_EQ(copy.identifier(), e.identifier());
    copy = MediaLibraryDatabaseEntry();
    EXPECT_FALSE(copy.identifier());
}

}  // namespace
}  // namespace apptest
