// Fetch requests as SQL: the predicate becomes the WHERE clause, the sort descriptors the ORDER BY
// (with the comparisons as collations), key paths become columns or sub-queries.

#include <map>

#include "SqliteStore.h"
#include "coredata/NSManagedObject.h"
#include "coredata/NSManagedObjectID.h"
#include "coredata/NSPersistentStoreCoordinator.h"
#include "KeyPath.h"

namespace coredata {

using foundation::NSError;
using foundation::PlistValue;

namespace {

std::string quoted(const std::string& identifier) { return "\"" + identifier + "\""; }

// Appends the number of the entity and, depth first, those of all entities below it, for use in
// Z_ENT IN (...). An entity 2 with sub-entities 3 and 4 gives "2,3,4".
void collectNumbers(const NSEntityDescription& e, std::string& out) {
    out += (out.empty() ? "" : ",") + std::to_string(e.entityNumber());
    for (auto* s : e.subentities()) collectNumbers(*s, out);
}

}  // namespace

// A statement's text with its constants. binds has to hold one value for each "?" in sql, in the
// order they stand in the text, because the values are bound by position.
struct SqliteStore::Query {
    std::string sql;
    std::vector<PlistValue> binds;
    // False when a sort descriptor could not be put into SQL. The text then has no ORDER BY at all
    // and the rows come in no promised order.
    bool sortedInStore = true;
    // The section's value is the last column selected, after the key and, where it is read, the
    // entity number.
    bool hasSection = false;
    // Every row is of the fetched entity (it has no sub-entities): the entity number is not read.
    bool oneEntity = false;
};

namespace {

// Turns key paths and predicate nodes into SQL text, appending constants to binds as their "?" is
// written. The outer table is t0 and each sub-query takes the next alias, t1, t2 and so on. When a
// method returns none, failure says why.
struct Builder {
    Builder(SqliteStore& s, std::vector<PlistValue>& b) : store(s), binds(b) {}
    SqliteStore& store;
    std::vector<PlistValue>& binds;
    int aliases = 0;
    std::string failure;

    // Object means that the SQL yields a record's key (Z_PK), which has a meaning only beside keys
    // of the same root entity.
    enum class Kind { Value, Object };
    // What a value compares as in memory: values of two different sorts are never equal nor ordered.
    enum class Sort { Unknown, Text, Number, Date, Data };
    struct Expr {
        std::string sql;
        Kind kind = Kind::Value;
        const NSEntityDescription* entity = nullptr;  // of the objects, for Kind::Object
        Sort sort = Sort::Unknown;
    };

    static Sort sortOf(NSAttributeType t) {
        switch (t) {
            case NSAttributeType::String: return Sort::Text;
            case NSAttributeType::Date: return Sort::Date;
            case NSAttributeType::Binary: return Sort::Data;
            default: return Sort::Number;
        }
    }
    // Nil, an object and a set have no attribute value and give Unknown, which switches off the
    // check for differing sorts in node().
    static Sort sortOf(const Value& v) {
        const PlistValue* a = v.attribute();
        if (!a) return Sort::Unknown;
        if (a->isString()) return Sort::Text;
        if (a->isNumber()) return Sort::Number;
        if (a->kind() == PlistValue::Kind::Date) return Sort::Date;
        if (a->kind() == PlistValue::Kind::Data) return Sort::Data;
        return Sort::Unknown;
    }

