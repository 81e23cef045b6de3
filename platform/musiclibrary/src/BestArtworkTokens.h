#pragma once
// best_artwork_token upkeep (8.4 on): the cached choice per entity and artwork type, worked out again
// from the entity's links whenever a token's rows change.
//
// Available: of the entity's links (artwork_token) joined to their artwork rows, by ascending source,
// the first whose relative_path is not empty; a cloud (200) or sync (300) link without a file ends the
// search. Fetchable: for artists and other collections the store (500) token; for items the
// purchase-history (400) token when item_store.purchase_history_id > 0 (covers and screenshots), else
// the cloud (200) token when store_saga_id > 0 (covers only). 9.x keeps no row with both tokens empty.

#include <cstdint>
#include <vector>

#include "LibraryDatabase.h"
#include "musiclibrary/LibraryLayout.h"

namespace musiclibrary::detail {

struct BestTokenKey {
    std::int64_t entityPid = 0;
    int entityType = 0;
    int artworkType = 0;
    bool operator<(const BestTokenKey& o) const {
        if (entityPid != o.entityPid) return entityPid < o.entityPid;
        if (entityType != o.entityType) return entityType < o.entityType;
        return artworkType < o.artworkType;
    }
};

// The keys whose best tokens depend on the token: its links, and rows naming it.
[[nodiscard]] bool bestTokenKeysOfToken(LibraryDatabase& db, const std::string& token, std::vector<BestTokenKey>* keys);
// Recomputes and stores one key's row (inside the caller's transaction).
[[nodiscard]] bool refreshBestArtworkToken(LibraryDatabase& db, const BestTokenKey& key, LibraryEra era);

}  // namespace musiclibrary::detail
