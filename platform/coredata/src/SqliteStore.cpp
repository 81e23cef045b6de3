/*
 * Keeps the objects of a model in one SQLite file, with one table for each root entity that its
 * sub-entities share, and an entity number in the row to tell them apart. Opening either creates
 * the tables or examines an existing file read-only, migrates it when it belongs to another known
 * model version, and only then connects for writing. The table layouts are computed from the
 * model, not read from the file, and the SQL for reading, writing and migrating rows is built from
 * them. Statements are cached by their text, so a method resets its statement after use instead of
 * finalizing it. Beginning, writing and committing a save are separate calls that the caller must
 * pair.
 */
#include "SqliteStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "coredata/NSPersistentStoreCoordinator.h"
#include "foundation/NSString.h"
#include "foundation/PropertyList.h"

namespace coredata {

using foundation::NSError;
using foundation::PlistValue;

namespace {

// Changes ASCII letters only, independent of the locale, so a model gives the same table and
// column names on each run. Bytes outside a to z pass through as they are.
std::string upper(const std::string& s) {
    std::string out = s;
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The quotes make SQLite take the text as a name even when it is also an SQL keyword.
std::string quoted(const std::string& identifier) { return "\"" + identifier + "\""; }

// The path given here is the device path, not the host path by which the file is opened. It enters
// userInfo only when there is one.
NSError makeError(long code, const std::string& description, const std::string& path) {
    NSError e;
    e.domain = foundation::NSCocoaErrorDomain;
    e.code = code;
    e.localizedDescription = description;
    if (!path.empty()) e.userInfo[foundation::NSFilePathErrorKey] = path;
    return e;
}

// A caller that does not want the reason may pass a null pointer.
void setError(std::optional<NSError>* error, NSError e) {
    if (error) *error = std::move(e);
}

// Entity numbers of an entity and all its sub-entities.
void collectNumbers(const NSEntityDescription& e, std::vector<int>& out) {
    out.push_back(e.entityNumber());
    for (auto* s : e.subentities()) collectNumbers(*s, out);
}

// An entity numbered 1 with sub-entities 2 and 3 gives "1,2,3", ready for an IN list. The entity
// itself is included, so the list cannot be empty.
std::string numberList(const NSEntityDescription& e) {
    std::vector<int> n;
    collectNumbers(e, n);
    std::string s;
    for (int i : n) s += (s.empty() ? "" : ",") + std::to_string(i);
    return s;
}

// Parameter positions count from 1. SQLITE_TRANSIENT makes SQLite copy text and bytes at once, so
// the value need not outlive this call. Kinds with no column form, such as arrays, are stored as
// NULL.
void bindValue(sqlite3_stmt* st, int i, const PlistValue& v) {
    switch (v.kind()) {
        case PlistValue::Kind::Null: sqlite3_bind_null(st, i); break;
        case PlistValue::Kind::Boolean: sqlite3_bind_int(st, i, v.boolValue() ? 1 : 0); break;
        case PlistValue::Kind::Integer: sqlite3_bind_int64(st, i, v.integerValue()); break;
        case PlistValue::Kind::Real: sqlite3_bind_double(st, i, v.doubleValue()); break;
        case PlistValue::Kind::String:
            sqlite3_bind_text(st, i, v.asString()->data(), static_cast<int>(v.asString()->size()), SQLITE_TRANSIENT);
            break;
        case PlistValue::Kind::Data:
            sqlite3_bind_blob(st, i, v.asData()->data(), static_cast<int>(v.asData()->size()), SQLITE_TRANSIENT);
            break;
        case PlistValue::Kind::Date: sqlite3_bind_double(st, i, v.asDate()->secondsSinceReferenceDate); break;
        default: sqlite3_bind_null(st, i); break;
    }
}

// A column's value as the attribute's type holds it; a damaged value of another kind converts.
PlistValue readAttribute(sqlite3_stmt* st, int i, NSAttributeType type) {
    // NULL must be caught first: the typed column calls below would turn it into 0 or an empty
    // value, and a missing attribute could no longer be told from a real zero.
    if (sqlite3_column_type(st, i) == SQLITE_NULL) return {};
    switch (type) {
        case NSAttributeType::Boolean: return PlistValue(sqlite3_column_int64(st, i) != 0);
        case NSAttributeType::Integer16:
        case NSAttributeType::Integer32:
        case NSAttributeType::Integer64: return PlistValue(static_cast<long long>(sqlite3_column_int64(st, i)));
        case NSAttributeType::Double:
        case NSAttributeType::Float: return PlistValue(sqlite3_column_double(st, i));
        case NSAttributeType::Date: return PlistValue(PlistValue::Date{sqlite3_column_double(st, i)});
        case NSAttributeType::Binary: {
            // The pointer is fetched before the size, because fetching may convert the value and
            // change its length. A blob of length zero comes back as a null pointer with size 0,
            // which still forms a valid empty range.
            auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, i));
            return PlistValue(PlistValue::Data(p, p + sqlite3_column_bytes(st, i)));
        }
        case NSAttributeType::String: {
            auto p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            // The size comes from SQLite rather than from a terminating zero, so text with a zero
            // character inside is read whole.
            return PlistValue(std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i))));
        }
    }
    return {};
}

// Runs the statements of the text in order and stops at the first that fails. The message is not
// returned; a caller that wants it must ask the connection before using it again.
bool exec(sqlite3* db, const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }

