/*
 * Runs a library list as a table: it loads the rows, groups them into titled sections, fills the
 * cells and switches the list in and out of multiple selection. A load replaces the entries, the
 * positions per section key and the row counts per key, and the sorted titles are then derived
 * from the counts. The table callbacks turn an index path into a title, the title into a list of
 * positions, and a position into an entry, so these four containers have to describe the same
 * rows. Cell artwork comes from a file, from the library or from a remote fetch; fetches are
 * tracked per cell so that a reused cell can drop its old one. Changes of selection end in an
 * update of the export toolbar, which reads the table's selection afresh.
 */
#include "app/ViewController.h"

#include <algorithm>
#include <array>

#include "app/LocalizedString.h"
#include "app/MusicLibraryHelper.h"
#include "dispatch/DelayedPerform.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/NSURL.h"
#include "foundation/StoredPath.h"
#include "foundation/SystemVersion.h"
#include "foundation/NSUserDefaults.h"
#include "graphics/UIImage.h"
#include "kit/BadgeTableViewCell.h"
#include "kit/WebImageManager.h"
#include "ui/UIBarItem.h"
#include "ui/UIGestureRecognizer.h"
#include "ui/UIImageView.h"
#include "ui/UILabel.h"
#include "ui/UIScreen.h"

namespace lumarc {

using foundation::NSString;
using ui::NSIndexPath;
using ui::NSInteger;

namespace {

// Cells are looked up for reuse and created under this same identifier; if the two differed, a
// created cell would not be found again.
constexpr const char* kCellIdentifier = "Cell";
// Stands in each cell until artwork is found, and comes back when a remote fetch ends without an
// image.
constexpr const char* kQuestionImage = "739-question";
// Shown in the cell while a remote fetch is under way.
constexpr const char* kCloudImage = "731-cloud-download";

// The formats asked of the library for a row's artwork, best first.
constexpr std::array<std::uint32_t, 7> kCellArtworkFormats = {0x1100110, 0x1000FEED, 0x1318C318, 0x1780268,
                                                              0x1780178, 0x1760176, 0x1000100};

}  // namespace

std::shared_ptr<ViewController> ViewController::initWithArtworkType(std::int32_t artworkType) {
    return std::make_shared<ViewController>(artworkType);
}

// The queue is serial, so zip jobs put on it run one after another and do not write the archive at
// the same time.
ViewController::ViewController(std::int32_t artworkType)
    : ui::UITableViewController(ui::UITableViewStyle::Plain),
      artworkType_(artworkType),
      backgroundThread_(dispatch::dispatch_queue_create("viewController", dispatch::DISPATCH_QUEUE_SERIAL)) {}

// Fetches still recorded are cancelled with the screen. Their callbacks hold only weak references
// to the cell and its image view, and none to the screen.
ViewController::~ViewController() {
    for (auto& [cell, operation] : remoteImages_) operation->cancel();
}

// Replaces the counts and the titles but not the positions in sectionItems_. A key that has no
// positions there still makes a section, yet getItemAtPosition answers null for its rows.
void ViewController::setIndexDictionary(IndexDictionary dictionary) {
    indexDictionary_ = std::move(dictionary);
    sortSectionTitles();
}

// The reverse of setIndexDictionary: entries and positions are replaced, while counts and titles
// stay as they are. If three entries have the keys A, B, A, the positions become A: 0, 2 and B: 1.
void ViewController::setMediaLibraryDatabaseItems(std::vector<std::shared_ptr<MediaLibraryDatabaseEntry>> items) {
    items_ = std::move(items);
    // Positions are only known for rows that came from the loading; rebuild them by title.
    sectionItems_.clear();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const auto title = items_[i] ? items_[i]->title() : std::nullopt;
        // A null entry, or one without a title or key, stays in items_ but gets no position, so no
        // index path leads to it. The other positions are not shifted by it.
        if (auto key = title ? sectionKeyForTitle(*title) : std::nullopt) {
            sectionItems_[*key].push_back(static_cast<std::uint32_t>(i));
        }
    }
}

