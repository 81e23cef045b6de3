#include "BestArtworkTokens.h"

#include <set>
#include <string>

namespace musiclibrary::detail {

bool bestTokenKeysOfToken(LibraryDatabase& db, const std::string& token, std::vector<BestTokenKey>* keys) {
    std::set<BestTokenKey> found;
    auto links = db.prepare("SELECT entity_pid, entity_type, artwork_type FROM artwork_token WHERE artwork_token = ?");
    auto named = db.prepare(
        "SELECT entity_pid, entity_type, artwork_type FROM best_artwork_token "
        "WHERE available_artwork_token = ?1 OR fetchable_artwork_token = ?1");
    if (!links || !named) return false;
    for (auto* s : {&*links, &*named}) {
        s->bind(1, token);
        while (s->step())
            found.insert({s->integer(0), static_cast<int>(s->integer(1)), static_cast<int>(s->integer(2))});
        if (!s->ok()) return false;
    }
    keys->assign(found.begin(), found.end());
    return true;
}

bool refreshBestArtworkToken(LibraryDatabase& db, const BestTokenKey& key, LibraryEra era) {
    auto links = db.prepare(
        "SELECT t.artwork_token, t.artwork_source_type, a.relative_path FROM artwork_token t "
        "LEFT JOIN artwork a ON a.artwork_token = t.artwork_token AND a.artwork_source_type = t.artwork_source_type "
        "WHERE t.entity_pid = ? AND t.entity_type = ? AND t.artwork_type = ? ORDER BY t.artwork_source_type");
    if (!links) return false;
    links->bind(1, key.entityPid).bind(2, static_cast<std::int64_t>(key.entityType)).bind(3,
                                                                                        static_cast<std::int64_t>(key.artworkType));
    struct Link {
        std::string token;
        int source;
        std::string path;
    };
    std::vector<Link> all;
    while (links->step()) all.push_back({links->text(0), static_cast<int>(links->integer(1)), links->text(2)});
    if (!links->ok()) return false;

    std::string available;
    for (const Link& l : all) {
        if (!l.path.empty()) {
            available = l.token;
            break;
        }
        if (l.source == kSourceCloud || l.source == kSourceSync) break;
    }
    auto tokenOfSource = [&](int source) -> const Link* {
        for (const Link& l : all)
            if (l.source == source) return &l;
        return nullptr;
    };
    const Link* fetchable = nullptr;
    if (key.entityType != kEntityItem) {
        fetchable = tokenOfSource(kSourceStore);
    } else {
        std::int64_t purchase = 0, saga = 0;
        if (auto store = db.prepare("SELECT purchase_history_id, store_saga_id FROM item_store WHERE item_pid = ?")) {
            store->bind(1, key.entityPid);
            if (store->step()) {
                purchase = store->integer(0);
                saga = store->integer(1);
            }
            if (!store->ok()) return false;
        } else {
            return false;
        }
        if (purchase > 0) fetchable = tokenOfSource(kSourcePurchaseHistory);
        if (!fetchable && saga > 0 && key.artworkType == kArtworkTypeCover) fetchable = tokenOfSource(kSourceCloud);
    }

    if (available.empty() && !fetchable && era == LibraryEra::Nine) {
        auto drop = db.prepare("DELETE FROM best_artwork_token WHERE entity_pid = ? AND entity_type = ? AND artwork_type = ?");
        if (!drop) return false;
        drop->bind(1, key.entityPid).bind(2, static_cast<std::int64_t>(key.entityType)).bind(3, static_cast<std::int64_t>(key.artworkType));
        return drop->run();
    }
    auto store = db.prepare(
        "INSERT OR REPLACE INTO best_artwork_token (entity_pid, entity_type, artwork_type, available_artwork_token, "
        "fetchable_artwork_token, fetchable_artwork_source_type) VALUES (?, ?, ?, ?, ?, ?)");
    if (!store) return false;
    store->bind(1, key.entityPid)
        .bind(2, static_cast<std::int64_t>(key.entityType))
        .bind(3, static_cast<std::int64_t>(key.artworkType))
        .bind(4, available)
        .bind(5, fetchable ? std::string_view(fetchable->token) : std::string_view())
        .bind(6, static_cast<std::int64_t>(fetchable ? fetchable->source : 0));
    return store->run();
}

}  // namespace musiclibrary::detail