// Returns the CREATE TABLE statements and collects the index statements apart, since an index can
// be made only once its table exists. A root entity Note with a string title gives a table "ZNOTE"
// with the columns Z_PK, Z_ENT and "ZTITLE" VARCHAR.
std::string schemaSQL(const std::vector<TableLayout>& layouts, std::vector<std::string>* indexes) {
    std::string sql;
    for (const auto& t : layouts) {
        sql += "CREATE TABLE " + quoted(t.table) + " (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER";
        for (const auto& c : t.columns) {
            // INTEGER stays for booleans, integers and both columns of a relationship.
            std::string type = "INTEGER";
            if (auto* a = dynamic_cast<const NSAttributeDescription*>(c.property)) {
                switch (a->attributeType()) {
                    case NSAttributeType::String: type = "VARCHAR"; break;
                    case NSAttributeType::Double:
                    case NSAttributeType::Float:
                    case NSAttributeType::Date: type = "REAL"; break;
                    case NSAttributeType::Binary: type = "BLOB"; break;
                    default: break;
                }
                if (a->indexedBy()) {
                    // SQLite can use an index for sorting only when its collation is the one the
                    // query asks for, so the collation is taken from the selector named by the
                    // attribute.
                    auto coll = collationForSelector(*a->indexedBy());
                    // With the entity number beside the value, a sorted fetch of one entity reads the index alone.
                    indexes->push_back("CREATE INDEX " + quoted(t.table + "_" + c.name) + " ON " + quoted(t.table) + " (" +
                                       quoted(c.name) + (coll ? " COLLATE " + *coll : std::string()) + ", Z_ENT)");
                }
            } else if (!c.entityColumn) {
                // The layout holds only attributes and to-one relationships, so what is no
                // attribute can be cast directly. The index on the key column serves toManyRows,
                // which searches that column to find the objects on the far side.
                auto* r = static_cast<const NSRelationshipDescription*>(c.property);
                if (r->inverseRelationship())
                    indexes->push_back("CREATE INDEX " + quoted(t.table + "_" + c.name) + " ON " + quoted(t.table) + " (" +
                                       quoted(c.name) + ")");
            }
            sql += ", " + quoted(c.name) + " " + type;
        }
        sql += ");\n";
    }
    // Z_PRIMARYKEY holds the last key handed out for each root entity. Z_METADATA holds a single
    // row, the one with Z_VERSION 1.
    sql += "CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_MAX INTEGER);\n";
    sql += "CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID VARCHAR, Z_PLIST BLOB);\n";
    return sql;
}

// The version hash decides at the next open whether the model fits the file, and the collation
// language whether its localized indexes must be rebuilt.
std::vector<std::uint8_t> metadataFor(const NSManagedObjectModel& model) {
    PlistValue meta(PlistValue::Dictionary{{"storeType", "LumarcSQLite"},
                                           {"versionHash", model.versionHash()},
                                           {"versionName", model.versionName()},
                                           {"collationLanguage", foundation::NSString::collationLanguage()}});
    return foundation::serializePropertyList(meta, foundation::PlistFormat::Xml).value_or(std::vector<std::uint8_t>{});
}

// The row number is fixed at 1, so the same statement fills a new store and replaces the metadata
// of an existing one. It opens no transaction, which lets the caller tie it to other changes.
bool writeMetadata(sqlite3* db, const NSManagedObjectModel& model) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO Z_METADATA (Z_VERSION, Z_UUID, Z_PLIST) VALUES (1, ?, ?)", -1, &st, nullptr) != SQLITE_OK)
        return false;
    auto bytes = metadataFor(model);
    sqlite3_bind_text(st, 1, model.versionHash().c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    bool ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_finalize(st);
    return ok;
}

// The caller must have begun a transaction, so that a failure between tables leaves nothing half
// made. The key counters start at 0, which makes 1 the first key allocateKeys hands out.
bool createSchema(sqlite3* db, const NSManagedObjectModel& model, const std::vector<TableLayout>& layouts) {
    std::vector<std::string> indexes;
    std::string sql = schemaSQL(layouts, &indexes);
    for (auto& i : indexes) sql += i + ";\n";
    if (!exec(db, sql)) return false;
    for (const auto& t : layouts) {
        if (!exec(db, "INSERT INTO Z_PRIMARYKEY (Z_ENT, Z_NAME, Z_MAX) VALUES (" + std::to_string(t.root->entityNumber()) +
                          ", '" + t.root->name() + "', 0)"))
            return false;
    }
    return writeMetadata(db, model);
}

sqlite3* openConnection(const std::filesystem::path& host, int flags) {
    sqlite3* db = nullptr;
    // The coordinator serialises every use of a connection, so SQLite's own lock around each call
    // (taken for every column read of a long fetch) is left out.
    if (sqlite3_open_v2(host.c_str(), &db, flags | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it has to be closed too.
        // Closing a null handle does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    // A double-quoted name that names no column would otherwise read as a text: a store that lacks a
    // column must fail its check, not answer with the column's name.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // Waits up to 2000 milliseconds for a lock held by another connection before a call fails as
    // busy.
    sqlite3_busy_timeout(db, 2000);
    // Collations belong to a connection, not to the file. Without them SQLite refuses statements
    // that need an index built in one of these orders, so this must happen before the connection
    // is used.
    registerCollations(db);
    return db;
}

// What a store file says about itself, read without changing it.
struct Metadata {
    std::string versionHash;
    std::string collationLanguage;
};
std::optional<Metadata> readMetadata(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT Z_PLIST FROM Z_METADATA WHERE Z_VERSION = 1", -1, &st, nullptr) != SQLITE_OK) return std::nullopt;
    std::optional<Metadata> out;
    // The result stays empty unless the blob parses as a dictionary, names this store type and
    // holds a version hash as text. A missing language does not disqualify the file.
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_BLOB) {
        auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, 0));
        auto plist = foundation::parsePropertyList(std::span<const std::uint8_t>(p, static_cast<std::size_t>(sqlite3_column_bytes(st, 0))));
        if (plist && plist->asDictionary()) {
            auto type = plist->objectForKey("storeType");
            auto hash = plist->objectForKey("versionHash");
            auto lang = plist->objectForKey("collationLanguage");
            if (type && type->asString() && *type->asString() == "LumarcSQLite" && hash && hash->asString())
                out = Metadata{*hash->asString(), lang && lang->asString() ? *lang->asString() : ""};
        }
    }
    sqlite3_finalize(st);
    return out;
}