    // Translates path from component at onwards, for a row of entity known as alias; at must be
    // within path. Each to-one step wraps the rest in a sub-query: "id3tag.album" becomes (SELECT
    // t1.album FROM the destination's table t1 WHERE t1.Z_PK = t0.id3tag), with the layout's
    // column names. A nil relationship on the way finds no row, so the whole path is NULL. No
    // binds are added here, and buildQuery and node() rely on that.
    std::optional<Expr> keyPath(const NSEntityDescription& entity, const std::string& alias,
                                const std::vector<std::string>& path, std::size_t at = 0) {
        const std::string& key = path[at];
        const bool last = at + 1 == path.size();
        const TableLayout& t = store.layoutFor(entity);
        if (key == "self" && last) return Expr{alias + ".Z_PK", Kind::Object, &entity};
        auto index = entity.indexOfProperty(key);
        if (!index) {
            failure = "the key path " + key + " is not a property of " + entity.name();
            return std::nullopt;
        }
        const auto* p = entity.properties()[*index];
        if (const auto* a = dynamic_cast<const NSAttributeDescription*>(p)) {
            if (!last) {
                failure = "the key path goes on after the attribute " + key;
                return std::nullopt;
            }
            return Expr{alias + "." + quoted(t.columns[t.columnOf.at(p)].name), Kind::Value, nullptr, sortOf(a->attributeType())};
        }
        auto* r = static_cast<const NSRelationshipDescription*>(p);
        const NSEntityDescription* dest = r->destinationEntity();
        const TableLayout& dt = store.layoutFor(*dest);
        if (r->isToMany()) {
            if (at + 2 != path.size() || path[at + 1] != "@count") {
                failure = "a to-many key path is only counted (@count) here";
                return std::nullopt;
            }
            // Counts from the other side: the inverse relationship's column in the destination's
            // table holds this row's key. The Z_ENT list keeps out rows of that table that belong
            // to neither the destination nor its sub-entities. With no rows the result is 0, not
            // NULL, so "@count = 0" works.
            std::string a = "t" + std::to_string(++aliases), ents;
            collectNumbers(*dest, ents);
            const auto& inv = dt.columns[dt.columnOf.at(r->inverseRelationship())].name;
            return Expr{"(SELECT COUNT(*) FROM " + quoted(dt.table) + " " + a + " WHERE " + a + "." + quoted(inv) + " = " +
                            alias + ".Z_PK AND " + a + ".Z_ENT IN (" + ents + "))",
                        Kind::Value, nullptr, Sort::Number};
        }
        const std::string fk = alias + "." + quoted(t.columns[t.columnOf.at(r)].name);
        // A path that ends on a to-one needs no sub-query, as the column already holds the other
        // record's key, ready to compare with a Z_PK.
        if (last) return Expr{fk, Kind::Object, dest};
        std::string a = "t" + std::to_string(++aliases);
        auto inner = keyPath(*dest, a, path, at + 1);
        if (!inner) return std::nullopt;
        if (inner->kind == Kind::Object && path[at + 1] != "self") {
            // A further to-one: the sub-query's value is that key.
        }
        // Only the text is wrapped. Kind, entity and sort stay those of the path's last component,
        // which is what the comparison has to be checked against.
        inner->sql = "(SELECT " + inner->sql + " FROM " + quoted(dt.table) + " " + a + " WHERE " + a + ".Z_PK = " + fk + ")";
        return inner;
    }

    // A constant for a comparison with an expression of kind.
    std::optional<std::string> constant(const Value& v, const Expr& against) {
        // Nil is written into the text and takes no bind. The IS and IS NOT that node() uses for
        // equality make it match rows without a value.
        if (v.isNil()) return std::string("NULL");
        if (auto obj = v.object()) {
            if (against.kind != Kind::Object) {
                failure = "an object is compared with a value";
                return std::nullopt;
            }
            const auto& id = obj->objectID();
            if (!id || id->isTemporaryID() || (against.entity && &id->entity().rootEntity() != &against.entity->rootEntity()))
                return std::string("-1");  // an unsaved or unrelated object: no row has that key
            binds.emplace_back(static_cast<long long>(id->primaryKey()));
            return std::string("?");
        }
        if (v.isObjectSet()) {
            failure = "a set of objects is not a comparison constant";
            return std::nullopt;
        }
        binds.push_back(v.plist());
        return std::string("?");
    }

