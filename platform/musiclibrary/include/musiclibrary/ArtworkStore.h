#pragma once
// The artwork store's upkeep that both the framework and a direct writer of the store's files need
// (8.0 on): whoever replaces an original removes its resized copies, which the framework makes again
// from the original when it needs them. Paths are device paths (resolved in the device root).

#include <string>
#include <string_view>
#include <vector>

namespace musiclibrary {

// Removes Caches/<W>x<H>/<relativePath> from every size folder under Caches except those named in
// keep (a writer that has just written those copies); folders not named as sizes are left alone. Nothing for an empty relativePath; a copy that does
// not resolve inside the device root is left alone.
void removeArtworkCacheCopies(std::string_view relativePath, const std::vector<std::string>& keep = {});

}  // namespace musiclibrary
