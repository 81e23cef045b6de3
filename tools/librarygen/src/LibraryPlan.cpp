#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <set>
#include <unordered_set>

#include "LibraryContent.h"
#include "Random.h"
#include "musiclibrary/LibraryLayout.h"

namespace librarygen {

namespace {

using musiclibrary::LibraryEra;

// Where a song comes from; decides its file, remote location and store ids.
enum class Provenance {
    Synced,             // from the sync host: local file, remote 0
    PurchasedLocal,     // bought, downloaded: remote 100, purchase_history_id
    MatchedLocal,       // in the cloud library and local: remote 200, store_saga_id
    CloudOnly,          // in the cloud library only: no file, remote 200
    CloudPurchase,      // bought, not downloaded: no file, remote 100
    Subscription,       // 8.4 on: streamed, not in the user's library: remote 250 (below 8.4: CloudOnly)
    SubscriptionSaved,  // 8.4 on: subscription item kept in the library: remote 50 (below 8.4: CloudOnly)
    HomeSharing,        // shared from a computer: no file, remote 300
};

// What artwork a song has, independent of the era's way of storing it.
enum class SongArt {
    None,             // no artwork
    AlbumCover,       // the album's cover (one token or cache id shared by the album's songs)
    OwnCover,         // a cover of its own
    CloudFetchable,   // only a cloud token without a downloaded file
    SeveralSources,   // a cloud cover and the album's synced cover, both on disk (8.0 on)
    OriginalRemoved,  // a token (or cache id) whose file is gone
    NoRow,            // no artwork row at all (8.0 on; NULL in the lists)
};

constexpr int kNoAlbum = -1;

struct EdgeSong {
    const char* title;
    int album;
    Provenance provenance;
    int mediaType;
    SongArt art;
    bool noArtist = false;
    bool zeroTime = false;
    bool noGenius = false;
};

std::string longTitle() {
    std::string t;
    while (t.size() < 300) t += "A Very Long Title That Keeps On Going ";
    t.resize(300);
    return t;
}

const std::vector<EdgeSong>& edgeSongs() {
    static const std::vector<EdgeSong> songs = {
        {"", 0, Provenance::Synced, 8, SongArt::AlbumCover},
        {"7 Seconds", 0, Provenance::Synced, 8, SongArt::AlbumCover},
        {"apple tree", 4, Provenance::Synced, 8, SongArt::AlbumCover},
        {"\xC3\x89mile et les \xC3\xA9toiles", 5, Provenance::Synced, 8, SongArt::AlbumCover},  // Émile et les étoiles
        {"\xC3\x9F is a letter", 5, Provenance::Synced, 8, SongArt::AlbumCover},               // ß is a letter
        {"Home", 6, Provenance::Synced, 8, SongArt::AlbumCover},
        {"Home", 7, Provenance::Synced, 8, SongArt::AlbumCover},
        {nullptr, 0, Provenance::Synced, 8, SongArt::AlbumCover},  // the long title
        {"Don't Stop Me Now", 4, Provenance::Synced, 8, SongArt::OwnCover},
        {"The \"Quoted\" Song", 7, Provenance::Synced, 8, SongArt::AlbumCover},
        {"Loose Single", kNoAlbum, Provenance::Synced, 8, SongArt::OwnCover},
        {"Anonymous Tune", 6, Provenance::Synced, 8, SongArt::AlbumCover, true},
        {"Cloud Song", 3, Provenance::CloudOnly, 8, SongArt::CloudFetchable},
        {"Bought Elsewhere", 0, Provenance::CloudPurchase, 8, SongArt::AlbumCover},
        {"Cloud Nine Part 1", 2, Provenance::CloudOnly, 8, SongArt::AlbumCover},
        {"Subscription Stream", 2, Provenance::Subscription, 8, SongArt::AlbumCover},
        {"Morning Podcast", kNoAlbum, Provenance::Synced, 4, SongArt::OwnCover},
        {"Long Audiobook", kNoAlbum, Provenance::Synced, 2, SongArt::None},
        {"Music Video Clip", 8, Provenance::Synced, 1024, SongArt::AlbumCover},
        {"Episode One", kNoAlbum, Provenance::Synced, 512, SongArt::OwnCover},
        {"Feature Film", kNoAlbum, Provenance::PurchasedLocal, 2048, SongArt::OwnCover},
        {"Silent Zero", 0, Provenance::Synced, 8, SongArt::AlbumCover, false, true},
        {"Shared Living Room", 1, Provenance::HomeSharing, 8, SongArt::None},
        {"Many Sources", 4, Provenance::MatchedLocal, 8, SongArt::SeveralSources},
        {"Lost Original", 6, Provenance::Synced, 8, SongArt::OriginalRemoved},
        {"No Artwork Row", 7, Provenance::Synced, 8, SongArt::NoRow},
        {"Bought Song", 8, Provenance::PurchasedLocal, 8, SongArt::AlbumCover},
        {"Matched Song", 8, Provenance::MatchedLocal, 8, SongArt::AlbumCover},
        {"Unfinished Demo", 1, Provenance::Synced, 8, SongArt::None},
        {"Cloud Without Genius", 2, Provenance::CloudOnly, 8, SongArt::AlbumCover, false, false, true},
        {"Subscription Saved", 2, Provenance::SubscriptionSaved, 8, SongArt::AlbumCover},
    };
    return songs;
}

struct EdgeAlbum {
    const char* name;
    bool cover;
    bool allCloud;
    bool compilation;
};
const std::vector<EdgeAlbum>& edgeAlbums() {
    static const std::vector<EdgeAlbum> albums = {
        {"Abbey Lane", true, false, false},
        {"Unfinished Sketches", false, false, false},
        {"Cloud Nine", true, true, false},
        {"Weather Report", true, false, false},  // its representative is the cloud-only "Cloud Song"
        {"'Til Dawn", true, false, false},
        {"\xC3\x89migr\xC3\xA9", true, false, false},  // Émigré
        {"greatest hits", true, false, false},
        {"Greatest Hits", true, false, false},
        {"Summer Compilation", true, false, true},
    };
    return albums;
}
constexpr int kRepresentativeIsCloudAlbum = 3;
constexpr int kCloudSongEdge = 12;

const std::vector<std::string> kAdjectives = {
    "Silver", "Golden", "Quiet", "Electric", "Velvet", "Northern", "Crimson", "Hidden", "Broken", "Endless",
    "Paper", "Midnight", "Wild", "Lonely", "Bright", "Distant", "Frozen", "Secret", "Neon", "Gentle"};
const std::vector<std::string> kNouns = {
    "River", "Harbour", "Garden", "Highway", "Mirror", "Season", "Signal", "Window", "Ocean", "Forest",
    "Letter", "Engine", "Canyon", "Island", "Lantern", "Thunder", "Shadow", "Meadow", "Station", "Horizon"};
const std::vector<std::string> kFirstNames = {
    "Anna", "Ben", "Clara", "Dmitri", "Elena", "Felix", "Greta", "Hugo", "Ines", "Jonas", "Kira", "Leo",
    "Mara", "Nils", "Olga", "Paul", "Rosa", "Sven", "Tara", "Umar"};
const std::vector<std::string> kLastNames = {
    "Berg", "Costa", "Dahl", "Engel", "Fischer", "Garcia", "Hansen", "Ivanova", "Jensen", "Kowalski",
    "Lund", "Moreau", "Novak", "Olsen", "Petrov", "Quinn", "Rossi", "Silva", "Tanaka", "Weber"};
const std::vector<std::string> kEdgeArtists = {
    "The Lanterns", "\xC3\x85sa Lindqvist", "dj lowercase", "O'Reilly Brothers"};  // Åsa Lindqvist
const std::vector<std::string> kGenres = {
    "Rock", "Pop", "Jazz", "Classical", "Electronic", "Hip-Hop", "Country", "Folk", "Blues", "Soundtrack"};

class Planner {
public:
    Planner(const LibraryOptions& options, int mp3Bytes, int videoBytes)
        : options_(options), era_(options.version.era()), rng_(options.seed),
          tokenRng_(options.seed ^ 0x5DEECE66Dull), mp3Bytes_(mp3Bytes), videoBytes_(videoBytes) {
        content_.library.version = options.version;
    }