void ViewController::viewDidLoad() {
    ui::UITableViewController::viewDidLoad();
    items_.clear();
    indexDictionary_.clear();
    auto self = this->self<ViewController>();
    // The refresh button has to be in place before the load at the end of this method, because the
    // load disables and re-enables it.
    navigationItem()->setLeftBarButtonItem(ui::UIBarButtonItem::initWithBarButtonSystemItemTargetAction(
        ui::UIBarButtonSystemItem::Refresh, ui::targetAction(self, &ViewController::reloadSearchQuery)));
    navigationItem()->setRightBarButtonItem(ui::UIBarButtonItem::initWithBarButtonSystemItemTargetAction(
        ui::UIBarButtonSystemItem::Action, ui::targetAction(self, &ViewController::showActionButtonMenu)));
    multipleSelectionMode_ = false;
    switch (artworkType_) {
    case MusicLibraryHelper::kAlbums: setTitle(localizedString("Albums")); break;
    case MusicLibraryHelper::kArtists: setTitle(localizedString("Artists")); break;
    case MusicLibraryHelper::kSongs: setTitle(localizedString("Songs")); break;
    // An unknown type only leaves the title unset; the load below still runs with it.
    default: foundation::NSLog("unknown!"); break;
    }
    executeSearchQuery();
}

// ---- loading

void ViewController::executeSearchQuery() {
    // Emptied together, so that no title or position is left pointing into a list that has gone.
    items_.clear();
    indexDictionary_.clear();
    sectionItems_.clear();
    sectionTitles_.clear();
    const auto refresh = navigationItem()->leftBarButtonItem();
    if (refresh) refresh->setEnabled(false);

    LibraryListRows rows = loadLibraryListRows(artworkType_);
    items_ = std::move(rows.items);
    indexDictionary_ = std::move(rows.indexDictionary);
    sectionItems_ = std::move(rows.sectionItems);
    // Has to follow the assignment of indexDictionary_, since the titles are made from its keys.
    sortSectionTitles();

    if (refresh) refresh->setEnabled(true);
}

// The table keeps its own idea of sections and rows until reloadData, so that call comes straight
// after the load. Reloading also drops the selection, which is why the toolbar is checked last.
void ViewController::reloadSearchQuery() {
    executeSearchQuery();
    tableView()->reloadData();
    updateExportToolbar();
}

// Call this after the new entry has been appended to items_: only the last entry is ever recorded.
// If the title's key differs from the last entry's key, nothing changes.
void ViewController::updateSectionsArray(const std::string& title) {
    const auto key = sectionKeyForTitle(title);
    if (!key || items_.empty()) return;
    const auto lastTitle = items_.back() ? items_.back()->title() : std::nullopt;
    if (!lastTitle || sectionKeyForTitle(*lastTitle) != key) return;
    // The count is the number of rows the lookup can reach under the key, so no row is counted twice
    // and none that getItemAtPosition cannot find.
    auto& positions = sectionItems_[*key];
    const auto last = static_cast<std::uint32_t>(items_.size() - 1);
    // Makes a repeated call harmless. With five entries and positions 1, 3 under the key, the
    // first call appends 4 and the count becomes 3; a second call finds 4 at the end and the count
    // stays 3.
    if (positions.empty() || positions.back() != last) positions.push_back(last);
    // Has to be asked before the assignment below, which inserts the key.
    const bool newKey = !indexDictionary_.count(*key);
    indexDictionary_[*key] = static_cast<std::int64_t>(positions.size());
    if (newKey) sortSectionTitles();
}

// Section numbers are indexes into this order, so it has to be rebuilt whenever a key is added or
// removed. A changed count alone does not need it.
void ViewController::sortSectionTitles() {
    sectionTitles_.clear();
    for (const auto& [key, count] : indexDictionary_) sectionTitles_.push_back(key);
    // Titles that differ only in case compare as equal; the stable sort leaves them in the
    // dictionary's order.
    std::stable_sort(sectionTitles_.begin(), sectionTitles_.end(), [](const std::string& a, const std::string& b) {
        return NSString::caseInsensitiveCompare(a, b) == foundation::NSComparisonResult::Ascending;
    });
}

// ---- rows

std::shared_ptr<MediaLibraryDatabaseEntry> ViewController::getItemAtPosition(const NSIndexPath& indexPath) const {
    // Negative numbers are refused before the casts to an unsigned type below.
    if (indexPath.section() < 0 || indexPath.row() < 0) return nullptr;
    if (static_cast<std::size_t>(indexPath.section()) >= sectionTitles_.size()) return nullptr;
    // Example: with the titles A, B and the positions 4, 7 under B, section 1 row 0 finds B, then
    // position 4, then items_[4]. Any step that fails gives null, so callers have to expect it.
    const auto found = sectionItems_.find(sectionTitles_[static_cast<std::size_t>(indexPath.section())]);
    if (found == sectionItems_.end() || static_cast<std::size_t>(indexPath.row()) >= found->second.size()) {
        return nullptr;
    }
    const std::uint32_t position = found->second[static_cast<std::size_t>(indexPath.row())];
    return position < items_.size() ? items_[position] : nullptr;
}