// Every table and column of the layouts can be read.
bool schemaReadable(sqlite3* db, const std::vector<TableLayout>& layouts) {
    // Preparing a statement is enough for SQLite to resolve each table and column name, so nothing
    // is stepped and no row is read. Finalizing the null statement of a failed prepare does
    // nothing.
    for (const auto& t : layouts) {
        std::string sql = "SELECT Z_PK, Z_ENT";
        for (const auto& c : t.columns) sql += ", " + quoted(c.name);
        sql += " FROM " + quoted(t.table) + " LIMIT 0";
        sqlite3_stmt* st = nullptr;
        bool ok = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK;
        sqlite3_finalize(st);
        if (!ok) return false;
    }
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_prepare_v2(db, "SELECT Z_ENT, Z_MAX FROM Z_PRIMARYKEY LIMIT 0", -1, &st, nullptr) == SQLITE_OK;
    sqlite3_finalize(st);
    return ok;
}

bool quickCheck(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &st, nullptr) != SQLITE_OK) return false;
    bool ok = sqlite3_step(st) == SQLITE_ROW && std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) ?: "") == "ok";
    sqlite3_finalize(st);
    return ok;
}

// SQLite stores integers of different widths alike, so Integer16 may become Integer64, and Float
// may become Double, with the column copied as it is. Integer32 to Double is refused, as are other
// changes of kind.
bool sameKindOfAttribute(NSAttributeType a, NSAttributeType b) {
    auto integer = [](NSAttributeType t) {
        return t == NSAttributeType::Integer16 || t == NSAttributeType::Integer32 || t == NSAttributeType::Integer64;
    };
    auto real = [](NSAttributeType t) { return t == NSAttributeType::Double || t == NSAttributeType::Float; };
    return a == b || (integer(a) && integer(b)) || (real(a) && real(b));
}

// An inferred mapping from source to destination: entities and properties by name. Why not, when none.
std::optional<std::string> whyNotInferable(const NSManagedObjectModel& from, const NSManagedObjectModel& to) {
    // Only the destination model is walked. An entity or property found only in the source raises
    // no objection, and its data is not carried over.
    for (const auto& e : to.entities()) {
        const NSEntityDescription* s = from.entityNamed(e->name());
        // An entity new in the destination needs nothing from the source; it starts without rows.
        if (!s) continue;
        // Keys are unique only within one root entity's table. Rows brought in from another
        // hierarchy could carry keys that the new table already holds.
        if (s->rootEntity().name() != e->rootEntity().name()) return "entity " + e->name() + " moved to another hierarchy";
        for (const auto* p : e->properties()) {
            auto sp = s->indexOfProperty(p->name());
            auto* a = dynamic_cast<const NSAttributeDescription*>(p);
            if (!sp) {
                // Rows copied from the source have no value for a new attribute. NULL will do if
                // it is optional; otherwise migrateStore must have a default to fill in.
                if (a && !a->isOptional() && a->defaultValue().isNull())
                    return "new required attribute " + e->name() + "." + p->name() + " has no default";
                continue;
            }
            const auto* old = s->properties()[*sp];
            auto* oa = dynamic_cast<const NSAttributeDescription*>(old);
            // Exactly one null cast means that an attribute became a relationship or the reverse.
            // Past this check both sides are of one kind, which the use of oa and the static casts
            // below rely on.
            if ((a == nullptr) != (oa == nullptr)) return "property " + e->name() + "." + p->name() + " changed its kind";
            if (a && !sameKindOfAttribute(a->attributeType(), oa->attributeType()))
                return "attribute " + e->name() + "." + p->name() + " changed its type";
            if (!a) {
                auto* r = static_cast<const NSRelationshipDescription*>(p);
                auto* orl = static_cast<const NSRelationshipDescription*>(old);
                // A to-one relationship has columns in the table and a to-many has none, so a
                // column copy cannot turn one into the other.
                if (r->isToMany() != orl->isToMany()) return "relationship " + e->name() + "." + p->name() + " changed its cardinality";
            }
        }
    }
    return std::nullopt;
}

}  // namespace

// Lays out one table per root entity: the root's own columns first, then those of the
// sub-entities, level by level. Column names are not recorded elsewhere, so the same model must
// yield the same names, or existing files become unreadable. For a to-one relationship columnOf
// gives the key column, and the entity column stands right after it; readRows and migrateStore
// depend on that. The layouts point into the model, which must outlive them.
std::vector<TableLayout> layoutsFor(const NSManagedObjectModel& model) {
    std::vector<TableLayout> out;
    for (const auto& e : model.entities()) {
        if (e->superentity()) continue;
        TableLayout t;
        t.root = e.get();
        t.table = "Z" + upper(e->name());
        std::set<std::string> used;
        std::vector<const NSEntityDescription*> queue{e.get()};
        // Sibling entities may declare properties of the same name, yet they share one table. The
        // first title becomes ZTITLE, the next ZTITLE1, then ZTITLE2. Names are compared in upper
        // case because SQLite ignores case in column names.
        auto columnName = [&](const std::string& base) {
            std::string name = base;
            for (int n = 1; used.count(upper(name)); ++n) name = base + std::to_string(n);
            used.insert(upper(name));
            return name;
        };
        // Reserving the two fixed columns keeps properties off them: one named _pk would map to
        // Z_PK and gets Z_PK1 instead.
        used.insert("Z_PK");
        used.insert("Z_ENT");
        // The queue grows while it is walked, so it is read by index; an iterator could be
        // invalidated by push_back.
        for (std::size_t qi = 0; qi < queue.size(); ++qi) {
            const NSEntityDescription* cur = queue[qi];
            for (const auto* p : cur->properties()) {
                if (p->entity() != cur) continue;  // inherited: laid out with its declaring entity
                auto* r = dynamic_cast<const NSRelationshipDescription*>(p);
                // A to-many relationship has no column of its own: its members are found through
                // the inverse's to-one column.
                if (r && r->isToMany()) continue;
                // Taken before the push, the size is the index the key column is about to get.
                t.columnOf[p] = t.columns.size();
                t.columns.push_back({columnName("Z" + upper(p->name())), p, false});
                if (r) t.columns.push_back({columnName("Z" + upper(p->name()) + "_ENT"), p, true});
            }
            for (auto* s : cur->subentities()) queue.push_back(s);
        }
        out.push_back(std::move(t));
    }
    return out;
}

