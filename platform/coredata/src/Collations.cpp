/*
 * Gives a SQLite connection the string comparisons and searches of foundation::NSString, so that
 * ORDER BY and WHERE in the store follow the same rules as code that calls NSString in memory.
 * registerCollations has to run on a connection before a statement that names one of these
 * collations or ns_match is prepared on it. collationForSelector then maps a sort selector to its
 * collation through the same table, and returns none for a selector the table lacks.
 */
#include <map>

#include "SqliteStore.h"
#include "foundation/NSString.h"

namespace coredata {

namespace {

using Compare = foundation::NSComparisonResult (*)(std::string_view, std::string_view);

// The comparison is a template argument because the callback gets no context here: each instance
// is a plain function that SQLite can call by pointer.
template <Compare compare>
int collate(void*, int na, const void* a, int nb, const void* b) {
    return static_cast<int>(compare(std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(na)),
                                    std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(nb))));
}

struct Collation {
    const char* selector;
    const char* name;
    int (*fn)(void*, int, const void*, int, const void*);
};
const Collation kCollations[] = {
    {"compare:", "NSCOMPARE", collate<&foundation::NSString::compare>},
    {"caseInsensitiveCompare:", "NSCASEINSENSITIVE", collate<&foundation::NSString::caseInsensitiveCompare>},
    {"localizedCompare:", "NSLOCALIZED", collate<&foundation::NSString::localizedCompare>},
    {"localizedCaseInsensitiveCompare:", "NSLOCALIZEDCI", collate<&foundation::NSString::localizedCaseInsensitiveCompare>},
};

// ns_match(op, caseInsensitive, text, search): BEGINSWITH (0), ENDSWITH (1), CONTAINS (2) as the
// platform's string search does them.
void match(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // A nil on either side is no match, answered as 0 and not as NULL.
    if (sqlite3_value_type(argv[2]) == SQLITE_NULL || sqlite3_value_type(argv[3]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const int op = sqlite3_value_int(argv[0]);
    const bool ci = sqlite3_value_int(argv[1]) != 0;
    auto text = [](sqlite3_value* v) {
        // The text is fetched before its length: sqlite3_value_text may convert the value, and the
        // byte count has to be that of the converted text.
        const unsigned char* p = sqlite3_value_text(v);
        return std::string_view(reinterpret_cast<const char*>(p ? p : reinterpret_cast<const unsigned char*>("")),
                                static_cast<std::size_t>(sqlite3_value_bytes(v)));
    };
    const std::string_view s = text(argv[2]), q = text(argv[3]);
    using O = foundation::NSStringCompareOptions;
    O options = ci ? O::CaseInsensitiveSearch : O::None;
    if (op == 0) options = options | O::AnchoredSearch;
    // Anchored and backwards together tie the match to the end: "song.mp3" ends with "mp3",
    // "mp3.txt" does not.
    if (op == 1) options = options | O::AnchoredSearch | O::BackwardsSearch;
    // An empty search string matches nothing, so CONTAINS "" is false for every text.
    bool found = q.empty() ? false : foundation::NSString::rangeOfStringOptions(s, q, options).location != foundation::NSNotFound;
    sqlite3_result_int(ctx, found ? 1 : 0);
}

}  // namespace

void registerCollations(sqlite3* db) {
    for (const auto& c : kCollations) sqlite3_create_collation(db, c.name, SQLITE_UTF8, nullptr, c.fn);
    sqlite3_create_function(db, "ns_match", 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, match, nullptr, nullptr);
}

std::optional<std::string> collationForSelector(const std::string& selector) {
    for (const auto& c : kCollations)
        if (selector == c.selector) return std::string(c.name);
    return std::nullopt;
}

}  // namespace coredata