// Asks the table, not the containers, because the table's own counts decide whether selecting a
// row raises. The section is tested first, so the row count is only requested for a section that
// exists.
bool ViewController::rowExists(const NSIndexPath& indexPath) {
    auto table = tableView();
    return indexPath.section() >= 0 && indexPath.row() >= 0 && indexPath.section() < table->numberOfSections() &&
           indexPath.row() < table->numberOfRowsInSection(indexPath.section());
}

void ViewController::refreshTableKeepSelection() {
    auto table = tableView();
    // Read before reloadData, which clears the selection. What is kept are the positions, not the
    // entries: if rows moved, the same places are selected again.
    const std::vector<NSIndexPath> selected = table->indexPathsForSelectedRows();
    table->reloadData();
    // The rows may have changed under the selection (an item left the list): selecting a row that is
    // gone would raise, so those are skipped.
    for (const auto& indexPath : selected) {
        if (rowExists(indexPath)) {
            table->selectRowAtIndexPathAnimatedScrollPosition(indexPath, false, ui::UITableViewScrollPosition::None);
        }
    }
    updateExportToolbar();
}

void ViewController::refreshSelectedCells() {
    auto table = tableView();
    std::vector<NSIndexPath> selected = table->indexPathsForSelectedRows();
    // Reloading a row that no longer exists would raise just as selecting it would, so such rows
    // are removed before both steps.
    std::erase_if(selected, [&](const NSIndexPath& indexPath) { return !rowExists(indexPath); });
    table->reloadRowsAtIndexPathsWithRowAnimation(selected, ui::UITableViewRowAnimation::None);
    // Reloading a row drops its selection, so it is put back without animation or scrolling.
    for (const auto& indexPath : selected) {
        table->selectRowAtIndexPathAnimatedScrollPosition(indexPath, false, ui::UITableViewScrollPosition::None);
    }
}

// ---- table data source and delegate

NSInteger ViewController::numberOfSectionsInTableView(ui::UITableView&) {
    return static_cast<NSInteger>(sectionTitles_.size());
}

// The count comes from indexDictionary_ while the entry comes from sectionItems_, so both have to
// agree for each key.
NSInteger ViewController::tableViewNumberOfRowsInSection(ui::UITableView&, NSInteger section) {
    if (section < 0 || static_cast<std::size_t>(section) >= sectionTitles_.size()) return 0;
    const auto found = indexDictionary_.find(sectionTitles_[static_cast<std::size_t>(section)]);
    return found == indexDictionary_.end() ? 0 : found->second;
}

std::optional<std::string> ViewController::tableViewTitleForHeaderInSection(ui::UITableView&, NSInteger section) {
    if (section < 0 || static_cast<std::size_t>(section) >= sectionTitles_.size()) return std::nullopt;
    return sectionTitles_[static_cast<std::size_t>(section)];
}

// With no sections there is no index strip at all, rather than an empty one.
std::optional<std::vector<std::string>> ViewController::sectionIndexTitlesForTableView(ui::UITableView&) {
    if (sectionTitles_.empty()) return std::nullopt;
    return sectionTitles_;
}

NSInteger ViewController::tableViewSectionForSectionIndexTitleAtIndex(ui::UITableView&, const std::string& title,
                                                                     NSInteger index) {
    // The strip shows the section titles themselves, so a title's place in the list is its section
    // number. An unfamiliar title falls back to the strip's own index.
    const auto found = std::find(sectionTitles_.begin(), sectionTitles_.end(), title);
    return found == sectionTitles_.end() ? index : static_cast<NSInteger>(found - sectionTitles_.begin());
}