SqliteStore::~SqliteStore() {
    // Statements go before the connection: sqlite3_close refuses to close while a prepared
    // statement is left.
    for (auto& [sql, st] : statements_) sqlite3_finalize(st);
    sqlite3_close(db_);
}

// SQLite's message describes the latest call on the connection, so this has to be called before
// any other statement runs, a rollback included.
NSError SqliteStore::sqlError(const std::string& what) const {
    return makeError(NSPersistentStoreOperationError, what + ": " + (db_ ? sqlite3_errmsg(db_) : "no database"), devicePath_);
}

// Returns a store with a writable connection, or null with the reason in error. On an early return
// the unfinished store is destroyed, and its destructor closes the connection it had taken over.
std::unique_ptr<SqliteStore> SqliteStore::open(const std::shared_ptr<const NSManagedObjectModel>& model,
                                               const std::filesystem::path& host, const std::string& devicePath,
                                               bool migrate, std::optional<NSError>* error) {
    auto store = std::unique_ptr<SqliteStore>(new SqliteStore);
    // The store shares ownership of the model because its layouts and their lookup tables are
    // keyed by pointers into it.
    store->model_ = model;
    store->devicePath_ = devicePath;
    store->layouts_ = layoutsFor(*model);
    for (std::size_t i = 0; i < store->layouts_.size(); ++i) store->layoutIndex_[store->layouts_[i].root] = i;
    auto fail = [&](long code, const std::string& why) -> std::unique_ptr<SqliteStore> {
        setError(error, makeError(code, why, devicePath));
        return nullptr;
    };

    // SQLite opens the side files by name, following links and waiting on a FIFO: whatever stands at
    // their names that is no regular file goes first (the name only), a folder fails the store.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        std::filesystem::path p = host;
        p += suffix;
        struct stat ss {};
        // lstat looks at the name itself, so a link counts as a link even when it leads to a
        // regular file. Regular side files stay, because a genuine journal may still have to be
        // played back below.
        if (::lstat(p.c_str(), &ss) != 0 || S_ISREG(ss.st_mode)) continue;
        if (S_ISDIR(ss.st_mode) || ::unlink(p.c_str()) != 0)
            return fail(NSFileReadCorruptFileError, std::string("The store's side file ") + suffix + " is not a file.");
    }

    struct stat st {};
    if (::lstat(host.c_str(), &st) != 0) {
        // Only a name that does not exist leads to a new store. Any other failure to examine it,
        // such as a folder that may not be searched, must not be taken for an absent file.
        if (errno != ENOENT) return fail(NSFileReadCorruptFileError, "The store file cannot be examined.");
        // A journal left without its database belongs to no store: it must not be played into the new one.
        std::filesystem::path journal = host;
        journal += "-journal";
        struct stat js {};
        if (::lstat(journal.c_str(), &js) == 0 && S_ISREG(js.st_mode)) ::unlink(journal.c_str());
        sqlite3* db = openConnection(host, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (!db) return fail(NSPersistentStoreOperationError, "The store file cannot be created.");
        store->db_ = db;
        // Tables, counters and metadata are made in one transaction, so a file with tables but no
        // metadata cannot result. On failure the message is read while the connection is still
        // open; closing it then drops the unfinished transaction.
        if (!exec(db, "BEGIN") || !createSchema(db, *model, store->layouts_) || !exec(db, "COMMIT")) {
            auto e = store->sqlError("The store's tables cannot be created");
            setError(error, e);
            return nullptr;
        }
        return store;
    }
    if (!S_ISREG(st.st_mode)) return fail(NSFileReadCorruptFileError, "The store is not a regular file.");

    // A rollback journal left by a process that ended during a save is played back first, as every
    // SQLite reader would (one that is no journal is dropped): the read-only look below cannot do it.
    {
        std::filesystem::path journal = host;
        journal += "-journal";
        struct stat js {};
        if (::lstat(journal.c_str(), &js) == 0 && S_ISREG(js.st_mode) && js.st_size > 0) {
            if (sqlite3* rw = openConnection(host, SQLITE_OPEN_READWRITE)) {
                // Opening reads nothing from the file. This first access makes SQLite notice the
                // journal and roll it back, which needs the read-write connection. The result is
                // ignored because the examination below judges the file anyway.
                exec(rw, "PRAGMA schema_version");
                sqlite3_close(rw);
            }
        }
    }

    // Look before touching: read-only, nothing of the file changes.
    std::optional<Metadata> meta;
    {
        sqlite3* ro = openConnection(host, SQLITE_OPEN_READONLY);
        if (!ro) return fail(NSFileReadCorruptFileError, "The store file cannot be opened.");
        bool intact = quickCheck(ro);
        if (intact) meta = readMetadata(ro);
        // The columns are checked only when the hash matches, since a store of another version
        // rightly has other tables than these layouts. Metadata is read only from an intact file,
        // and a missing one makes this false without being dereferenced.
        bool readable = meta && (meta->versionHash != model->versionHash() || schemaReadable(ro, store->layouts_));
        // Closed before the verdicts below, so that none of their early returns leaves the
        // connection open and a migration can replace the file.
        sqlite3_close(ro);
        if (!intact) return fail(NSFileReadCorruptFileError, "The store file is damaged or is not a database.");
        if (!meta) return fail(NSPersistentStoreInvalidTypeError, "The file is not a store of this kind.");
        if (!readable) return fail(NSFileReadCorruptFileError, "The store's tables are damaged.");
    }

    if (meta->versionHash != model->versionHash()) {
        std::shared_ptr<const NSManagedObjectModel> source;
        // The old tables can be understood only with the model that made them, so the file's hash
        // must match one of the other versions this model carries.
        for (const auto& v : model->otherVersions())
            if (v->versionHash() == meta->versionHash) source = v;
        if (!source)
            return fail(NSPersistentStoreIncompatibleVersionHashError,
                        "The model used to open the store is incompatible with the one used to create the store.");
        if (!migrate)
            return fail(NSPersistentStoreIncompatibleVersionHashError,
                        "The store is of an older model version and migration was not asked for.");
        // The mapping is checked before anything is written, so a refusal leaves the old store as
        // it was.
        if (auto why = whyNotInferable(*source, *model)) return fail(NSInferredMappingModelError, "Cannot infer a mapping model: " + *why);
        std::optional<NSError> merr;
        if (!migrateStore(*source, *model, host, devicePath, &merr)) {
            setError(error, merr.value_or(makeError(NSMigrationError, "The migration failed.", devicePath)));
            return nullptr;
        }
    }

    sqlite3* db = openConnection(host, SQLITE_OPEN_READWRITE);
    if (!db) return fail(NSPersistentStoreOperationError, "The store file cannot be opened for writing.");
    store->db_ = db;
    // After a migration meta still describes the old file. At worst this rebuilds indexes that are
    // already in the right order.
    if (meta->collationLanguage != foundation::NSString::collationLanguage()) {
        // Indexes in a localized order were built for another language: rebuild them in this one.
        if (!exec(db, "BEGIN") || !exec(db, "REINDEX NSLOCALIZED") || !exec(db, "REINDEX NSLOCALIZEDCI") ||
            !writeMetadata(db, *model) || !exec(db, "COMMIT")) {
            // The new language is written in the same transaction as the rebuild. After a rollback
            // the file still names the former language, so the next open tries again.
            exec(db, "ROLLBACK");
        }
    }
    return store;
}

