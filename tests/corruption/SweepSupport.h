#pragma once
// The corrupt-library sweep's fixture: a small generated library of one system version, damaged in one
// way, then everything the user can do with it (the three lists as the application shows them, a change
// of artwork as the picker path makes it, a deletion) run under a real-time watchdog, on the rows the
// damaged library lists and on rows listed before the damage. What the damage leaves of the database
// folder is compared with what the operations leave of it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/ArtworkTestSupport.h"
#include "app/LibraryListRows.h"

namespace sweep {

namespace fs = std::filesystem;

// The system versions the sweep covers: every branch the application and its library generator know.
const std::vector<std::string>& versions();

// What the operations may do to the damaged database.
enum class After {
    Untouched,   // not a byte of the database or its side files changes
    WellFormed,  // writes may succeed (the damage is one SQLite reads through), but the database stays sound
};

struct Expect {
    After after = After::Untouched;
    // A message the user must be shown while the lists load (none: no particular one).
    std::optional<std::string> alert;
    // Leave the -shm file out of the comparison: readers mark their reads in it.
    bool ignoreShm = false;
    // Run the operations as a user without the right to override file permissions.
    bool unprivileged = false;
    // What the damage did, for the failure messages (what SQLite's integrity check found).
    std::string note;
};

// What one run of the operations saw.
struct Outcome {
    std::set<std::string> alerts;  // every alert message shown
    std::size_t listedRows = 0;    // rows of the three lists, fresh from the damaged library
    std::size_t changes = 0;       // changeAlbumArtToImage calls made
    std::size_t deletions = 0;     // deleteAlbumArt calls made
};

// The files of the database folder that belong to the database: the file (or what stands in its
// place) and its side files, by name, with their bytes ("<folder>" and its listing for a folder).
using FolderSnapshot = std::map<std::string, std::string>;

class SweepTest : public apptest::ArtworkTest {
protected:
    ~SweepTest() override;

    // A fresh device with a small library of the version, the three lists loaded once on it (their rows
    // kept for later), everything listed (cloud items and rows without artwork).
    void prepare(const std::string& version);
    // The lists, a change and a deletion on each, on fresh and on kept rows; the application's start
    // path first when startApp. Fails the test (and stops the process) when anything takes longer than
    // the limit. Once over lightly: the three lists, then a change and a deletion in the Albums list
    // only, on fresh rows where it shows any, else on kept ones (for operations that each wait out a lock).
    Outcome runOperations(const std::string& label, bool startApp = true, bool lightly = false);

public:  // for the damage functions
    fs::path databaseHostPath() const { return hostPath(apptest::kDatabase); }
    FolderSnapshot snapshot() const;
    // PRAGMA integrity_check on the database, without touching it: "ok" when sound.
    std::string integrity() const;
    // Runs SQL on the database (its side files stay as SQLite leaves them); false on an error.
    bool exec(const std::string& sql, std::string* error = nullptr) const;
    // Names of the tables, and the columns of one (name, declared type, primary key).
    std::vector<std::string> tables() const;
    struct Column {
        std::string name;
        std::string type;
        bool primaryKey = false;
    };
    std::vector<Column> columns(const std::string& table) const;
    using apptest::ArtworkTest::hostRoot;

private:
    struct KeptList {
        std::vector<std::shared_ptr<lumarc::MediaLibraryDatabaseEntry>> items;
        lumarc::IndexDictionary sections;
    };
    void drainAlerts(Outcome& outcome);
    void drawCells();
    void changeAndDelete(Outcome& outcome, const std::function<void()>& restoreRows, bool drawAfter);
    void keep(std::int32_t type);
    void restore(std::int32_t type);
    void startApplication(Outcome& outcome);

    std::map<std::int32_t, KeptList> kept_;
};

// Stops the process with a message when not dismissed within the limit: a hang fails loudly instead
// of holding up the whole suite.
class Watchdog {
public:
    Watchdog(std::string what, std::chrono::seconds limit);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

std::string readBytes(const fs::path& path);
void writeBytes(const fs::path& path, const std::string& bytes);
// What differs between two snapshots, one line per file; empty when equal.
std::string difference(const FolderSnapshot& before, const FolderSnapshot& after, bool ignoreShm);

}  // namespace sweep
