#pragma once
// The list of the media files that the file search found in one installed app (a DelvoApp record and
// its delvoFiles), and the base of the folder browser (FilesTableViewController) and of the queue list
// (QueueTableViewController). It groups its rows into sections by first character ("#" for digits),
// shows one badge cell "DelvoFileCell" per file with a detail button, offers single and multiple
// selection (long press or the action menu) and hosts the file actions: the menu tree behind a row's
// detail button, the navigation bar's action menu, the path viewer, opening the original file in a
// file manager by URL scheme, opening a copy through the document interaction menu, and e-mail of one
// file or of several as one zip archive.
//
// Two data sources: the app record (no CoreDataHelper attached: sections, sectionsSorted and sortedFiles
// serve the table) or, when a subclass attaches a CoreDataHelper, the base list's fetched-results query.
//
// The product completes the list through ContentProductHooks, installed once with setProductHooks()
// before a list is made: every list of this class and its subclasses sends the hooks to the installed
// object. Without hooks installed a hook does nothing (logged once).
//
// Subclasses replace what they list through the virtual operations below (getItemAtPosition,
// getURLFromIndexPath, cellAtIndexPathCanHaveCheckmark and the table operations) and answer
// tableViewDidSelectRowAtIndexPath, tableViewCanEditRowAtIndexPath and
// tableViewCommitEditingStyleForRowAtIndexPath (with respondsToCommitEditingStyle) of the platform's
// table protocols themselves; this class answers neither selection nor commit (a tap only selects a row,
// a delete offered by the editing style does nothing here).
//
// Owned through std::shared_ptr. Main thread only; the delayed steps (0.3 s after a long press, the
// pad's 0.1 s before a sheet, the copy menu's 0.1 s and 0.2 s) run on the main run loop's clock.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "DelvoEngine/GenericTableViewController.h"
#include "foundation/NSURL.h"
#include "ui/MFMailComposeViewController.h"
#include "ui/NSIndexPath.h"
#include "ui/UIActionSheet.h"
#include "ui/UIAlertView.h"
#include "ui/UIDocumentInteractionController.h"
#include "ui/UIGestureRecognizer.h"
#include "ui/UIRefreshControl.h"
#include "ui/UITableViewCell.h"

namespace delvo {

class ContentTableViewController;
class DelvoApp;
class DelvoFile;
class GenericDelvoFile;

// What a product supplies to the content list and its subclasses. All are required of a product that
// shows one of these lists; the engine sends them without asking first.
class ContentProductHooks {
public:
    virtual ~ContentProductHooks() = default;
    // Sent by init (the CoreDataHelper is still attached then) and by the folder browser's initWithPath.
    virtual void initHelper(ContentTableViewController& list) = 0;
    // The last step of viewDidLoad.
    virtual void viewDidLoadHelper(ContentTableViewController& list) = 0;
    // Sent by initActionSheetMenus before the menu tree is built; expected to set the list's addToMenu.
    virtual void initActionSheetMenusHelper(ContentTableViewController& list) = 0;
    // actionSheetHelper:clickedButtonAtIndex: — the menu buttons the engine does not handle itself (the
    // built-in player or viewer, the add-to entries), and the action menu's buttons 3 and 4 before the
    // engine's own handling.
    virtual void actionSheetHelperClickedButtonAtIndex(ContentTableViewController& list, ui::UIActionSheet& actionSheet,
                                                       ui::NSInteger buttonIndex) = 0;
    // helperForAlertView:didDismissWithButtonIndex: — every alert with the list as delegate except the
    // path viewer (tag 1).
    virtual void helperForAlertViewDidDismissWithButtonIndex(ContentTableViewController& list,
                                                             ui::UIAlertView& alertView, ui::NSInteger buttonIndex) = 0;
};

// One entry of the file-action menu tree: a text (a button that acts by itself) or a submenu [title,
// entries] whose button shows the title and opens a further sheet of its entries (an entry that is
// itself a submenu shows its title there).
struct ContentMenuEntry {
    std::string title;
    bool isSubmenu = false;
    std::vector<ContentMenuEntry> entries;