// Builds a complete new store beside the old one, copies the rows across with SQL, then renames it
// into place. The caller must first have had whyNotInferable accept the two models and must hold
// no connection to the old file. The temporary file lies in the same folder, so the rename stays
// within one file system.
bool SqliteStore::migrateStore(const NSManagedObjectModel& from, const NSManagedObjectModel& to,
                               const std::filesystem::path& host, const std::string& devicePath,
                               std::optional<NSError>* error) {
    std::filesystem::path tmp = host;
    tmp += ".migration";
    auto removeTmp = [&] {
        for (const char* suffix : {"", "-journal"}) {
            std::filesystem::path p = tmp;
            p += suffix;
            struct stat s {};
            if (::lstat(p.c_str(), &s) == 0 && S_ISREG(s.st_mode)) ::unlink(p.c_str());
        }
    };
    removeTmp();  // what a killed migration left
    auto fail = [&](const std::string& why, sqlite3* db) {
        // The message belongs to the connection and has to be copied before the connection is
        // closed.
        std::string msg = why + (db ? std::string(": ") + sqlite3_errmsg(db) : std::string());
        if (db) sqlite3_close(db);
        removeTmp();
        setError(error, makeError(NSMigrationError, msg, devicePath));
        return false;
    };
    sqlite3* db = openConnection(tmp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE);
    if (!db) return fail("The migration's new store cannot be created", nullptr);
    const auto toLayouts = layoutsFor(to);
    const auto fromLayouts = layoutsFor(from);
    auto fromLayoutOf = [&](const NSEntityDescription& e) -> const TableLayout* {
        for (const auto& t : fromLayouts)
            if (t.root == &e.rootEntity()) return &t;
        return nullptr;
    };
    sqlite3_stmt* attach = nullptr;
    bool attached = sqlite3_prepare_v2(db, "ATTACH DATABASE ? AS src", -1, &attach, nullptr) == SQLITE_OK;
    if (attached) {
        // Binding the path as a parameter spares it any quoting, whatever characters it holds.
        sqlite3_bind_text(attach, 1, host.c_str(), -1, SQLITE_TRANSIENT);
        attached = sqlite3_step(attach) == SQLITE_DONE;
    }
    sqlite3_finalize(attach);
    if (!attached) return fail("The old store cannot be read", db);
    if (!exec(db, "BEGIN") || !createSchema(db, to, toLayouts)) return fail("The new store's tables cannot be made", db);

    // Entity number mapping, old to new, as a CASE expression.
    auto entMap = [&](const std::string& column) {
        // Entity numbers can differ between versions. If Note was 2 and is now 3, the expression
        // contains WHEN 2 THEN 3. An entity missing from the new model gets no branch, so its
        // number becomes NULL.
        std::string s = "CASE " + column;
        for (const auto& e : from.entities())
            if (auto* ne = to.entityNamed(e->name())) s += " WHEN " + std::to_string(e->entityNumber()) + " THEN " + std::to_string(ne->entityNumber());
        return s + " ELSE NULL END";
    };
    for (const auto& t : toLayouts) {
        std::int64_t maxKey = 0;
        std::vector<const NSEntityDescription*> hierarchy{t.root};
        for (std::size_t i = 0; i < hierarchy.size(); ++i)
            for (auto* s : hierarchy[i]->subentities()) hierarchy.push_back(s);
        // Each entity is copied by its own INSERT, because entities sharing a table differ in
        // their columns and in their old and new numbers.
        for (const NSEntityDescription* e : hierarchy) {
            const NSEntityDescription* s = from.entityNamed(e->name());
            if (!s) continue;
            const TableLayout* ft = fromLayoutOf(*s);
            // Keys are copied unchanged, so relationship columns in other rows still lead to the
            // right objects. Only the entity number is replaced.
            std::string cols = "Z_PK, Z_ENT", sel = "Z_PK, " + std::to_string(e->entityNumber());
            std::vector<PlistValue> binds;
            for (const auto& c : t.columns) {
                // Columns declared by a sibling or a sub-entity do not belong to this entity. Left
                // out of the INSERT, they stay NULL.
                if (!e->isKindOfEntity(*c.property->entity())) continue;
                auto si = s->indexOfProperty(c.property->name());
                const NSPropertyDescription* sp = si ? s->properties()[*si] : nullptr;
                // NULL remains the source for a property the old entity lacked, and for a
                // relationship whose destination has changed.
                std::string expr = "NULL";
                auto* a = dynamic_cast<const NSAttributeDescription*>(c.property);
                if (sp && ft) {
                    auto fc = ft->columnOf.find(sp);
                    if (fc != ft->columnOf.end()) {
                        const std::string& src = ft->columns[fc->second].name;
                        if (a) {
                            expr = quoted(src);
                        } else {
                            auto* r = static_cast<const NSRelationshipDescription*>(c.property);
                            auto* sr = static_cast<const NSRelationshipDescription*>(sp);
                            const std::string& srcEnt = ft->columns[fc->second + 1].name;
                            // A key means something only in its destination's table, so it is kept
                            // only if the destination entity has the same name. When the target's
                            // own entity has vanished, the key column turns NULL along with the
                            // entity column, which keeps the pair both set or both empty.
                            if (r->destinationEntity()->name() == sr->destinationEntity()->name())
                                expr = c.entityColumn ? entMap(quoted(srcEnt))
                                                      : "CASE WHEN (" + entMap(quoted(srcEnt)) + ") IS NULL THEN NULL ELSE " + quoted(src) + " END";
                        }
                    }
                }
                // A new attribute becomes COALESCE(NULL, ?) and takes the default. An attribute
                // that existed before is filled as well in rows where it was NULL. Defaults are
                // collected in the order of their question marks, so binds[i] belongs to parameter
                // i + 1.
                if (a && !a->defaultValue().isNull()) {
                    expr = "COALESCE(" + expr + ", ?)";
                    binds.push_back(a->defaultValue());
                }
                cols += ", " + quoted(c.name);
                sel += ", " + expr;
            }
            std::string sql = "INSERT INTO " + quoted(t.table) + " (" + cols + ") SELECT " + sel + " FROM src." + quoted(ft->table) +
                              " WHERE Z_ENT = " + std::to_string(s->entityNumber());
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return fail("The rows of " + e->name() + " cannot be copied", db);
            for (std::size_t i = 0; i < binds.size(); ++i) bindValue(st, static_cast<int>(i + 1), binds[i]);
            // A single step runs the whole INSERT with its SELECT; SQLITE_DONE means that all the
            // rows were copied.
            int rc = sqlite3_step(st);
            sqlite3_finalize(st);
            if (rc != SQLITE_DONE) return fail("The rows of " + e->name() + " cannot be copied", db);
            if (ft) {
                sqlite3_stmt* mx = nullptr;
                // The old counter is carried over so that keys of objects deleted long ago are not
                // handed out again.
                std::string q = "SELECT Z_MAX FROM src.Z_PRIMARYKEY WHERE Z_ENT = " + std::to_string(ft->root->entityNumber());
                if (sqlite3_prepare_v2(db, q.c_str(), -1, &mx, nullptr) == SQLITE_OK && sqlite3_step(mx) == SQLITE_ROW)
                    maxKey = std::max<std::int64_t>(maxKey, sqlite3_column_int64(mx, 0));
                sqlite3_finalize(mx);
            }
        }
        // With an old counter of 12 and a highest copied key of 9 the counter becomes 12, and the
        // next key is 13. IFNULL is needed for an empty table: its highest key is NULL, and MAX
        // with a NULL argument would be NULL too.
        std::string q = "UPDATE Z_PRIMARYKEY SET Z_MAX = MAX(" + std::to_string(maxKey) + ", (SELECT IFNULL(MAX(Z_PK), 0) FROM " +
                        quoted(t.table) + ")) WHERE Z_ENT = " + std::to_string(t.root->entityNumber());
        if (!exec(db, q)) return fail("The new store's keys cannot be set", db);
    }
    if (!exec(db, "COMMIT")) return fail("The new store cannot be written", db);
    // Comes after the commit because SQLite refuses to detach a database inside a transaction.
    exec(db, "DETACH DATABASE src");
    sqlite3_close(db);
    // The one step that replaces the old store: until here it is whole.
    if (::rename(tmp.c_str(), host.c_str()) != 0) return fail("The migrated store cannot replace the old one", nullptr);
    // Syncing the folder makes the rename itself last through a power loss. If the folder cannot
    // be opened the migration still counts as done, since the new store is already in place.
    int dir = ::open(host.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// An entity at any depth leads to its root's table. The lookup is by pointer, so an entity from
// another model object, even one of the same name, makes at() throw.
const TableLayout& SqliteStore::layoutFor(const NSEntityDescription& entity) const {
    return layouts_[layoutIndex_.at(&entity.rootEntity())];
}

// The cache owns the statement: callers reset it but must not finalize it. One text has one
// statement, so asking for the same SQL again while still stepping through it would restart the
// first walk. A statement that fails to prepare gives null and is not cached.
sqlite3_stmt* SqliteStore::prepared(const std::string& sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) {
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return nullptr;
    }
    statements_[sql] = st;
    return st;
}

// Reads the rows of the given keys from the root's table, whichever entity of the hierarchy they
// belong to. Keys without a row are absent from the result, and repeated keys yield one entry.
// After a failure the map may hold the rows read so far, so the caller has to look at error, not
// at the size.
std::map<std::int64_t, std::pair<const NSEntityDescription*, RowValues>> SqliteStore::readRows(
    const NSEntityDescription& root, const std::vector<std::int64_t>& keys, std::optional<NSError>* error) {
    std::map<std::int64_t, std::pair<const NSEntityDescription*, RowValues>> out;
    const TableLayout& t = layoutFor(root);
    std::map<int, const NSEntityDescription*> byNumber;
    for (const auto& e : model_->entities())
        if (&e->rootEntity() == t.root) byNumber[e->entityNumber()] = e.get();
    std::string head = "SELECT Z_PK, Z_ENT";
    for (const auto& c : t.columns) head += ", " + quoted(c.name);
    head += " FROM " + quoted(t.table) + " WHERE Z_PK IN (";
    // Keys go in groups of 100: 250 keys make queries of 100, 100 and 50. The text depends only on
    // the table and the group's size, so full groups reuse one cached statement.
    for (std::size_t from = 0; from < keys.size(); from += 100) {
        std::size_t n = std::min<std::size_t>(100, keys.size() - from);
        std::string sql = head;
        for (std::size_t i = 0; i < n; ++i) sql += i ? ",?" : "?";
        sql += ")";
        sqlite3_stmt* st = prepared(sql);
        if (!st) {
            setError(error, sqlError("The rows cannot be read"));
            return out;
        }
        for (std::size_t i = 0; i < n; ++i) sqlite3_bind_int64(st, static_cast<int>(i + 1), keys[from + i]);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            auto ent = byNumber.find(sqlite3_column_int(st, 1));
            if (ent == byNumber.end()) continue;  // a row of no entity of this model: not a record
            const NSEntityDescription* e = ent->second;
            // Values stand in the order of the entity's properties, the order write expects. A
            // to-many relationship has no column, and its place stays null.
            RowValues values(e->properties().size());
            for (std::size_t pi = 0; pi < e->properties().size(); ++pi) {
                const auto* p = e->properties()[pi];
                auto ci = t.columnOf.find(p);
                if (ci == t.columnOf.end()) continue;
                // The 2 skips Z_PK and Z_ENT, which the query selects ahead of the layout's
                // columns.
                int col = static_cast<int>(ci->second) + 2;
                if (auto* a = dynamic_cast<const NSAttributeDescription*>(p)) {
                    values[pi] = readAttribute(st, col, a->attributeType());
                } else if (sqlite3_column_type(st, col) != SQLITE_NULL && sqlite3_column_type(st, col + 1) != SQLITE_NULL) {
                    // A relationship is held as a pair, the key first and then the entity number;
                    // write takes it apart in the same order. If either column is NULL the
                    // relationship reads as empty.
                    values[pi] = PlistValue(PlistValue::Array{PlistValue(static_cast<long long>(sqlite3_column_int64(st, col))),
                                                              PlistValue(static_cast<long long>(sqlite3_column_int64(st, col + 1)))});
                }
            }
            out[sqlite3_column_int64(st, 0)] = {e, std::move(values)};
        }
        if (rc != SQLITE_DONE) setError(error, sqlError("The rows cannot be read"));
        sqlite3_reset(st);
    }
    return out;
}