std::shared_ptr<ui::UITableViewCell> ViewController::tableViewCellForRowAtIndexPath(ui::UITableView& tableView,
                                                                                   const NSIndexPath& indexPath) {
    std::shared_ptr<ui::UITableViewCell> cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = std::make_shared<kit::BadgeTableViewCell>(ui::UITableViewCellStyle::Subtitle, kCellIdentifier);
    }
    // A reused cell may still have a fetch running for its former row; left alone, that picture
    // would land in this row.
    cancelRemoteImage(cell.get());

    // Replaces the former row's picture, and is what remains if no artwork source below sets
    // another.
    cell->imageView()->setImage(graphics::UIImage::imageNamed(kQuestionImage));
    // A coarse bound against the whole list. The exact check per section is getItemAtPosition's,
    // and its null is handled by the lines below.
    if (indexPath.row() >= 0 && static_cast<std::size_t>(indexPath.row()) < items_.size()) {
        const std::shared_ptr<MediaLibraryDatabaseEntry> entry = getItemAtPosition(indexPath);
        setCellArtwork(*cell, cell, entry.get());
        if (auto* badged = dynamic_cast<kit::BadgeTableViewCell*>(cell.get())) badged->setBadgeString("");
        const auto title = entry ? entry->title() : std::nullopt;
        // A null entry, a missing title and an empty title all show the same text.
        cell->textLabel()->setText(title && !title->empty() ? *title : localizedString("<Unknown>"));
        if (auto detail = cell->detailTextLabel()) detail->setText(entry ? entry->subtitle() : std::nullopt);
    }
    cell->setNeedsLayout();
    addLongPressGestureRecognizerToCell(cell);
    return cell;
}

// Tries one of two routes: the artwork file when the library cannot serve images, otherwise the
// library's data and then a remote fetch. Both cell parameters are the same cell; the shared one
// is needed so that a fetch can refer to it weakly.
void ViewController::setCellArtwork(ui::UITableViewCell& cell, const std::shared_ptr<ui::UITableViewCell>& shared,
                                    const MediaLibraryDatabaseEntry* entry) {
    const auto library = MusicLibraryHelper::openMusicLibraryShared();
    const std::optional<std::string> id = entry ? entry->artworkCacheID() : std::nullopt;
    // Pictures are made at the size the cell lays them out at (the row's height, the screen's pixels).
    const graphics::CGFloat rowHeight = tableView()->rowHeight();
    const graphics::CGFloat screenScale = ui::UIScreen::mainScreen()->scale();
    if (!library || !library->respondsToSelector("hasArtworkForCacheID:ensureArtworkFileExists:")) {
        // From 8.0 on the library serves no images: the artwork file is read, and a row whose file is
        // missing shows no image at all.
        // The path is the library's: one that breaks the stored-path rule or leads out of the store
        // names no file.
        const auto artworkPath = entry ? entry->artworkPath() : std::nullopt;
        // The resolved result serves only as a test here; the paths below are joined from the
        // stored path itself. A refused path leaves the question mark in place.
        if (artworkPath &&
            foundation::resolveStoredPath(MusicLibraryHelper::getArtworkPath(), *artworkPath, "artwork path")) {
            // From 8.4 on the store keeps fitted copies of each original beside it (Caches/<size>/), which
            // serve a cell as well as the original and cost far less to decode.
            CellArtworkCache::FittedCopies copies;
            if (foundation::SystemVersion::current().isAtLeast8_4()) {
                const std::string caches = NSString::stringByAppendingPathComponent(
                    NSString::stringByDeletingLastPathComponent(MusicLibraryHelper::getArtworkPath()), "Caches");
                // The path kept the stored-path rule above, so it joins each size folder as it stands.
                for (const std::string& size : MusicLibraryHelper::thumbnailSizes()) {
                    // Example: with the originals in /a/Originals, size S and stored path x/y, the
                    // copy is /a/Caches/S/x/y.
                    copies.emplace_back(size, NSString::stringWithFormat("%@/%@/%@", caches, size, *artworkPath));
                }
            }
            cell.imageView()->setImage(cellArtwork_.imageForFile(
                NSString::stringWithFormat("%@/%@", MusicLibraryHelper::getArtworkPath(), *artworkPath), rowHeight,
                screenScale, copies));
        }
        return;
    }
    if (library->hasArtworkForCacheIDEnsureArtworkFileExists(id.value_or(""), true)) {
        for (std::uint32_t format : kCellArtworkFormats) {
            auto data = library->artworkDataForCacheIDFormatID(*id, format);
            if (!data) continue;
            // The first format with data ends the search even when no image can be made from it;
            // the cell then keeps the question mark.
            if (auto image = cellArtwork_.imageForData(*data, rowHeight, screenScale)) cell.imageView()->setImage(image);
            break;
        }
        return;
    }
    // Reached only when the library reports no artwork for the entry. The result is ignored
    // because a refused fetch simply leaves the question mark.
    if (!artworkCacheIdIsEmpty(id)) (void)getRemoteImageForCellIfArtworkIdHasSlash(shared, id);
}

