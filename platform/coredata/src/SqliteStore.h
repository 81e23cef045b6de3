#pragma once
// The SQLite side of the store: the schema that a model gives, opening (with checks and migration),
// reading rows, running fetches as SQL and writing a save in one transaction. Used only under the
// coordinator's lock.
//
// Schema: one table per root entity, "Z" + the upper-cased name, with Z_PK (the key), Z_ENT (the
// entity number) and one column per attribute of the whole hierarchy ("Z" + upper-cased name, numbered
// when two names meet), two per to-one relationship (the destination's key and entity number). A
// to-many relationship has no column: its inverse to-one holds the link. Z_PRIMARYKEY keeps the last
// key given per root entity; Z_METADATA the model's version hash and name and the collation language
// of the indexes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "coredata/ManagedObjectList.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSManagedObjectModel.h"
#include "foundation/NSError.h"
#include "foundation/PlistValue.h"

namespace coredata {

// A row's values by property index of its entity: attributes as themselves; a to-one as the array
// [key, entity number] or Null; to-many slots Null.
using RowValues = std::vector<foundation::PlistValue>;

struct TableLayout {
    const NSEntityDescription* root = nullptr;
    std::string table;
    struct Column {
        std::string name;
        const NSPropertyDescription* property;
        bool entityColumn;  // the second column of a to-one
    };
    std::vector<Column> columns;
    // Column index of each property (the first of a to-one's two), by the declaring property.
    std::map<const NSPropertyDescription*, std::size_t> columnOf;
};

// Layouts of every root entity of a model, computed the same way every time.
std::vector<TableLayout> layoutsFor(const NSManagedObjectModel& model);

// Registers the comparison collations on a connection.
void registerCollations(sqlite3* db);
// The collation name for a comparison selector; none for a selector the store cannot run.
std::optional<std::string> collationForSelector(const std::string& selector);

class SqliteStore {
public:
    // Opens (or creates) the store at hostPath for model. devicePath is for messages.
    static std::unique_ptr<SqliteStore> open(const std::shared_ptr<const NSManagedObjectModel>& model,
                                             const std::filesystem::path& hostPath, const std::string& devicePath,
                                             bool migrate, std::optional<foundation::NSError>* error);
    ~SqliteStore();

    const TableLayout& layoutFor(const NSEntityDescription& entity) const;

    // Values of the rows with these keys (all of one root entity), by key; a key without row is absent.
    std::map<std::int64_t, std::pair<const NSEntityDescription*, RowValues>> readRows(
        const NSEntityDescription& root, const std::vector<std::int64_t>& keys, std::optional<foundation::NSError>* error);
    // The rows whose to-one inverse of relationship points at key.
    std::optional<std::vector<ManagedObjectList::Row>> toManyRows(const NSRelationshipDescription& relationship,
                                                                  std::int64_t key);

    // A fetch as SQL. sortedInStore tells whether the order is the request's (else the caller sorts).
    // sectionSource, when given, is a key path whose value is also read for each row and named by namer;
    // hasSections tells whether that could be done in the store (sectionRuns: first row and name of each
    // run of rows with the same name).
    struct SectionCell {
        bool isText = false;
        std::string_view text;          // the text, when isText
        foundation::PlistValue number;  // a number; Null for none
    };
    struct SectionNamer {
        std::function<std::string(const SectionCell&)> name;
        // When given: the length of the beginning of a text that its name depends on alone, so that a
        // row whose text begins as the one before is in the same section without naming it.
        std::function<std::size_t(std::string_view)> leadingPart;
    };
    struct FetchResult {
        ManagedObjectList::Rows rows;
        std::vector<std::pair<std::size_t, std::string>> sectionRuns;
        bool hasSections = false;
        bool sortedInStore = true;
    };
    std::optional<FetchResult> fetch(const NSFetchRequest& request, const std::vector<std::string>* sectionSource,
                                     const SectionNamer* namer, std::optional<foundation::NSError>* error);
    std::optional<std::size_t> count(const NSFetchRequest& request, std::optional<foundation::NSError>* error);

    // One save. Inserts and updates carry every value of the row.
    struct Write {
        const NSEntityDescription* entity;
        std::int64_t key;
        const RowValues* values;
    };
    // Keys for n new rows of a root entity; REQUIRES: inside begin()/commit().
    std::optional<std::int64_t> allocateKeys(const NSEntityDescription& root, std::int64_t n);
    [[nodiscard]] bool begin(std::optional<foundation::NSError>* error);
    [[nodiscard]] bool write(const std::vector<Write>& inserts, const std::vector<Write>& updates,
                             const std::vector<std::pair<const NSEntityDescription*, std::int64_t>>& deletes,
                             std::optional<foundation::NSError>* error);
    [[nodiscard]] bool commit(std::optional<foundation::NSError>* error);
    void rollback();

private:
    SqliteStore() = default;
    static bool migrateStore(const NSManagedObjectModel& from, const NSManagedObjectModel& to,
                             const std::filesystem::path& host, const std::string& devicePath,
                             std::optional<foundation::NSError>* error);
    struct Query;
    std::optional<Query> buildQuery(const NSFetchRequest& request, const std::vector<std::string>* sectionSource,
                                    bool countOnly, std::optional<foundation::NSError>* error);
    sqlite3_stmt* prepared(const std::string& sql);
    foundation::NSError sqlError(const std::string& what) const;

    std::shared_ptr<const NSManagedObjectModel> model_;
    sqlite3* db_ = nullptr;
    std::string devicePath_;
    std::vector<TableLayout> layouts_;
    std::map<const NSEntityDescription*, std::size_t> layoutIndex_;
    std::map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace coredata