// Finds the members by searching the inverse's key column. No result means that the inverse has no
// column, as when it is itself to-many, or that the query failed; an empty list means that nothing
// is related. The query sets no order, so the caller must not count on one.
std::optional<std::vector<ManagedObjectList::Row>> SqliteStore::toManyRows(const NSRelationshipDescription& relationship,
                                                                           std::int64_t key) {
    const NSRelationshipDescription* inverse = relationship.inverseRelationship();
    const NSEntityDescription* dest = relationship.destinationEntity();
    const TableLayout& t = layoutFor(*dest);
    auto ci = t.columnOf.find(inverse);
    if (ci == t.columnOf.end()) return std::nullopt;
    // The table also holds other entities of the hierarchy, so rows are limited to the destination
    // and its sub-entities. Their numbers are fixed by the model and may stand in the text, while
    // the key is bound so that the statement can be reused.
    std::string sql = "SELECT Z_PK, Z_ENT FROM " + quoted(t.table) + " WHERE " + quoted(t.columns[ci->second].name) + " = ? AND Z_ENT IN (" +
                      numberList(*dest) + ")";
    sqlite3_stmt* st = prepared(sql);
    if (!st) return std::nullopt;
    sqlite3_bind_int64(st, 1, key);
    std::vector<ManagedObjectList::Row> rows;
    std::map<int, const NSEntityDescription*> byNumber;
    for (const auto& e : model_->entities()) byNumber[e->entityNumber()] = e.get();
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        auto e = byNumber.find(sqlite3_column_int(st, 1));
        if (e != byNumber.end()) rows.push_back({e->second, sqlite3_column_int64(st, 0)});
    }
    sqlite3_reset(st);
    // An error partway discards the rows gathered so far, so a short list is not mistaken for the
    // full one.
    if (rc != SQLITE_DONE) return std::nullopt;
    return rows;
}

