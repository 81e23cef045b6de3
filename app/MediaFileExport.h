#pragma once
// The file side of the list screen's media file export (ViewController+Export.cpp): the names the song
// files go by, the folders under the temporary directory, the hard links of the plain export and the
// archive of the zipped one. Paths are device paths.
//
// Names: the sanitised title (sanitizeFileNameString), a dot, and the extension of the media path, as
// the export names them; made safe for the file system on the way (mediaFileExportItems):
//   - a title that sanitises to nothing is "Untitled"; a name that would be "." or ".." is too;
//   - NUL characters go (the file system would cut the name there);
//   - a name longer than the file system allows (255 bytes) is shortened in its title part, at a
//     character boundary;
//   - within one export names are unique: a second "Intro.mp3" is "Intro (2).mp3", so no song
//     hides another, in the link folder or in the archive.
//
// Thread-safety: the functions hold no state; the zipped export calls writeMediaFileArchive on its
// work queue.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/MediaLibraryDatabaseEntry.h"

namespace lumarc {

// _sanitizeFileNameString: the text without every / \ ? % * | " < > and without control and format
// characters (the rest, spaces, dots and colons included, in its order).
std::string sanitizeFileNameString(std::string_view text);

// One song file to hand on.
struct MediaFileExportItem {
    std::string title;       // the row's title, for messages
    std::string sourcePath;  // "/private/var/mobile/Media/" followed by the row's media path
    std::string fileName;    // see the header comment
    std::size_t position = 0;  // the row's place in the list it was made from
};

// The items of the rows, in order. Rows that are none or have no media path or no title are left out.
std::vector<MediaFileExportItem> mediaFileExportItems(const std::vector<std::shared_ptr<MediaLibraryDatabaseEntry>>& rows);

// NSTemporaryDirectory() followed by "<bundle identifier>/files/" (the link folder), ".../zip/" (the
// archive folder, shared with the e-mailed archive), and the archive "<CFBundleDisplayName>Files.zip"
// in the archive folder; names from the main bundle.
std::string mediaFileExportLinkFolder();
std::string mediaFileExportArchiveFolder();
std::string mediaFileExportArchivePath();

// Creates the folder and its parent (the bundle identifier's folder), mode 0755, one level each;
// folders already there are fine. NO when the folder is not there afterwards.
[[nodiscard]] bool createMediaFileExportFolder(const std::string& folder);

// Puts the item's file into folder under its name: a hard link to the song file (a copy when the two
// lie on different file systems). A file already there that is the same song file is kept (a second
// export of a song); any other file there is replaced — atomically, so the name always holds a whole
// file. Answers the path of the file ("<folder>/<name>"); none (logged) when the song file is missing
// or the file cannot be put there.
std::optional<std::string> linkMediaFileExportItem(const MediaFileExportItem& item, const std::string& folder);

struct MediaFileArchiveResult {
    bool created = false;
    bool closed = false;
    // Titles of the items that could not be added (a missing or unreadable song file).
    std::vector<std::string> failedTitles;
    // The archive stands complete under its name (with every item but failedTitles).
    bool written() const { return created && closed; }
};

// Writes a new archive at archivePath with one entry per item, named by its fileName, in order
// (kit::ZipArchive: written aside and renamed into place, so a failed archive leaves whatever was at
// the path before and never a part of one). Logs "Error creating zip archive" / "Error closing zip
// archive" as the export does.
MediaFileArchiveResult writeMediaFileArchive(const std::vector<MediaFileExportItem>& items, const std::string& archivePath);

}  // namespace lumarc