    LibraryContent run() {
        makeBaseLocations();
        makeGenres();
        makeArtistsAndAlbums();
        makeSongs();
        chooseRepresentatives();
        encodeArtwork();
        return std::move(content_);
    }

private:
    struct SongPlan {
        Provenance provenance = Provenance::Synced;
        SongArt art = SongArt::None;
        int album = kNoAlbum;
        int cover = -1;       // own cover, or the album's
        int cloudCover = -1;  // SeveralSources: the cloud one
        int screenshot = -1;  // videos: the type-2 image
    };
    struct AlbumPlan {
        int cover = -1;
        bool allCloud = false;
        int artist = 0;
        bool compilation = false;
    };
    struct ArtistPlan {
        int image = -1;        // artist image cover
        bool imageFile = true;  // 8.4 on: false = fetchable only
    };

    bool atLeast84() const { return era_ == LibraryEra::EightFour || era_ == LibraryEra::Nine; }
    bool below8() const { return era_ == LibraryEra::Below7 || era_ == LibraryEra::Seven; }

    std::int64_t newPid() {
        for (;;) {
            const auto pid = static_cast<std::int64_t>(rng_.next());
            if (pid != 0 && usedPids_.insert(pid).second) return pid;
        }
    }

    int newCover(std::string title) {
        // Colours from the seed, kept away from black and white so the title band shows.
        const std::uint32_t r = 40 + rng_.uniform(0, 170), g = 40 + rng_.uniform(0, 170), b = 40 + rng_.uniform(0, 170);
        content_.covers.push_back({std::move(title), (r << 16) | (g << 8) | b});
        return static_cast<int>(content_.covers.size()) - 1;
    }

    std::string randomPhrase() {
        switch (rng_.uniform(0, 3)) {
            case 0: return rng_.pick(kAdjectives) + " " + rng_.pick(kNouns);
            case 1: return rng_.pick(kNouns) + " of the " + rng_.pick(kNouns);
            case 2: return "The " + rng_.pick(kAdjectives) + " " + rng_.pick(kNouns);
            default: return rng_.pick(kNouns);
        }
    }