    // Gives an SQL condition for the predicate tree below n, or none with failure set. One part
    // that cannot be translated fails the whole predicate, since leaving it out would change which
    // rows match.
    std::optional<std::string> node(const NSEntityDescription& entity, const PredicateNode& n) {
        using K = PredicateNode::Kind;
        switch (n.kind) {
            case K::True: return std::string("1");
            case K::False: return std::string("0");
            case K::Not: {
                auto c = node(entity, *n.children[0]);
                if (!c) return std::nullopt;
                // A comparison with NULL is NULL in SQL and false in memory; under NOT it must be false.
                return "NOT IFNULL((" + *c + "), 0)";
            }
            case K::And:
            case K::Or: {
                std::string out;
                for (auto& child : n.children) {
                    auto c = node(entity, *child);
                    if (!c) return std::nullopt;
                    // Each child gets its own parentheses, so an OR inside an AND keeps its
                    // grouping: (a OR b) AND c becomes ((a) OR (b)) AND (c). The node must have a
                    // child, as an empty string is no condition.
                    out += (out.empty() ? "" : (n.kind == K::And ? " AND " : " OR ")) + ("(" + *c + ")");
                }
                return out;
            }
            case K::Comparison: break;
        }
        // Without another side the constant is checked against a default Expr, which is a plain
        // value. An object constant on the left of another constant therefore fails the predicate.
        auto side = [&](const PredicateNode::Operand& o, const Expr* other) -> std::optional<Expr> {
            if (o.isKeyPath) return keyPath(entity, "t0", o.keyPath);
            auto c = constant(o.constant, other ? *other : Expr{});
            if (!c) return std::nullopt;
            return Expr{*c, o.constant.object() ? Kind::Object : Kind::Value, nullptr, sortOf(o.constant)};
        };
        // Remembered so that the constants of this comparison can be taken back if its text is
        // thrown away below.
        const std::size_t bindsBefore = binds.size();
        // Key paths first, so a constant knows what it is compared with.
        std::optional<Expr> l, r;
        // Translating the right side first does not upset the order of the binds: it happens only
        // when that side is a key path, which adds none. Two constants are taken left to right, as
        // they stand in the text.
        if (n.lhs.isKeyPath || !n.rhs.isKeyPath) {
            l = side(n.lhs, nullptr);
            if (!l) return std::nullopt;
            r = side(n.rhs, &*l);
        } else {
            r = side(n.rhs, nullptr);
            if (!r) return std::nullopt;
            l = side(n.lhs, &*r);
        }
        if (!l || !r) return std::nullopt;
        using O = PredicateNode::Operator;
        // Where the values can never be equal nor ordered in memory, SQL must not compare them either:
        // SQLite would convert a text and a number into each other by the column's affinity ("10" = 10),
        // and compare a record's key with a number or with another entity's key. Only both sides being
        // nil is then "equal"; a constant side is never nil here.
        const bool isObject[] = {l->kind == Kind::Object, r->kind == Kind::Object};
        const bool nilConstant[] = {!n.lhs.isKeyPath && n.lhs.constant.isNil(), !n.rhs.isKeyPath && n.rhs.constant.isNil()};
        const bool stringOperator = n.op == O::BeginsWith || n.op == O::EndsWith || n.op == O::Contains;
        // A numeric attribute compared with the string "10" is Number against Text, hence
        // incomparable. An object constant has no entity here, so the root entity check is for two
        // key paths; constant() has already turned an unrelated object into -1.
        bool incomparable = (l->sort != Sort::Unknown && r->sort != Sort::Unknown && l->sort != r->sort) ||
                            (isObject[0] != isObject[1] && !nilConstant[0] && !nilConstant[1]) ||
                            (isObject[0] && isObject[1] && l->entity && r->entity && &l->entity->rootEntity() != &r->entity->rootEntity());
        // Records are equal or not, but have no order: any other operator on a key would compare
        // row numbers.
        if ((isObject[0] || isObject[1]) && n.op != O::Equal && n.op != O::NotEqual) incomparable = true;
        if (stringOperator && (l->sort != Sort::Text || r->sort != Sort::Text) && !nilConstant[0] && !nilConstant[1]) incomparable = true;
        if (incomparable) {
            // The text with the "?" is not used, so its values have to go too, or each later
            // constant would be bound one place off.
            binds.resize(bindsBefore);
            // Ordering and string operators are false for such a pair. With a constant on one
            // side, = is false and != true for every row; between two key paths the answer depends
            // on whether both are NULL.
            if (n.op != O::Equal && n.op != O::NotEqual) return std::string("0");
            if (!n.lhs.isKeyPath || !n.rhs.isKeyPath) return std::string(n.op == O::NotEqual ? "1" : "0");
            const std::string bothNil = "(" + l->sql + " IS NULL AND " + r->sql + " IS NULL)";
            return n.op == O::Equal ? bothNil : "NOT " + bothNil;
        }
        // Texts compare as in memory: by UTF-16 code units with canonically equivalent forms equal, not
        // by their UTF-8 bytes.
        const bool text = l->sort == Sort::Text || r->sort == Sort::Text;
        // The suffix stands after the right operand but, being an explicit COLLATE, decides how
        // the whole comparison is done, whatever collation the columns have.
        const std::string ci = n.caseInsensitive ? " COLLATE NSCASEINSENSITIVE" : (text ? " COLLATE NSCOMPARE" : "");
        switch (n.op) {
            // IS and IS NOT treat NULL as a value and always give 0 or 1. For a row without a
            // title, title != "a" is true; with <> it would be NULL and the row would be lost.
            case O::Equal: return "(" + l->sql + " IS " + r->sql + ci + ")";
            case O::NotEqual: return "(" + l->sql + " IS NOT " + r->sql + ci + ")";
            case O::Less: return "(" + l->sql + " < " + r->sql + ci + ")";
            case O::LessOrEqual: return "(" + l->sql + " <= " + r->sql + ci + ")";
            case O::Greater: return "(" + l->sql + " > " + r->sql + ci + ")";
            case O::GreaterOrEqual: return "(" + l->sql + " >= " + r->sql + ci + ")";
            case O::BeginsWith:
            case O::EndsWith:
            case O::Contains: {
                // These numbers are a contract with the function registered as ns_match, which
                // tests for 0 and 1 and takes anything else as CONTAINS.
                int op = n.op == O::BeginsWith ? 0 : (n.op == O::EndsWith ? 1 : 2);
                return "ns_match(" + std::to_string(op) + ", " + (n.caseInsensitive ? "1" : "0") + ", " + l->sql + ", " + r->sql + ")";
            }
        }
        return std::nullopt;
    }
};

}  // namespace

// Puts the statement together from separate Builders for the section column, the predicate and
// each sort key. They fail differently: a predicate that cannot be translated fails the query, a
// section path only leaves hasSection false, and a sort key only clears sortedInStore.
std::optional<SqliteStore::Query> SqliteStore::buildQuery(const NSFetchRequest& request,
                                                          const std::vector<std::string>* sectionSource, bool countOnly,
                                                          std::optional<NSError>* error) {
    const NSEntityDescription& entity = *request.entity();
    const TableLayout& t = layoutFor(entity);
    Query q;
    Builder b(*this, q.binds);
    std::string ents;
    collectNumbers(entity, ents);
    q.oneEntity = entity.subentities().empty();
    std::string select = countOnly ? "SELECT COUNT(*)" : (q.oneEntity ? "SELECT t0.Z_PK" : "SELECT t0.Z_PK, t0.Z_ENT");
    std::vector<PlistValue> selectBinds;
    if (sectionSource && !countOnly) {
        Builder sb(*this, selectBinds);
        auto e = sb.keyPath(entity, "t0", *sectionSource);
        if (e && e->kind == Builder::Kind::Value) {
            select += ", " + e->sql;
            q.hasSection = true;
        }
    }
    // Needed even for an entity without sub-entities, since the filter is what keeps other
    // entities' rows in the same table out of the result.
    std::string where = " WHERE t0.Z_ENT IN (" + ents + ")";
    if (request.predicate()) {
        auto w = b.node(entity, request.predicate()->root());
        if (!w) {
            if (error) {
                NSError e;
                e.domain = foundation::NSCocoaErrorDomain;
                e.code = NSPersistentStoreOperationError;
                e.localizedDescription = "The predicate cannot be run by the store: " + b.failure;
                *error = e;
            }
            return std::nullopt;
        }
        where += " AND (" + *w + ")";
    }
    std::string order;
    if (!countOnly) {
        for (const auto& s : request.sortDescriptors()) {
            // Stays empty, as key paths add no binds, and is therefore dropped. A sort expression
            // that did bind something would need its values after those of the WHERE clause.
            std::vector<PlistValue> sortBinds;
            Builder ob(*this, sortBinds);
            auto coll = collationForSelector(s->selector());
            auto e = coll ? ob.keyPath(entity, "t0", splitKeyPath(s->key())) : std::nullopt;
            if (!e || e->kind != Builder::Kind::Value) {
                // One key that cannot be sorted by, for an unknown selector, a bad path or a path
                // to an object, gives up the whole ORDER BY, including the keys already added.
                // Sorting by the first keys alone would pass off a partial order as the requested
                // one.
                q.sortedInStore = false;
                order.clear();
                break;
            }
            order += (order.empty() ? " ORDER BY " : ", ") + e->sql + " COLLATE " + *coll + (s->ascending() ? " ASC" : " DESC");
        }
        // No tie-break on the key: an order the index already holds then needs no sorting (a tie-break
        // would make SQLite compare neighbouring values, one collation call per row).
    }
    q.sql = select + " FROM " + quoted(t.table) + " t0" + where + order;
    // The SELECT list stands before the WHERE clause in the text, so its values have to come
    // first.
    q.binds.insert(q.binds.begin(), selectBinds.begin(), selectBinds.end());
    return q;
}

// Runs the request and collects keys, not objects, in the order of the rows. For an entity with
// sub-entities, rows.entities runs parallel to rows.keys; otherwise rows.entity holds for all of
// them. Section names are worked out in the same pass, so the rows need not be read again for
// them.
std::optional<SqliteStore::FetchResult> SqliteStore::fetch(const NSFetchRequest& request,
                                                           const std::vector<std::string>* sectionSource,
                                                           const SectionNamer* namer, std::optional<NSError>* error) {
    auto q = buildQuery(request, sectionSource, false, error);
    if (!q) return std::nullopt;
    sqlite3_stmt* st = prepared(q->sql);
    if (!st) {
        if (error) *error = sqlError("The fetch cannot be prepared");
        return std::nullopt;
    }
    for (std::size_t i = 0; i < q->binds.size(); ++i) {
        const PlistValue& v = q->binds[i];
        // SQLite numbers its parameters from 1.
        int pos = static_cast<int>(i + 1);
        switch (v.kind()) {
            case PlistValue::Kind::Null: sqlite3_bind_null(st, pos); break;
            case PlistValue::Kind::Boolean: sqlite3_bind_int(st, pos, v.boolValue()); break;
            case PlistValue::Kind::Integer: sqlite3_bind_int64(st, pos, v.integerValue()); break;
            case PlistValue::Kind::Real: sqlite3_bind_double(st, pos, v.doubleValue()); break;
            case PlistValue::Kind::String: sqlite3_bind_text(st, pos, v.asString()->c_str(), -1, SQLITE_TRANSIENT); break;
            case PlistValue::Kind::Date: sqlite3_bind_double(st, pos, v.asDate()->secondsSinceReferenceDate); break;
            default: sqlite3_bind_null(st, pos); break;
        }
    }
    // Entities by number (1 upwards): a long fetch of several entities looks one up per row.
    std::vector<const NSEntityDescription*> byNumber(model_->entities().size() + 1, nullptr);
    // The entity numbers index the table directly, which needs them to run from 1 to the number of
    // entities without gaps; slot 0 stays null.
    for (const auto& e : model_->entities()) byNumber[static_cast<std::size_t>(e->entityNumber())] = e.get();
    FetchResult out;
    out.sortedInStore = q->sortedInStore;
    out.hasSections = q->hasSection && namer;
    if (q->oneEntity) out.rows.entity = request.entity();
    // Column 0 is the key. The entity number takes column 1 only when it is selected, which moves
    // the section value to 2.
    const int sectionColumn = q->oneEntity ? 1 : 2;
    // Sections as runs: a row whose value (or the beginning its name depends on) equals the one before
    // is in the same section without naming it.
    std::string previous;
    bool previousText = false;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (!q->oneEntity) {
            const int number = sqlite3_column_int(st, 1);
            const NSEntityDescription* e = number > 0 && static_cast<std::size_t>(number) < byNumber.size() ? byNumber[static_cast<std::size_t>(number)] : nullptr;
            // Skipped before the key is added, so that keys and entities stay the same length.
            if (!e) continue;
            out.rows.entities.push_back(e);
        }
        out.rows.keys.push_back(sqlite3_column_int64(st, 0));
        if (!out.hasSections) continue;
        SectionCell cell;
        const int type = sqlite3_column_type(st, sectionColumn);
        if (type == SQLITE_TEXT) {
            cell.text = std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(st, sectionColumn)),
                                         static_cast<std::size_t>(sqlite3_column_bytes(st, sectionColumn)));
            // If leadingPart gives 1 for both "Abba" and "Air", both shorten to "A" and the second
            // row joins the run without a call to the namer. The length is capped at that of the
            // text.
            const std::string_view same =
                namer->leadingPart ? cell.text.substr(0, std::min(cell.text.size(), namer->leadingPart(cell.text))) : cell.text;
            if (previousText && same == previous && !out.sectionRuns.empty()) continue;
            cell.isText = true;
            // Copied, because the bytes that cell.text points to belong to SQLite and last only
            // until the next step.
            previous.assign(same);
            previousText = true;
        } else {
            // A number or NULL is named on every row, and a text after it is not compared with the
            // older text in previous.
            previousText = false;
            if (type == SQLITE_INTEGER) cell.number = PlistValue(static_cast<long long>(sqlite3_column_int64(st, sectionColumn)));
            else if (type == SQLITE_FLOAT) cell.number = PlistValue(sqlite3_column_double(st, sectionColumn));
        }
        std::string name = namer->name(cell);
        // A run is the index of its first row and its name: rows named A, A, B give (0, A) and (2,
        // B). Only the last run is looked at, so a name that returns later, as in A, B, A, starts
        // a new run.
        if (out.sectionRuns.empty() || out.sectionRuns.back().second != name) out.sectionRuns.emplace_back(out.rows.size() - 1, std::move(name));
    }
    sqlite3_reset(st);
    // Any end other than SQLITE_DONE fails the fetch and drops the rows read so far, so a caller
    // never takes part of a result for all of it.
    if (rc != SQLITE_DONE) {
        if (error) *error = sqlError("The fetch failed");
        return std::nullopt;
    }
    return out;
}

