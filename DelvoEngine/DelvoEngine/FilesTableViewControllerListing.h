#pragma once
// One listing of the file browser's folder: which entries of the folder it shows, in which sections,
// and what each shown name was on disk when it was listed.
//
// The rules: a shallow listing of the folder, hidden entries included; a symbolic link counts by its
// own type (it is taken as a folder, whatever it leads to, and its stored destination is what is looked
// into); a file stays when its lower-cased extension is accepted and the product's extraCheck agrees; a
// folder (or link) stays when one level below it holds a link, a folder or a file with an accepted
// extension (extraCheck is not asked there). Names are sorted case-insensitively; each name counts in
// the section of its first character, upper-cased, or "#" when that character reads as a number (the
// content list's key).
//
// A listing is built apart from the table on whatever thread runs it and then handed to the main
// queue whole, so the table never sees one half made. A value type; no shared state.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/UIKitTypes.h"

namespace foundation {
class NSFileManager;
}

namespace delvo {

// What a shown name was when it was listed: the item itself, a final link not followed. The birth time
// (where the file system keeps one) tells a new file from an old one whose inode number it reuses.
struct FilesItemIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    mode_t type = 0;  // the S_IFMT bits
    std::optional<std::pair<std::int64_t, std::uint32_t>> birth;  // seconds, nanoseconds
    bool operator==(const FilesItemIdentity&) const = default;
};

struct FilesListing {
    // The kept names, sorted with caseInsensitiveCompare:.
    std::vector<std::string> files;
    // Section key (ContentTableViewController::sectionKeyForName) -> number of names under it.
    std::map<std::string, ui::NSInteger> sections;
    // The keys of sections, sorted with caseInsensitiveCompare:.
    std::vector<std::string> sectionsSorted;
    // Name -> what it was when listed; a name that could not be looked at has none.
    std::map<std::string, FilesItemIdentity, std::less<>> identities;
};

// The item at a device path itself (a final link not followed); none when it cannot be looked at.
std::optional<FilesItemIdentity> filesItemIdentity(std::string_view devicePath);

// Lists the folder at devicePath with fileManager's tests. accepted: lower-case extensions without the
// dot; extraCheck: the product's test of a full device path (none keeps every accepted file). A folder
// that cannot be listed gives an empty listing.
FilesListing makeFilesListing(const foundation::NSFileManager& fileManager, const std::string& devicePath,
                              const std::vector<std::string>& accepted,
                              const std::function<bool(const std::string&)>& extraCheck);

}  // namespace delvo