// Reserves n consecutive keys and returns the first. With the counter at 10 and n = 3 it moves to
// 13, and 13 - 3 + 1 = 11 is returned, for the keys 11, 12 and 13. The entity must be a root,
// since only roots have a counter row; for another one the result is empty.
std::optional<std::int64_t> SqliteStore::allocateKeys(const NSEntityDescription& root, std::int64_t n) {
    sqlite3_stmt* st = prepared("UPDATE Z_PRIMARYKEY SET Z_MAX = Z_MAX + ? WHERE Z_ENT = ? RETURNING Z_MAX");
    if (!st) return std::nullopt;
    sqlite3_bind_int64(st, 1, n);
    sqlite3_bind_int(st, 2, root.entityNumber());
    std::optional<std::int64_t> last;
    if (sqlite3_step(st) == SQLITE_ROW) last = sqlite3_column_int64(st, 0);
    // The first row does not end the statement. Stepping until no row is left lets the update run
    // to completion before the reset.
    while (sqlite3_step(st) == SQLITE_ROW) {
    }
    sqlite3_reset(st);
    if (!last) return std::nullopt;
    return *last - n + 1;
}

bool SqliteStore::begin(std::optional<NSError>* error) {
    // IMMEDIATE takes the write lock at once, so a store that another connection is writing to
    // fails here, after the busy wait, and not in the middle of the save.
    if (exec(db_, "BEGIN IMMEDIATE")) return true;
    setError(error, sqlError("The save cannot begin"));
    return false;
}