    static ContentMenuEntry text(std::string text) { return {std::move(text), false, {}}; }
    static ContentMenuEntry submenu(std::string title, std::vector<ContentMenuEntry> entries) {
        return {std::move(title), true, std::move(entries)};
    }
    bool operator==(const ContentMenuEntry&) const = default;
};

// The item a row shows: a found file (this list, from its app record), a name (the folder browser), or
// none (no such row).
using ContentItem = std::variant<std::monostate, std::shared_ptr<DelvoFile>, std::string>;

class ContentTableViewController : public GenericTableViewController,
                                   public ui::UIActionSheetDelegate,
                                   public ui::UIDocumentInteractionControllerDelegate,
                                   public ui::MFMailComposeViewControllerDelegate {
public:
    // Sheet tags.
    static constexpr ui::NSInteger kActionMenuTag = -1;
    static constexpr ui::NSInteger kRowMenuTag = 0;
    static constexpr ui::NSInteger kOpenInMenuTag = 1;
    static constexpr ui::NSInteger kAddToMenuTag = 2;
    static constexpr ui::NSInteger kSendViaMenuTag = 3;
    static constexpr ui::NSInteger kFileManagerMenuTag = 4;
    // Alert tags: the path viewer; every other alert of the list.
    static constexpr ui::NSInteger kPathViewerAlertTag = 1;
    static constexpr ui::NSInteger kOtherAlertTag = 0;
    // The e-mail size warning shows for attachments larger than this (bytes).
    static constexpr std::int64_t kEmailSizeWarningLimit = 113486920;
    // The cells' reuse identifier.
    static constexpr const char* kCellIdentifier = "DelvoFileCell";

    // A known file manager: its URL scheme and the name its button shows.
    struct FileManager {
        std::string scheme;
        std::string name;
    };
    // "ifile" iFile, "filza" Filza, "myfile" myFile, in this order (the order they were entered).
    static const std::vector<FileManager>& knownFileManagers();

    // The product's hooks for every list; none removes them.
    static void setProductHooks(std::shared_ptr<ContentProductHooks> hooks);
    static std::shared_ptr<ContentProductHooks> productHooks();

    // --- construction
    // init's base construction: a plain table and a new CoreDataHelper (make_shared, then init()).
    explicit ContentTableViewController(WithHelper);
    // initWithStyle: — the table in that style and no CoreDataHelper (the subclasses' construction).
    explicit ContentTableViewController(ui::UITableViewStyle style);
    // initWithDelvoApp:'s construction: a plain table, delvoApp set, nothing else.
    explicit ContentTableViewController(std::shared_ptr<DelvoApp> app);
    ~ContentTableViewController() override;

    // A list made with init: constructed with WithHelper, then init().
    static std::shared_ptr<ContentTableViewController> makeWithInit();
    // init's work after construction: the attached CoreDataHelper's section key path becomes
    // "uppercaseFirstLetterOfName", the hook initHelper is sent, then the helper is detached. The list
    // therefore starts without a CoreDataHelper.
    virtual void init();
    // initWithDelvoApp: — sets delvoApp and nothing else: no CoreDataHelper, no initHelper.
    static std::shared_ptr<ContentTableViewController> initWithDelvoApp(std::shared_ptr<DelvoApp> app);

    // Whether this list is the queue list (the menus are chosen by that class). QueueTableViewController
    // answers YES; every other list NO.
    virtual bool isQueueTableViewController() const { return false; }

    // --- screen life cycle
    // The base's; the title and sections of delvoApp; the action button (when no right button exists
    // and the product number is not 9); single selection; the menu tree; the load screen while the
    // queue list is processing; pull to refresh by system version; an empty file-manager list; then
    // the hook viewDidLoadHelper.
    void viewDidLoad() override;
    // Adds nothing to the base.
    void viewWillAppear(bool animated) override;
    // refresh: — drops sections, starts a one-app search for delvoApp's bundleID through the Apps list,
    // then ends the pull animation (below 7.0 the pull-to-refresh view stops; otherwise sender, the
    // refresh control, ends refreshing). sender is none when called by the pull-to-refresh view.
    virtual void refresh(ui::UIRefreshControl* sender);

    // --- sections and items (without a CoreDataHelper)
    // Rebuilds sections and sectionsSorted from the fileName of every file of delvoApp; drops sortedFiles.
    void updateSectionsArray();
    // updateSectionsArray: — counts one name under its key; absent and empty names are not counted.
    void updateSectionsArray(const std::optional<std::string>& name);
    // The section key of a name: its first UTF-16 code unit upper-cased, "#" for a number; none for an
    // absent or empty name.
    static std::optional<std::string> sectionKeyForName(const std::optional<std::string>& name);
    // getItemAtPosition: — the file shown at the row (sortedFiles from its section's first match), or none.
    virtual ContentItem getItemAtPosition(const ui::NSIndexPath& indexPath);
    // getURLFromIndexPath: — getURLFromDelvoFile of the row's file; none without one.
    virtual std::shared_ptr<foundation::NSURL> getURLFromIndexPath(const ui::NSIndexPath& indexPath);
    // cellAtIndexPathCanHaveCheckmark: — YES for every row here.
    virtual bool cellAtIndexPathCanHaveCheckmark(const ui::NSIndexPath& indexPath);

    // --- table data source and delegate: the base's fetched-results answers with a CoreDataHelper
    // attached, otherwise from sections and sectionsSorted.
    ui::NSInteger numberOfSectionsInTableView(ui::UITableView& tableView) override;
    ui::NSInteger tableViewNumberOfRowsInSection(ui::UITableView& tableView, ui::NSInteger section) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(ui::UITableView& tableView,
                                                                ui::NSInteger section) override;
    // Without a CoreDataHelper: sectionsSorted, whatever the number of rows.
    std::optional<std::vector<std::string>> sectionIndexTitlesForTableView(ui::UITableView& tableView) override;
    ui::NSInteger tableViewSectionForSectionIndexTitleAtIndex(ui::UITableView& tableView, const std::string& title,
                                                              ui::NSInteger index) override;
    // This list answers the cell request with helperTableViewCellForRowAtIndexPath; subclasses replace it.
    std::shared_ptr<ui::UITableViewCell> tableViewCellForRowAtIndexPath(ui::UITableView& tableView,
                                                                        const ui::NSIndexPath& indexPath) override;
    // helperTableView:cellForRowAtIndexPath: — the badge cell "DelvoFileCell" (subtitle style) with the
    // item's fileName, a detail button and the long-press recognizer.
    std::shared_ptr<ui::UITableViewCell> helperTableViewCellForRowAtIndexPath(ui::UITableView& tableView,
                                                                              const ui::NSIndexPath& indexPath);
    // The check circle (InsertDelete) in multiple selection for rows that can have it; Delete otherwise.
    ui::UITableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(ui::UITableView& tableView,
                                                                           const ui::NSIndexPath& indexPath) override;
    // The row's detail button: the row menu (tag 0) for that row, which becomes currentlyActiveCell.
    void tableViewAccessoryButtonTappedForRowWithIndexPath(ui::UITableView& tableView,
                                                           const ui::NSIndexPath& indexPath) override;

    // --- long press and selection
    // A long-press recognizer (1.0 s) on the cell, sending handleLongPress; its delegate is the cell.
    void addLongPressGestureRecognizerToCell(const std::shared_ptr<ui::UITableViewCell>& cell);
    // In the began state, for a row that can have a check mark: deselects it, flips multiple selection
    // and the table's editing, and 0.3 s later handleLongPressCleanupCellAtIndexPath. Other states: nothing.
    void handleLongPress(ui::UIGestureRecognizer& recognizer);
    // Reloads that row (automatic animation), then selects it.
    void handleLongPressCleanupCellAtIndexPath(const ui::NSIndexPath& indexPath);

    // --- file actions
    // Sends initActionSheetMenusHelper and builds mainMenu ("Open in...", addToMenu, "Send via..."),
    // without addToMenu for the queue list; nothing when mainMenu exists already.
    void initActionSheetMenus();
    // The navigation bar's action menu (tag -1): selection modes, then "Add to..." and "Send via..." (or
    // the queue list's "Remove selected") while rows are selected in editing.
    void showActionButtonMenu();
    // The dispatch of every sheet of the list by its tag.
    void actionSheetClickedButtonAtIndex(ui::UIActionSheet& actionSheet, ui::NSInteger buttonIndex) override;
    // getMainMenuAtIndex:WithButtonArray:AndTitle: — for a submenu at index, its entries and title;
    // otherwise (a text, or no entry there) both outputs stay as they were.
    void getMainMenuAtIndexWithButtonArrayAndTitle(ui::NSInteger index, std::vector<ContentMenuEntry>& buttons,
                                                   std::optional<std::string>& title) const;
    // getURLFromDelvoFile: — the file URL of app path / relative path / file name; none when the file
    // has no app path.
    std::shared_ptr<foundation::NSURL> getURLFromDelvoFile(const std::shared_ptr<DelvoFile>& file);
    // getAppPathFromDelvoFile:includingApp: — the folder the file's relative path starts from (links
    // resolved): the data container for data files; the bundle's parent folder for bundle files of user
    // apps unless includingApp; the bundle itself for system apps and the stash folders. None without an
    // app or bundle identifier.
    static std::optional<std::string> getAppPathFromDelvoFileIncludingApp(GenericDelvoFile& file, bool includingApp);
    // The alert (tag 1) with the URL's path and the buttons "Copy" (0) and "OK" (1).
    void openPathViewer(const std::shared_ptr<foundation::NSURL>& url);
    // Path viewer's "Copy" puts the active row's path on the general pasteboard; other alerts go to the
    // hook helperForAlertViewDidDismissWithButtonIndex.
    void alertViewDidDismissWithButtonIndex(ui::UIAlertView& alertView, ui::NSInteger buttonIndex) override;
    // The sheet (tag 4) of the installed known file managers; the alert "No apps found" without any.
    // The argument is not used: the file opened is the active row's.
    void openOriginalDelvoFileInExternalApp(const std::shared_ptr<foundation::NSURL>& url);
    // The document interaction options menu for the URL (0.1 s later), and "No apps found" when it could
    // not be shown (0.2 s later).
    void openCopiedDelvoFileInExternalApp(const std::shared_ptr<foundation::NSURL>& url);
    // The alert "No apps found" / "No appropriate external apps were found." / "OK", tag 0.
    void showAlertNoExternalApps();
    // The file-manager URL for a prefix ("filza://") and a path: the path percent-escaped as UTF-8,
    // every character that may not stand in a URL and also "?", "#" and "%" ("/" and ":" stay).
    static std::shared_ptr<foundation::NSURL> fileManagerURL(const std::string& prefix, const std::string& path);

    // --- e-mail of files
    // One path: that file attached; two or more: one zip archive "<display name>Files.zip" in the
    // temporary folder "<bundle id>/zip/" holding each file under its last path component (a repeated
    // name gets " (2)", " (3)", ... before its extension). The warning alert above the size limit; then
    // the composer, presented from the list. The alert "Email not available." when mail cannot be sent.
    void sendDelvoFilesViaEmail(const std::vector<std::string>& paths);
    // fileMIMEType: — the MIME type the platform knows for the path's extension; none without one.
    static std::optional<std::string> fileMIMEType(const std::string& path);
    // mailComposeController:didFinishWithResult:error: — logs the result; a failed send shows the alert
    // "Error sending email!" with the error's description; the composer is dismissed in every case.
    void mailComposeControllerDidFinishWithResultError(ui::MFMailComposeViewController& controller,
                                                       ui::MFMailComposeResult result,
                                                       const std::optional<foundation::NSError>& error) override;

    // --- product hooks, sent to the installed ContentProductHooks (see there)
    virtual void initHelper();
    virtual void viewDidLoadHelper();
    virtual void initActionSheetMenusHelper();
    virtual void actionSheetHelperClickedButtonAtIndex(ui::UIActionSheet& actionSheet, ui::NSInteger buttonIndex);
    virtual void helperForAlertViewDidDismissWithButtonIndex(ui::UIAlertView& alertView, ui::NSInteger buttonIndex);

    // --- accessors: plain reads and writes; the setters keep a strong reference.
    const std::optional<ui::NSIndexPath>& currentlyActiveCell() const { return currentlyActiveCell_; }
    void setCurrentlyActiveCell(std::optional<ui::NSIndexPath> indexPath) {
        currentlyActiveCell_ = std::move(indexPath);
    }
    // None until initActionSheetMenus built it.
    const std::optional<std::vector<ContentMenuEntry>>& mainMenu() const { return mainMenu_; }
    void setMainMenu(std::optional<std::vector<ContentMenuEntry>> menu) { mainMenu_ = std::move(menu); }
    const std::optional<ContentMenuEntry>& addToMenu() const { return addToMenu_; }
    void setAddToMenu(std::optional<ContentMenuEntry> menu) { addToMenu_ = std::move(menu); }
    bool multipleSelectionMode() const { return multipleSelectionMode_; }
    void setMultipleSelectionMode(bool on) { multipleSelectionMode_ = on; }
    const std::shared_ptr<DelvoApp>& delvoApp() const { return delvoApp_; }
    void setDelvoApp(std::shared_ptr<DelvoApp> app) { delvoApp_ = std::move(app); }
    // The URL prefixes ("filza://") of the file managers offered in the last file-manager sheet, in the
    // order of its buttons; none before viewDidLoad.
    const std::optional<std::vector<std::string>>& openOriginalInExternalAppSelectedURIs() const {
        return openOriginalInExternalAppSelectedURIs_;
    }
    void setOpenOriginalInExternalAppSelectedURIs(std::optional<std::vector<std::string>> uris) {
        openOriginalInExternalAppSelectedURIs_ = std::move(uris);
    }
    // Nothing in the engine reads or sets it.
    const std::optional<std::string>& entityName() const { return entityName_; }
    void setEntityName(std::optional<std::string> name) { entityName_ = std::move(name); }
    // Section key -> number of rows; none when dropped (a refresh until the search hands over the app).
    const std::optional<std::map<std::string, ui::NSInteger>>& sections() const { return sections_; }
    std::optional<std::map<std::string, ui::NSInteger>>& sections() { return sections_; }
    void setSections(std::optional<std::map<std::string, ui::NSInteger>> sections) { sections_ = std::move(sections); }
    // The keys of sections sorted case-insensitively; section i shows key i.
    const std::optional<std::vector<std::string>>& sectionsSorted() const { return sectionsSorted_; }
    void setSectionsSorted(std::optional<std::vector<std::string>> sorted) { sectionsSorted_ = std::move(sorted); }
    // The controller of the last request to open a copy in another app.
    const std::shared_ptr<ui::UIDocumentInteractionController>& externalApps() const { return externalApps_; }
    void setExternalApps(std::shared_ptr<ui::UIDocumentInteractionController> c) { externalApps_ = std::move(c); }

private:
    // Opens the submenu at a tree position as a sheet with the tag (nothing for no submenu).
    void openSubmenu(ui::NSInteger position, ui::NSInteger tag);
    // Shows a sheet in the view of the tab bar controller of the parent controller.
    void showSheet(const std::shared_ptr<ui::UIActionSheet>& sheet);
    void actionMenuClickedButtonAtIndex(ui::UIActionSheet& actionSheet, ui::NSInteger buttonIndex);
    std::shared_ptr<ui::UIView> tabBarControllerView();

    std::shared_ptr<ui::UIDocumentInteractionController> externalApps_;
    std::optional<std::vector<std::shared_ptr<DelvoFile>>> sortedFiles_;
    bool multipleSelectionMode_ = false;
    std::optional<ui::NSIndexPath> currentlyActiveCell_;
    std::optional<std::vector<ContentMenuEntry>> mainMenu_;
    std::optional<ContentMenuEntry> addToMenu_;
    std::shared_ptr<DelvoApp> delvoApp_;
    std::optional<std::vector<std::string>> openOriginalInExternalAppSelectedURIs_;
    std::optional<std::string> entityName_;
    std::optional<std::map<std::string, ui::NSInteger>> sections_;
    std::optional<std::vector<std::string>> sectionsSorted_;
};

}  // namespace delvo
