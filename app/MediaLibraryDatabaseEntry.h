#pragma once
// MediaLibraryDatabaseEntry: one row of a library list — an album, album artist or song — with its
// artwork identifier and what the screens show and export. A plain record: every field may be none,
// and none is told apart from an empty text.
//
// A list holds one entry per library row (100,000 songs are a real library), so the texts live in one
// allocation per entry rather than one per field; accessors hand out copies. setTexts sets several
// texts with one reallocation, as the list loading does.
//
// Not thread-safe; the lists use their entries on the main thread.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lumarc {

class MediaLibraryDatabaseEntry {
public:
    // The text fields, in declaration order.
    enum class Text : std::uint8_t {
        ArtworkCacheID,   // cache id before system 8, artwork token from 8 on
        Title,            // album, album artist or song title
        Subtitle,         // album artist (albums), "" (artists), "artist - album" (songs)
        Identifier,       // album_pid, album_artist_pid or item_pid as decimal text
        Lyrics,
        AlbumName,
        ArtistName,
        AlbumArtistName,
        Genre,
        ArtworkPath,      // relative to MusicLibraryHelper::getArtworkPath()
        MediaPath,        // relative to the media folder: base location path joined with the location
    };
    static constexpr std::size_t kTextCount = 11;

    MediaLibraryDatabaseEntry() = default;
    MediaLibraryDatabaseEntry(const MediaLibraryDatabaseEntry& other);
    MediaLibraryDatabaseEntry& operator=(const MediaLibraryDatabaseEntry& other);
    MediaLibraryDatabaseEntry(MediaLibraryDatabaseEntry&&) noexcept = default;
    MediaLibraryDatabaseEntry& operator=(MediaLibraryDatabaseEntry&&) noexcept = default;

    std::optional<std::string> text(Text field) const;
    void setText(Text field, std::optional<std::string_view> value) { setTexts({{field, value}}); }
    // Sets the given fields and keeps the others.
    void setTexts(std::initializer_list<std::pair<Text, std::optional<std::string_view>>> values);

    // 0 albums, 1 artists, 2 songs.
    std::int32_t artworkType() const { return artworkType_; }
    void setArtworkType(std::int32_t type) { artworkType_ = type; }

    std::optional<std::string> artworkCacheID() const { return text(Text::ArtworkCacheID); }
    void setArtworkCacheID(std::optional<std::string_view> v) { setText(Text::ArtworkCacheID, v); }
    std::optional<std::string> title() const { return text(Text::Title); }
    void setTitle(std::optional<std::string_view> v) { setText(Text::Title, v); }
    std::optional<std::string> subtitle() const { return text(Text::Subtitle); }
    void setSubtitle(std::optional<std::string_view> v) { setText(Text::Subtitle, v); }
    std::optional<std::string> identifier() const { return text(Text::Identifier); }
    void setIdentifier(std::optional<std::string_view> v) { setText(Text::Identifier, v); }
    std::optional<std::string> lyrics() const { return text(Text::Lyrics); }
    void setLyrics(std::optional<std::string_view> v) { setText(Text::Lyrics, v); }
    std::optional<std::string> albumName() const { return text(Text::AlbumName); }
    void setAlbumName(std::optional<std::string_view> v) { setText(Text::AlbumName, v); }
    std::optional<std::string> artistName() const { return text(Text::ArtistName); }
    void setArtistName(std::optional<std::string_view> v) { setText(Text::ArtistName, v); }
    std::optional<std::string> albumArtistName() const { return text(Text::AlbumArtistName); }
    void setAlbumArtistName(std::optional<std::string_view> v) { setText(Text::AlbumArtistName, v); }
    std::optional<std::string> genre() const { return text(Text::Genre); }
    void setGenre(std::optional<std::string_view> v) { setText(Text::Genre, v); }
    std::optional<std::string> artworkPath() const { return text(Text::ArtworkPath); }
    void setArtworkPath(std::optional<std::string_view> v) { setText(Text::ArtworkPath, v); }
    std::optional<std::string> mediaPath() const { return text(Text::MediaPath); }
    void setMediaPath(std::optional<std::string_view> v) { setText(Text::MediaPath, v); }

    std::optional<std::int64_t> trackNumber() const { return integer(kTrackNumber); }
    void setTrackNumber(std::optional<std::int64_t> v) { setInteger(kTrackNumber, v); }
    std::optional<std::int64_t> year() const { return integer(kYear); }
    void setYear(std::optional<std::int64_t> v) { setInteger(kYear, v); }
    std::optional<std::int64_t> albumYear() const { return integer(kAlbumYear); }
    void setAlbumYear(std::optional<std::int64_t> v) { setInteger(kAlbumYear, v); }
    std::optional<std::int64_t> content_rating() const { return integer(kContentRating); }
    void setContent_rating(std::optional<std::int64_t> v) { setInteger(kContentRating, v); }
    std::optional<std::int64_t> content_rating_level() const { return integer(kContentRatingLevel); }
    void setContent_rating_level(std::optional<std::int64_t> v) { setInteger(kContentRatingLevel, v); }
    std::optional<std::int64_t> media_kind() const { return integer(kMediaKind); }
    void setMedia_kind(std::optional<std::int64_t> v) { setInteger(kMediaKind, v); }
    std::optional<std::int64_t> media_type() const { return integer(kMediaType); }
    void setMedia_type(std::optional<std::int64_t> v) { setInteger(kMediaType, v); }
    std::optional<std::int64_t> relative_volume() const { return integer(kRelativeVolume); }
    void setRelative_volume(std::optional<std::int64_t> v) { setInteger(kRelativeVolume, v); }
    std::optional<double> start_time_ms() const { return real(kStartTime); }
    void setStart_time_ms(std::optional<double> v) { setReal(kStartTime, v); }
    std::optional<double> stop_time_ms() const { return real(kStopTime); }
    void setStop_time_ms(std::optional<double> v) { setReal(kStopTime, v); }
    std::optional<double> total_time_ms() const { return real(kTotalTime); }
    void setTotal_time_ms(std::optional<double> v) { setReal(kTotalTime, v); }

    // What "%@" shows: "<MediaLibraryDatabaseEntry: <identifier> <title>>".
    std::string description() const;

private:
    enum IntegerField : std::uint8_t { kTrackNumber, kYear, kAlbumYear, kContentRating, kContentRatingLevel,
                                       kMediaKind, kMediaType, kRelativeVolume, kIntegerCount };
    enum RealField : std::uint8_t { kStartTime, kStopTime, kTotalTime, kRealCount };

    std::optional<std::int64_t> integer(IntegerField f) const {
        return (integerSet_ >> f) & 1u ? std::optional<std::int64_t>(integers_[f]) : std::nullopt;
    }
    void setInteger(IntegerField f, std::optional<std::int64_t> v);
    std::optional<double> real(RealField f) const {
        return (realSet_ >> f) & 1u ? std::optional<double>(reals_[f]) : std::nullopt;
    }
    void setReal(RealField f, std::optional<double> v);

    // texts_: kTextCount end offsets (std::uint32_t, relative to the character area), then the
    // characters of the present fields one after another. Null while no text is set.
    std::unique_ptr<char[]> texts_;
    std::uint16_t textSet_ = 0;  // bit per Text: the field is present (possibly empty)
    std::uint16_t integerSet_ = 0;
    std::uint8_t realSet_ = 0;
    std::int32_t artworkType_ = 0;
    std::array<std::int64_t, kIntegerCount> integers_{};
    std::array<double, kRealCount> reals_{};
};

}  // namespace lumarc