    void makeBaseLocations() {
        auto& locations = content_.library.baseLocations;
        for (int n = 0; n < 50; ++n) {
            char folder[8];
            std::snprintf(folder, sizeof folder, "F%02d", n);
            locations[3840 + n] = std::string("iTunes_Control/Music/") + folder;
        }
        locations[100] = "LoFiCloudAssets";
        locations[200] = "CloudAssets";
        locations[300] = "Purchases";
        locations[400] = "Podcasts";
    }

    void makeGenres() {
        for (const auto& name : kGenres) {
            GeneratedGenre g;
            g.id = newPid();
            g.name = name;
            content_.library.genres.push_back(g);
        }
    }

    void makeArtistsAndAlbums() {
        const int albumCount = std::max(0, options_.albumCount);
        const int artistCount = std::max(1, (albumCount * 2 + 2) / 3);
        auto& lib = content_.library;
        for (int i = 0; i < artistCount; ++i) {
            GeneratedArtist a;
            a.pid = newPid();
            if (options_.edgeCases && i < static_cast<int>(kEdgeArtists.size()))
                a.name = kEdgeArtists[i];
            else
                a.name = rng_.pick(kFirstNames) + " " + rng_.pick(kLastNames);
            lib.albumArtists.push_back(a);
            ArtistPlan plan;
            if (i % 3 == 0) {
                plan.image = newCover(a.name);
                plan.imageFile = i != 3;
            }
            artistPlans_.push_back(plan);
        }
        variousArtists_ = -1;
        for (int i = 0; i < albumCount; ++i) {
            GeneratedAlbum album;
            album.pid = newPid();
            AlbumPlan plan;
            plan.artist = i % artistCount;
            bool cover = rng_.chance(0.85);
            if (options_.edgeCases && i < static_cast<int>(edgeAlbums().size())) {
                const EdgeAlbum& e = edgeAlbums()[i];
                album.name = e.name;
                cover = e.cover;
                plan.allCloud = e.allCloud;
                plan.compilation = e.compilation;
            } else {
                album.name = randomPhrase();
            }
            if (plan.compilation) {
                if (variousArtists_ < 0) {
                    GeneratedArtist various;
                    various.pid = newPid();
                    various.name = "Various Artists";
                    lib.albumArtists.push_back(various);
                    artistPlans_.push_back({});
                    variousArtists_ = static_cast<int>(lib.albumArtists.size()) - 1;
                }
                plan.artist = variousArtists_;
            }
            album.albumArtistPid = lib.albumArtists[plan.artist].pid;
            album.year = rng_.uniform(1965, 2015);
            if (cover) {
                plan.cover = newCover(album.name);
                album.coverTitle = album.name;
            }
            lib.albums.push_back(album);
            albumPlans_.push_back(plan);
        }
    }

    std::int64_t itemArtistFor(const std::string& name) {
        auto found = itemArtistByName_.find(name);
        if (found != itemArtistByName_.end()) return content_.library.itemArtists[found->second].pid;
        GeneratedArtist a;
        a.pid = newPid();
        a.name = name;
        content_.library.itemArtists.push_back(a);
        itemArtistByName_[name] = content_.library.itemArtists.size() - 1;
        return a.pid;
    }

    std::string newLocation(int baseLocationId, bool video) {
        static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        for (;;) {
            std::string name;
            for (int i = 0; i < 4; ++i) name.push_back(kLetters[rng_.uniform(0, 25)]);
            name += video ? ".m4v" : ".mp3";
            if (usedLocations_.insert(std::to_string(baseLocationId) + "/" + name).second) return name;
        }
    }