// The cell's address is only a key and is not dereferenced. Does nothing when no fetch is
// recorded, so it can be called for any cell.
void ViewController::cancelRemoteImage(const ui::UITableViewCell* cell) {
    const auto found = remoteImages_.find(cell);
    if (found == remoteImages_.end()) return;
    found->second->cancel();
    remoteImages_.erase(found);
}

namespace {

// url lies below server: server names a scheme and a host, url starts with it up to a "/" (so neither the
// host, the port nor a sibling folder can change), and no "." or ".." segment leads back up.
bool isAddressBelowServer(const std::string& server, const std::string& url) {
    const auto base = foundation::NSURL::URLWithString(server);
    if (server.empty() || !base || !base->scheme() || !base->host()) return false;
    // A matching prefix is not enough. With a server ending in /art, the id "ist/1" would give
    // /artist/1, a different folder, and is refused; "/1" gives /art/1 and passes.
    const bool slashed = server.back() == '/' || (url.size() > server.size() && url[server.size()] == '/');
    // Some address parsers read a backslash as a slash, which would get round the segment checks
    // below.
    if (!slashed || url.find('\\') != std::string::npos) return false;
    const auto address = foundation::NSURL::URLWithString(url);
    if (!address || address->scheme() != base->scheme() || address->host() != base->host()) return false;
    const std::string path = address->path();
    std::size_t start = 0;
    // The comparison includes the end so that a last segment is seen too. For "/a/.." the parts
    // are "", "a" and "..", and the last one refuses the address.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string_view part(path.data() + start, end - start);
        if (part == "." || part == "..") return false;
        start = end + 1;
    }
    // The same test on the unparsed text, in case parsing has already folded such segments away.
    // The added slashes let a segment at either end match as well.
    for (const std::string_view raw : {std::string_view("/./"), std::string_view("/../")}) {
        if (("/" + url.substr(server.size()) + "/").find(raw) != std::string::npos) return false;
    }
    return true;
}

}  // namespace

// Read from the user's settings at each call, so a changed server applies from the next fetch on.
std::string ViewController::remoteArtworkServer() {
    return foundation::NSUserDefaults::standardUserDefaults()->stringForKey(kRemoteArtworkServerKey)
        .value_or(kDefaultRemoteArtworkServer);
}

// True means a fetch was requested, not that a picture arrived. False means the cell or id was
// unsuitable or the address was refused, and the cell's image is then untouched.
bool ViewController::getRemoteImageForCellIfArtworkIdHasSlash(const std::shared_ptr<ui::UITableViewCell>& cell,
                                                              const std::optional<std::string>& artworkCacheID) {
    if (!cell || !artworkCacheID || artworkCacheID->empty() || artworkCacheID->find('/') == std::string::npos) {
        return false;
    }
    // The library's value never decides which host is contacted: nothing is fetched while no server is
    // set, and then only an address below the server's.
    const std::string server = remoteArtworkServer();
    const std::string url = server + *artworkCacheID;
    if (!isAddressBelowServer(server, url)) {
        foundation::NSLog("no remote artwork for \"%s\": %s", *artworkCacheID,
                          server.empty() ? "no remote artwork server is set" : "not an address below the server");
        return false;
    }
    // Weak references, so that a slow fetch does not keep a discarded cell or its image view
    // alive.
    std::weak_ptr<ui::UITableViewCell> weakCell = cell;
    std::shared_ptr<ui::UIImageView> imageView = cell->imageView();
    std::weak_ptr<ui::UIImageView> weakImageView = imageView;
    // At most one fetch is recorded per cell, so an earlier one is stopped before its entry is
    // replaced.
    cancelRemoteImage(cell.get());
    auto operation = kit::WebImageManager::sharedManager()->setImageWithURLPlaceholderImageCompleted(
        url, graphics::UIImage::imageNamed(kCloudImage), std::weak_ptr<const void>(imageView),
        [weakImageView, weakCell](const graphics::UIImageRef& image) {
            if (auto view = weakImageView.lock()) view->setImage(image);
            if (auto c = weakCell.lock()) c->setNeedsLayout();
        },
        [weakCell](const graphics::UIImageRef& image, kit::WebImageCacheType) {
            // Only a failed fetch needs work here: the cloud gives way to the question mark. A
            // picture that did arrive was set by the callback above.
            if (image) return;
            if (auto c = weakCell.lock()) {
                c->imageView()->setImage(graphics::UIImage::imageNamed(kQuestionImage));
                c->setNeedsLayout();
            }
        });
    // Recorded so that reuse of the cell or the end of the screen can cancel it.
    if (operation) remoteImages_[cell.get()] = std::move(operation);
    return true;
}