// Uses the same WHERE clause as fetch(), but with countOnly set there is no section column and no
// ORDER BY, so an unsupported sort key plays no part.
std::optional<std::size_t> SqliteStore::count(const NSFetchRequest& request, std::optional<NSError>* error) {
    auto q = buildQuery(request, nullptr, true, error);
    if (!q) return std::nullopt;
    sqlite3_stmt* st = prepared(q->sql);
    if (!st) {
        if (error) *error = sqlError("The count cannot be prepared");
        return std::nullopt;
    }
    for (std::size_t i = 0; i < q->binds.size(); ++i) {
        const PlistValue& v = q->binds[i];
        int pos = static_cast<int>(i + 1);
        if (v.asString()) sqlite3_bind_text(st, pos, v.asString()->c_str(), -1, SQLITE_TRANSIENT);
        else if (v.kind() == PlistValue::Kind::Real) sqlite3_bind_double(st, pos, v.doubleValue());
        else if (v.isNull()) sqlite3_bind_null(st, pos);
        else sqlite3_bind_int64(st, pos, v.integerValue());
    }
    std::optional<std::size_t> n;
    // COUNT(*) gives one row even when nothing matches, so a step without a row is a failure, and
    // n stays empty to tell it from a count of 0.
    if (sqlite3_step(st) == SQLITE_ROW) n = static_cast<std::size_t>(sqlite3_column_int64(st, 0));
    sqlite3_reset(st);
    if (!n && error) *error = sqlError("The count failed");
    return n;
}

}  // namespace coredata