    void addSong(const std::string& title, int album, Provenance provenance, int mediaType, SongArt art,
                 bool noArtist, bool zeroTime, bool noGenius) {
        auto& lib = content_.library;
        // Subscriptions exist from 8.4 on; earlier libraries hold such songs as cloud items.
        if (!atLeast84() && (provenance == Provenance::Subscription || provenance == Provenance::SubscriptionSaved))
            provenance = Provenance::CloudOnly;
        GeneratedSong s;
        s.pid = newPid();
        s.title = title;
        s.mediaType = mediaType;
        SongPlan plan;
        plan.provenance = provenance;
        plan.art = art;
        plan.album = album;
        if (album != kNoAlbum) {
            const GeneratedAlbum& a = lib.albums[album];
            const AlbumPlan& ap = albumPlans_[album];
            s.albumPid = a.pid;
            s.albumArtistPid = a.albumArtistPid;
            s.year = a.year;
            s.trackNumber = ++trackCounters_[album];
            if (!noArtist) {
                s.itemArtistPid = ap.compilation
                                      ? itemArtistFor(rng_.pick(kFirstNames) + " " + rng_.pick(kLastNames))
                                      : itemArtistFor(lib.albumArtists[ap.artist].name);
            }
        } else {
            s.year = rng_.uniform(1965, 2015);
            if (!noArtist) s.itemArtistPid = itemArtistFor(lib.albumArtists[rng_.next() % lib.albumArtists.size()].name);
        }
        if (rng_.chance(0.95)) s.genreId = lib.genres[rng_.next() % lib.genres.size()].id;
        s.totalTimeMs = zeroTime ? 0.0 : rng_.uniform(90, 420) * 1000.0 + rng_.uniform(0, 999);
        s.stopTimeMs = 0;
        if (rng_.chance(0.2)) s.relativeVolume = rng_.uniform(-50, 50);
        s.contentRating = rng_.chance(0.05) ? 1 : 0;
        s.mediaKind = mediaType == 8 ? 1 : 0;
        if (rng_.chance(0.15)) s.lyrics = "La la la\nThe words of \"" + title + "\"\nLa la la";

        const bool video = s.isVideo();
        // Drawn for every song, used or not, so that the era (which maps subscriptions to cloud items
        // below 8.4) does not shift the random sequence: each version gets the same songs.
        const std::int64_t storeId = 1 + static_cast<std::int64_t>(rng_.next() >> 34);
        const std::int64_t geniusId = 1 + static_cast<std::int64_t>(rng_.next() >> 40);
        int baseLocation = 0;
        switch (provenance) {
            case Provenance::Synced:
                baseLocation = mediaType == 4 || mediaType == 256 ? 400 : 3840 + rng_.uniform(0, 49);
                break;
            case Provenance::PurchasedLocal:
                baseLocation = 300;
                s.remoteLocationId = 100;
                s.purchaseHistoryId = storeId;
                break;
            case Provenance::MatchedLocal:
                baseLocation = 3840 + rng_.uniform(0, 49);
                s.remoteLocationId = 200;
                s.storeSagaId = storeId;
                break;
            case Provenance::CloudOnly:
                s.remoteLocationId = 200;
                s.storeSagaId = storeId;
                break;
            case Provenance::CloudPurchase:
                s.remoteLocationId = 100;
                s.purchaseHistoryId = storeId;
                break;
            case Provenance::Subscription:
                s.remoteLocationId = 250;
                s.inMyLibrary = false;
                break;
            case Provenance::SubscriptionSaved:
                s.remoteLocationId = 50;
                break;
            case Provenance::HomeSharing:
                s.remoteLocationId = 300;
                break;
        }
        if (s.remoteLocationId == 200 || s.remoteLocationId == 100)
            s.geniusId = noGenius ? 0 : geniusId;
        std::int64_t fileSize = 0;
        if (baseLocation != 0) {
            s.baseLocationId = baseLocation;
            s.location = newLocation(baseLocation, video);
            s.mediaPath = lib.baseLocations[baseLocation] + "/" + s.location;
            s.hasIntegrity = true;
            fileSize = video ? videoBytes_ : mp3Bytes_;
            content_.mediaFiles.push_back({std::string(musiclibrary::kMediaFolder) + "/" + s.mediaPath, video});
        }
        lib.songs.push_back(s);
        content_.fileSizes.push_back(fileSize);

        if (art == SongArt::AlbumCover || art == SongArt::SeveralSources)
            plan.cover = album != kNoAlbum ? albumPlans_[album].cover : -1;
        if (art == SongArt::AlbumCover && plan.cover < 0) plan.art = SongArt::None;
        if (art == SongArt::SeveralSources) {
            if (plan.cover < 0) plan.cover = newCover(title);
            plan.cloudCover = newCover(title + " (cloud)");
        }
        if (art == SongArt::OwnCover || art == SongArt::CloudFetchable || art == SongArt::OriginalRemoved)
            plan.cover = newCover(title);
        if (video && art != SongArt::NoRow) plan.screenshot = newCover(title + " (screenshot)");
        songPlans_.push_back(plan);
    }