// ---- long press

void ViewController::addLongPressGestureRecognizerToCell(const std::shared_ptr<ui::UITableViewCell>& cell) {
    if (!cell) return;
    // A reused cell keeps the recogniser it was given; one is enough.
    for (const auto& recognizer : cell->gestureRecognizers()) {
        if (dynamic_cast<ui::UILongPressGestureRecognizer*>(recognizer.get())) return;
    }
    auto recognizer = std::make_shared<ui::UILongPressGestureRecognizer>(
        ui::targetAction(self<ViewController>(), &ViewController::handleLongPress));
    recognizer->setMinimumPressDuration(1.0);
    // Shares ownership with the cell while pointing at its delegate side; the cell itself is the
    // recogniser's delegate.
    recognizer->setDelegate(std::shared_ptr<ui::UIGestureRecognizerDelegate>(cell, cell.get()));
    cell->addGestureRecognizer(recognizer);
}

void ViewController::handleLongPress(ui::UIGestureRecognizer& recognizer) {
    // One press reports several states; acting only on the first keeps it from toggling the mode
    // twice.
    if (recognizer.state() != ui::UIGestureRecognizerState::Began) return;
    auto table = tableView();
    const auto cell = std::dynamic_pointer_cast<ui::UITableViewCell>(recognizer.view());
    const std::optional<NSIndexPath> indexPath = cell ? table->indexPathForCell(cell.get()) : std::nullopt;
    if (!indexPath) return;
    table->deselectRowAtIndexPathAnimated(*indexPath, false);
    // The flag and the table's editing state are flipped together and have to stay in step: the
    // flag decides what a tap and the toolbar do, the editing state whether rows show checkmarks.
    multipleSelectionMode_ = !multipleSelectionMode_;
    table->setEditingAnimated(!table->isEditing(), true);
    auto self = this->self<ViewController>();
    const NSIndexPath pressed = *indexPath;
    // The pressed row is reloaded and selected 0.3 seconds later, apart from the switch of editing
    // mode. The block holds the screen and its own copy of the index path until then.
    dispatch::performSelectorWithObjectAfterDelay(
        this, [self, pressed] { self->handleLongPressCleanupCellAtIndexPath(pressed); }, 0.3);
    // Hides the toolbar at once when the mode is being left. On entering, the pressed row is not
    // selected yet, so the delayed step updates the toolbar again.
    updateExportToolbar();
}

void ViewController::handleLongPressCleanupCellAtIndexPath(const NSIndexPath& indexPath) {
    // The list may have been reloaded in the meantime; a row that is gone is left alone rather than
    // selected (which would raise).
    if (!rowExists(indexPath)) return;
    auto table = tableView();
    // The reload comes before the selection because it would otherwise clear it.
    table->reloadRowsAtIndexPathsWithRowAnimation({indexPath}, ui::UITableViewRowAnimation::Automatic);
    table->selectRowAtIndexPathAnimatedScrollPosition(indexPath, false, ui::UITableViewScrollPosition::None);
    // Selecting a row from code does not call the delegate's selection method, so the toolbar has
    // to be updated here.
    updateExportToolbar();
}

// ---- selection

ui::UITableViewCellEditingStyle ViewController::tableViewEditingStyleForRowAtIndexPath(ui::UITableView&,
                                                                                      const NSIndexPath&) {
    // Insert and delete combined is the table's way of asking for selection checkmarks in editing
    // mode, instead of an insert or delete button.
    return ui::UITableViewCellEditingStyle::InsertDelete;
}

void ViewController::tableViewDidSelectRowAtIndexPath(ui::UITableView&, const NSIndexPath& indexPath) {
    if (multipleSelectionMode_) {  // a tap only toggles the row's checkmark
        updateExportToolbar();
        return;
    }
    artworkDelvoDidSelectRowAtIndexPathMediaItem(indexPath, getItemAtPosition(indexPath));
}

// Unlike a tap on the row, the accessory button opens the entry in multiple selection too.
void ViewController::tableViewAccessoryButtonTappedForRowWithIndexPath(ui::UITableView&,
                                                                      const NSIndexPath& indexPath) {
    artworkDelvoDidSelectRowAtIndexPathMediaItem(indexPath, getItemAtPosition(indexPath));
}

}  // namespace lumarc