bool SqliteStore::commit(std::optional<NSError>* error) {
    if (exec(db_, "COMMIT")) return true;
    // The message is taken before the rollback, which would replace it. The rollback is needed
    // because a failed COMMIT can leave the transaction open, and the next BEGIN would then fail.
    setError(error, sqlError("The save cannot be written"));
    exec(db_, "ROLLBACK");
    return false;
}

// The result is ignored: after some errors SQLite has already rolled back by itself, and this call
// then finds no transaction to end.
void SqliteStore::rollback() { exec(db_, "ROLLBACK"); }

// Writes inserts, then updates, then deletes, and stops at the first failure. It neither begins
// nor ends a transaction: the caller calls begin first, and after a false result must call
// rollback to undo the rows already written.
bool SqliteStore::write(const std::vector<Write>& inserts, const std::vector<Write>& updates,
                        const std::vector<std::pair<const NSEntityDescription*, std::int64_t>>& deletes,
                        std::optional<NSError>* error) {
    // Binds every column of the table, because all entities of a hierarchy share the same
    // statement text; columns foreign to the row's entity get NULL. The first position is 3 in an
    // INSERT, after key and entity number, and 1 in an UPDATE.
    auto bindRow = [&](sqlite3_stmt* st, const TableLayout& t, const Write& w, int first) {
        for (std::size_t ci = 0; ci < t.columns.size(); ++ci) {
            const auto& c = t.columns[ci];
            int pos = first + static_cast<int>(ci);
            if (!w.entity->isKindOfEntity(*c.property->entity())) {
                sqlite3_bind_null(st, pos);
                continue;
            }
            const PlistValue& v = (*w.values)[*w.entity->indexOfProperty(c.property->name())];
            if (dynamic_cast<const NSAttributeDescription*>(c.property)) {
                bindValue(st, pos, v);
            } else if (auto* a = v.asArray(); a && a->size() == 2) {
                // Takes the pair made by readRows apart: element 1 fills the entity column,
                // element 0 the key column. Any other value clears both.
                sqlite3_bind_int64(st, pos, (*a)[c.entityColumn ? 1 : 0].integerValue());
            } else {
                sqlite3_bind_null(st, pos);
            }
        }
    };
    for (const auto& w : inserts) {
        const TableLayout& t = layoutFor(*w.entity);
        std::string sql = "INSERT INTO " + quoted(t.table) + " (Z_PK, Z_ENT";
        for (const auto& c : t.columns) sql += ", " + quoted(c.name);
        sql += ") VALUES (?, ?";
        for (std::size_t i = 0; i < t.columns.size(); ++i) sql += ", ?";
        sql += ")";
        sqlite3_stmt* st = prepared(sql);
        if (!st) return setError(error, sqlError("The new rows cannot be written")), false;
        sqlite3_bind_int64(st, 1, w.key);
        sqlite3_bind_int(st, 2, w.entity->entityNumber());
        bindRow(st, t, w, 3);
        int rc = sqlite3_step(st);
        // Resetting before the error is read loses nothing, since sqlite3_reset reports the failed
        // step's error again. It also leaves the cached statement ready for the next row.
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) return setError(error, sqlError("A new row cannot be written")), false;
    }
    for (const auto& w : updates) {
        const TableLayout& t = layoutFor(*w.entity);
        std::string sql = "UPDATE " + quoted(t.table) + " SET ";
        // All columns are set, not just the changed ones, so the values must be complete: one left
        // null overwrites what the row held. Z_ENT is not among them, as a row keeps its entity.
        for (std::size_t i = 0; i < t.columns.size(); ++i) sql += (i ? ", " : "") + quoted(t.columns[i].name) + " = ?";
        // Without columns the text would have an empty SET list, which is no valid SQL, and there
        // is nothing to change anyway.
        if (t.columns.empty()) continue;
        sql += " WHERE Z_PK = ?";
        sqlite3_stmt* st = prepared(sql);
        if (!st) return setError(error, sqlError("The changed rows cannot be written")), false;
        bindRow(st, t, w, 1);
        // The key's placeholder follows those of the columns: with four columns it is the fifth.
        sqlite3_bind_int64(st, static_cast<int>(t.columns.size()) + 1, w.key);
        int rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) return setError(error, sqlError("A changed row cannot be written")), false;
    }
    // Deleting a key that has no row also ends in SQLITE_DONE and counts as success. Relationship
    // columns of other rows that hold the key are not touched here; they change only through
    // updates passed in by the caller.
    for (const auto& [entity, key] : deletes) {
        const TableLayout& t = layoutFor(*entity);
        sqlite3_stmt* st = prepared("DELETE FROM " + quoted(t.table) + " WHERE Z_PK = ?");
        if (!st) return setError(error, sqlError("The deleted rows cannot be removed")), false;
        sqlite3_bind_int64(st, 1, key);
        int rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) return setError(error, sqlError("A deleted row cannot be removed")), false;
    }
    return true;
}

}  // namespace coredata