    void makeSongs() {
        const int count = std::max(0, options_.songCount);
        const int albumCount = static_cast<int>(content_.library.albums.size());
        int made = 0;
        if (options_.edgeCases) {
            for (const EdgeSong& e : edgeSongs()) {
                if (made == count) break;
                const int album = e.album < albumCount ? e.album : kNoAlbum;
                addSong(e.title ? e.title : longTitle(), album, e.provenance, e.mediaType, e.art, e.noArtist,
                        e.zeroTime, e.noGenius);
                ++made;
            }
        }
        static const std::vector<int> kOtherMediaTypes = {4, 2, 1024, 512, 2048, 256};
        for (; made < count; ++made) {
            int album = kNoAlbum;
            if (albumCount > 0 && rng_.chance(0.98)) album = rng_.uniform(0, albumCount - 1);
            Provenance provenance = Provenance::Synced;
            if (album != kNoAlbum && albumPlans_[album].allCloud) {
                provenance = Provenance::CloudOnly;
            } else {
                const double r = rng_.unit();
                provenance = r < 0.72 ? Provenance::Synced
                             : r < 0.80 ? Provenance::PurchasedLocal
                             : r < 0.87 ? Provenance::MatchedLocal
                             : r < 0.95 ? Provenance::CloudOnly
                                        : Provenance::CloudPurchase;
            }
            const int mediaType = rng_.chance(0.97) ? 8 : rng_.pick(kOtherMediaTypes);
            const bool albumHasCover = album != kNoAlbum && albumPlans_[album].cover >= 0;
            const double r = rng_.unit();
            SongArt art = albumHasCover ? (r < 0.92 ? SongArt::AlbumCover : r < 0.95 ? SongArt::OwnCover : SongArt::None)
                                        : (r < 0.9 ? SongArt::None : SongArt::OwnCover);
            std::string title = randomPhrase();
            if (rng_.chance(0.05)) {
                for (auto& c : title) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            addSong(title, album, provenance, mediaType, art, false, false, false);
        }
    }

    const GeneratedSong* songOf(std::int64_t pid) const {
        auto f = songIndex_.find(pid);
        return f == songIndex_.end() ? nullptr : &content_.library.songs[f->second];
    }

    void chooseRepresentatives() {
        auto& lib = content_.library;
        for (std::size_t i = 0; i < lib.songs.size(); ++i) songIndex_[lib.songs[i].pid] = i;
        std::map<std::int64_t, std::int64_t> firstLocalOfAlbum, firstOfAlbum, firstOfAlbumArtist, firstOfItemArtist,
            firstOfGenre;
        for (const auto& s : lib.songs) {
            if (s.albumPid) {
                firstOfAlbum.emplace(s.albumPid, s.pid);
                if (s.baseLocationId != 0) firstLocalOfAlbum.emplace(s.albumPid, s.pid);
            }
            if (s.albumArtistPid) firstOfAlbumArtist.emplace(s.albumArtistPid, s.pid);
            if (s.itemArtistPid) firstOfItemArtist.emplace(s.itemArtistPid, s.pid);
            if (s.genreId) firstOfGenre.emplace(s.genreId, s.pid);
        }
        for (std::size_t i = 0; i < lib.albums.size(); ++i) {
            auto& album = lib.albums[i];
            if (auto f = firstLocalOfAlbum.find(album.pid); f != firstLocalOfAlbum.end())
                album.representativeItemPid = f->second;
            else if (auto g = firstOfAlbum.find(album.pid); g != firstOfAlbum.end())
                album.representativeItemPid = g->second;
        }
        // One album stands for itself through a cloud-only song although it has local ones.
        if (options_.edgeCases && static_cast<int>(lib.albums.size()) > kRepresentativeIsCloudAlbum &&
            static_cast<int>(lib.songs.size()) > kCloudSongEdge &&
            lib.songs[kCloudSongEdge].albumPid == lib.albums[kRepresentativeIsCloudAlbum].pid)
            lib.albums[kRepresentativeIsCloudAlbum].representativeItemPid = lib.songs[kCloudSongEdge].pid;
        for (auto& a : lib.albumArtists) {
            for (const auto& album : lib.albums)
                if (album.albumArtistPid == a.pid && album.representativeItemPid) {
                    a.representativeItemPid = album.representativeItemPid;
                    break;
                }
            if (!a.representativeItemPid)
                if (auto f = firstOfAlbumArtist.find(a.pid); f != firstOfAlbumArtist.end()) a.representativeItemPid = f->second;
        }
        for (auto& a : lib.itemArtists)
            if (auto f = firstOfItemArtist.find(a.pid); f != firstOfItemArtist.end()) a.representativeItemPid = f->second;
        for (auto& g : lib.genres)
            if (auto f = firstOfGenre.find(g.id); f != firstOfGenre.end()) g.representativeItemPid = f->second;
    }

    // ---- era encoding -------------------------------------------------------------------------------

    std::int64_t cacheIdFor(int cover, bool dataStored = true) {
        if (dataStored) {
            if (auto f = cacheIdOfCover_.find(cover); f != cacheIdOfCover_.end()) return f->second;
        }
        // Synced ids stay below 10001; the rest continue above.
        nextCacheId_ += 7;
        const std::int64_t id = nextCacheId_;
        if (dataStored) cacheIdOfCover_[cover] = id;
        content_.library.cachedArtwork.push_back({id, dataStored});
        content_.cachedArtwork.push_back({id, cover});
        return id;
    }

    // Tokens are free text: converted cache ids (decimal), host-made ones (hex), and one with a quote.
    std::string tokenFor(int cover) {
        if (auto f = tokenOfCover_.find(cover); f != tokenOfCover_.end()) return f->second;
        std::string token;
        if (content_.covers[cover].title == "Don't Stop Me Now") {
            token = "Don't-Stop-Me-Now-artwork";
        } else if (tokenOfCover_.size() % 2 == 0) {
            token = std::to_string(1000 + 7 * static_cast<std::int64_t>(tokenOfCover_.size()));
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            const std::uint64_t bits = tokenRng_.next();
            for (int i = 0; i < 16; ++i) token.push_back(kHex[(bits >> (4 * i)) & 0xF]);
        }
        tokenOfCover_[cover] = token;
        return token;
    }

    // An artwork row (8.0 on); cover < 0: no file. Rows are unique by (token, source).
    void addArtworkRow(const std::string& token, int source, int type, int cover) {
        if (!artworkRows_.insert(token + '\x1f' + std::to_string(source)).second) return;
        GeneratedArtwork a;
        a.token = token;
        a.sourceType = source;
        a.artworkType = type;
        if (cover >= 0) {
            a.relativePath = musiclibrary::artworkRelativePathForToken(token, options_.artworkExtension);
            a.fileWritten = true;
            if (writtenPaths_.insert(a.relativePath).second) content_.artworkFiles.push_back({a.relativePath, cover});
        }
        content_.library.artworks.push_back(a);
    }

    static int source80(Provenance p) {
        switch (p) {
            case Provenance::PurchasedLocal:
            case Provenance::CloudPurchase: return musiclibrary::kSource80PurchaseHistory;
            case Provenance::MatchedLocal:
            case Provenance::CloudOnly:
            case Provenance::Subscription:
            case Provenance::SubscriptionSaved: return musiclibrary::kSource80Cloud;
            default: return musiclibrary::kSource80Sync;
        }
    }
    static int source84(Provenance p) {
        switch (source80(p)) {
            case musiclibrary::kSource80PurchaseHistory: return musiclibrary::kSourcePurchaseHistory;
            case musiclibrary::kSource80Cloud: return musiclibrary::kSourceCloud;
            default: return musiclibrary::kSourceSync;
        }
    }

    void encodeBelow8() {
        auto& lib = content_.library;
        for (std::size_t i = 0; i < lib.songs.size(); ++i) {
            const SongPlan& plan = songPlans_[i];
            auto& s = lib.songs[i];
            switch (plan.art) {
                case SongArt::AlbumCover:
                case SongArt::OwnCover:
                case SongArt::SeveralSources: s.cacheId = cacheIdFor(plan.cover); break;
                case SongArt::OriginalRemoved: s.cacheId = cacheIdFor(plan.cover, false); break;
                default: s.cacheId = 0; break;
            }
        }
        for (auto& album : lib.albums)
            if (const auto* rep = songOf(album.representativeItemPid)) album.cacheId = rep->cacheId;
        for (std::size_t i = 0; i < lib.albumArtists.size(); ++i) {
            auto& a = lib.albumArtists[i];
            if (const auto* rep = songOf(a.representativeItemPid)) a.cacheId = rep->cacheId;
            if (era_ == LibraryEra::Seven && artistPlans_[i].image >= 0)
                a.artistImageId = std::to_string(cacheIdFor(artistPlans_[i].image));
        }
        if (era_ == LibraryEra::Seven) {
            for (auto& a : lib.itemArtists)
                for (std::size_t i = 0; i < lib.albumArtists.size(); ++i)
                    if (lib.albumArtists[i].name == a.name && artistPlans_[i].image >= 0)
                        a.artistImageId = lib.albumArtists[i].artistImageId;
        }
    }

    void encode80() {
        auto& lib = content_.library;
        for (std::size_t i = 0; i < lib.songs.size(); ++i) {
            const SongPlan& plan = songPlans_[i];
            auto& s = lib.songs[i];
            if (plan.art == SongArt::NoRow) continue;
            ItemArtwork80 row;
            auto put = [&](int source, const std::string& token) {
                switch (source) {
                    case musiclibrary::kSource80Cloud: row.cloud = token; break;
                    case musiclibrary::kSource80Sync: row.sync = token; break;
                    case musiclibrary::kSource80PurchaseHistory: row.purchase = token; break;
                    default: row.store = token; break;
                }
            };
            const int source = source80(plan.provenance);
            switch (plan.art) {
                case SongArt::AlbumCover:
                case SongArt::OwnCover: {
                    const std::string token = tokenFor(plan.cover);
                    put(source, token);
                    addArtworkRow(token, source, musiclibrary::kArtworkTypeCover, plan.cover);
                    break;
                }
                case SongArt::CloudFetchable: {
                    const std::string token = tokenFor(plan.cover);
                    put(musiclibrary::kSource80Cloud, token);
                    addArtworkRow(token, musiclibrary::kSource80Cloud, musiclibrary::kArtworkTypeCover, -1);
                    break;
                }
                case SongArt::SeveralSources: {
                    const std::string cloud = tokenFor(plan.cloudCover), sync = tokenFor(plan.cover);
                    put(musiclibrary::kSource80Cloud, cloud);
                    put(musiclibrary::kSource80Sync, sync);
                    addArtworkRow(cloud, musiclibrary::kSource80Cloud, musiclibrary::kArtworkTypeCover, plan.cloudCover);
                    addArtworkRow(sync, musiclibrary::kSource80Sync, musiclibrary::kArtworkTypeCover, plan.cover);
                    break;
                }
                case SongArt::OriginalRemoved: {
                    const std::string token = tokenFor(plan.cover);
                    put(musiclibrary::kSource80Sync, token);
                    addArtworkRow(token, musiclibrary::kSource80Sync, musiclibrary::kArtworkTypeCover, -1);
                    break;
                }
                default: break;
            }
            // The best token is picked in the order cloud, sync, purchase, store.
            const std::pair<int, const std::string*> order[] = {{musiclibrary::kSource80Cloud, &row.cloud},
                                                                {musiclibrary::kSource80Sync, &row.sync},
                                                                {musiclibrary::kSource80PurchaseHistory, &row.purchase},
                                                                {musiclibrary::kSource80Store, &row.store}};
            for (const auto& [src, token] : order)
                if (!token->empty()) {
                    row.best = *token;
                    row.bestSource = src;
                    break;
                }
            s.itemArtwork = row;
        }
        auto bestOf = [&](std::int64_t pid) -> std::string {
            const auto* s = songOf(pid);
            return s && s->itemArtwork ? s->itemArtwork->best : std::string();
        };
        for (auto& album : lib.albums) album.representativeToken = bestOf(album.representativeItemPid);
        for (auto& g : lib.genres) g.representativeToken = bestOf(g.representativeItemPid);
        for (std::size_t i = 0; i < lib.albumArtists.size(); ++i) {
            auto& a = lib.albumArtists[i];
            a.representativeToken = bestOf(a.representativeItemPid);
            if (artistPlans_[i].image >= 0) {
                a.artistImageId = tokenFor(artistPlans_[i].image);
                addArtworkRow(a.artistImageId, musiclibrary::kSourceStore, musiclibrary::kArtworkTypeArtistImage,
                              artistPlans_[i].image);
            }
        }
        for (auto& a : lib.itemArtists) {
            a.representativeToken = bestOf(a.representativeItemPid);
            for (const auto& albumArtist : lib.albumArtists)
                if (albumArtist.name == a.name && !albumArtist.artistImageId.empty()) a.artistImageId = albumArtist.artistImageId;
        }
    }

    // The best tokens of one entity and artwork type from its links (MUSIC-LIBRARY rules: available = by
    // ascending source the first link whose artwork has a path, a 200 or 300 link ending the search).
    void addBestToken(std::int64_t pid, int entityType, int type, const std::vector<GeneratedTokenLink>& links,
                      const GeneratedSong* song) {
        std::vector<const GeneratedTokenLink*> mine;
        for (const auto& l : links)
            if (l.entityPid == pid && l.entityType == entityType && l.artworkType == type) mine.push_back(&l);
        std::sort(mine.begin(), mine.end(), [](auto* a, auto* b) { return a->sourceType < b->sourceType; });
        GeneratedBestToken best;
        best.entityPid = pid;
        best.entityType = entityType;
        best.artworkType = type;
        for (const auto* l : mine) {
            const GeneratedArtwork* row = artworkRowFast(l->token, l->sourceType);
            if (row && !row->relativePath.empty()) {
                best.available = l->token;
                break;
            }
            if (l->sourceType == musiclibrary::kSourceCloud || l->sourceType == musiclibrary::kSourceSync) break;
        }
        auto linkOf = [&](int source) -> const GeneratedTokenLink* {
            for (const auto* l : mine)
                if (l->sourceType == source) return l;
            return nullptr;
        };
        const GeneratedTokenLink* fetchable = nullptr;
        if (entityType != musiclibrary::kEntityItem) {
            fetchable = linkOf(musiclibrary::kSourceStore);
        } else if (song) {
            if (song->purchaseHistoryId > 0) fetchable = linkOf(musiclibrary::kSourcePurchaseHistory);
            if (!fetchable && song->storeSagaId > 0 && type == musiclibrary::kArtworkTypeCover)
                fetchable = linkOf(musiclibrary::kSourceCloud);
        }
        if (fetchable) {
            best.fetchable = fetchable->token;
            best.fetchableSource = fetchable->sourceType;
        }
        // 9.x keeps no row with both tokens empty; 8.4 does.
        if (best.available.empty() && best.fetchable.empty() && era_ == LibraryEra::Nine) return;
        content_.library.bestTokens.push_back(best);
    }

    const GeneratedArtwork* artworkRowFast(const std::string& token, int source) const {
        auto f = artworkIndex_.find(token + '\x1f' + std::to_string(source));
        return f == artworkIndex_.end() ? nullptr : &content_.library.artworks[f->second];
    }

    void encode84() {
        auto& lib = content_.library;
        std::vector<GeneratedTokenLink>& links = lib.tokenLinks;
        auto link = [&](const std::string& token, int source, int type, std::int64_t pid, int entity) {
            links.push_back({token, source, type, pid, entity});
        };
        std::vector<std::size_t> firstLink(lib.songs.size());
        for (std::size_t i = 0; i < lib.songs.size(); ++i) {
            const SongPlan& plan = songPlans_[i];
            const auto& s = lib.songs[i];
            const int source = source84(plan.provenance);
            firstLink[i] = links.size();
            switch (plan.art) {
                case SongArt::AlbumCover:
                case SongArt::OwnCover: {
                    const std::string token = tokenFor(plan.cover);
                    link(token, source, musiclibrary::kArtworkTypeCover, s.pid, musiclibrary::kEntityItem);
                    addArtworkRow(token, source, musiclibrary::kArtworkTypeCover, plan.cover);
                    break;
                }
                case SongArt::CloudFetchable: {
                    const std::string token = tokenFor(plan.cover);
                    link(token, musiclibrary::kSourceCloud, musiclibrary::kArtworkTypeCover, s.pid, musiclibrary::kEntityItem);
                    addArtworkRow(token, musiclibrary::kSourceCloud, musiclibrary::kArtworkTypeCover, -1);
                    break;
                }
                case SongArt::SeveralSources: {
                    const std::string cloud = tokenFor(plan.cloudCover), sync = tokenFor(plan.cover);
                    link(cloud, musiclibrary::kSourceCloud, musiclibrary::kArtworkTypeCover, s.pid, musiclibrary::kEntityItem);
                    link(sync, musiclibrary::kSourceSync, musiclibrary::kArtworkTypeCover, s.pid, musiclibrary::kEntityItem);
                    addArtworkRow(cloud, musiclibrary::kSourceCloud, musiclibrary::kArtworkTypeCover, plan.cloudCover);
                    addArtworkRow(sync, musiclibrary::kSourceSync, musiclibrary::kArtworkTypeCover, plan.cover);
                    break;
                }
                case SongArt::OriginalRemoved: {
                    const std::string token = tokenFor(plan.cover);
                    link(token, musiclibrary::kSourceSync, musiclibrary::kArtworkTypeCover, s.pid, musiclibrary::kEntityItem);
                    addArtworkRow(token, musiclibrary::kSourceSync, musiclibrary::kArtworkTypeCover, -1);
                    break;
                }
                default: break;
            }
            if (plan.screenshot >= 0) {
                const std::string token = tokenFor(plan.screenshot);
                link(token, source, musiclibrary::kArtworkTypeScreenshot, s.pid, musiclibrary::kEntityItem);
                addArtworkRow(token, source, musiclibrary::kArtworkTypeScreenshot, plan.screenshot);
            }
        }
        std::unordered_set<std::int64_t> linkedItemArtists;
        for (std::size_t i = 0; i < lib.albumArtists.size(); ++i) {
            const ArtistPlan& plan = artistPlans_[i];
            if (plan.image < 0) continue;
            const std::string token = tokenFor(plan.image);
            addArtworkRow(token, musiclibrary::kSourceStore, musiclibrary::kArtworkTypeArtistImage,
                          plan.imageFile ? plan.image : -1);
            link(token, musiclibrary::kSourceStore, musiclibrary::kArtworkTypeArtistImage, lib.albumArtists[i].pid,
                 musiclibrary::kEntityAlbumArtist);
            // The item artist of the same name shares the token: one token may serve many entities. Names
            // can repeat; an entity has one link per source and type.
            for (const auto& a : lib.itemArtists)
                if (a.name == lib.albumArtists[i].name && linkedItemArtists.insert(a.pid).second)
                    link(token, musiclibrary::kSourceStore, musiclibrary::kArtworkTypeArtistImage, a.pid,
                         musiclibrary::kEntityItemArtist);
        }
        for (std::size_t i = 0; i < lib.artworks.size(); ++i)
            artworkIndex_[lib.artworks[i].token + '\x1f' + std::to_string(lib.artworks[i].sourceType)] = i;

        for (std::size_t i = 0; i < lib.songs.size(); ++i) {
            const SongPlan& plan = songPlans_[i];
            if (plan.art == SongArt::NoRow) continue;
            const std::size_t end = i + 1 < lib.songs.size() ? firstLink[i + 1] : links.size();
            std::vector<GeneratedTokenLink> mine(links.begin() + static_cast<std::ptrdiff_t>(firstLink[i]),
                                                 links.begin() + static_cast<std::ptrdiff_t>(end));
            addBestToken(lib.songs[i].pid, musiclibrary::kEntityItem, musiclibrary::kArtworkTypeCover, mine, &lib.songs[i]);
            if (plan.screenshot >= 0)
                addBestToken(lib.songs[i].pid, musiclibrary::kEntityItem, musiclibrary::kArtworkTypeScreenshot, mine,
                             &lib.songs[i]);
        }
        std::vector<GeneratedTokenLink> artistLinks;
        for (const auto& l : links)
            if (l.entityType != musiclibrary::kEntityItem) artistLinks.push_back(l);
        for (const auto& l : artistLinks)
            addBestToken(l.entityPid, l.entityType, l.artworkType, artistLinks, nullptr);
    }

    void encodeArtwork() {
        switch (era_) {
            case LibraryEra::Below7:
            case LibraryEra::Seven: encodeBelow8(); break;
            case LibraryEra::EightZero: encode80(); break;
            case LibraryEra::EightFour:
            case LibraryEra::Nine: encode84(); break;
        }
    }

    const LibraryOptions& options_;
    LibraryEra era_;
    Random rng_;
    Random tokenRng_;
    int mp3Bytes_;
    int videoBytes_;
    LibraryContent content_;
    std::vector<SongPlan> songPlans_;
    std::vector<AlbumPlan> albumPlans_;
    std::vector<ArtistPlan> artistPlans_;
    int variousArtists_ = -1;
    std::unordered_set<std::int64_t> usedPids_;
    std::unordered_set<std::string> usedLocations_;
    std::map<std::string, std::size_t> itemArtistByName_;
    std::map<int, int> trackCounters_;
    std::map<int, std::int64_t> cacheIdOfCover_;
    std::int64_t nextCacheId_ = 93;
    std::map<int, std::string> tokenOfCover_;
    std::unordered_set<std::string> artworkRows_;
    std::unordered_set<std::string> writtenPaths_;
    std::unordered_map<std::string, std::size_t> artworkIndex_;
    std::unordered_map<std::int64_t, std::size_t> songIndex_;
};

}  // namespace

LibraryContent planLibrary(const LibraryOptions& options, int mp3Bytes, int videoBytes) {
    return Planner(options, mp3Bytes, videoBytes).run();
}

}  // namespace librarygen
