#pragma once
// What the file search's and the store migration's kill tests share: the count of this process's
// threads (their children are forked, so the parent must run none), and SQLite's full check of a
// store of the object store, whose indexes are ordered by the platform's string comparisons.

#include <sqlite3.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/NSString.h"

namespace faulttest {

inline int threadsOfThisProcess() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// "ok" from PRAGMA integrity_check on the store, or what it found; "no store" when there is none.
inline std::string storeIntegrity(const std::filesystem::path& store) {
    if (!std::filesystem::exists(store)) return "no store";
    sqlite3* db = nullptr;
    std::string verdict = "cannot open";
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        using Compare = foundation::NSComparisonResult (*)(std::string_view, std::string_view);
        static const std::pair<const char*, Compare> collations[] = {
            {"NSCOMPARE", &foundation::NSString::compare},
            {"NSCASEINSENSITIVE", &foundation::NSString::caseInsensitiveCompare},
            {"NSLOCALIZED", &foundation::NSString::localizedCompare},
            {"NSLOCALIZEDCI", &foundation::NSString::localizedCaseInsensitiveCompare},
        };
        for (const auto& c : collations)
            sqlite3_create_collation(db, c.first, SQLITE_UTF8, reinterpret_cast<void*>(c.second),
                                     [](void* f, int na, const void* a, int nb, const void* b) {
                                         return static_cast<int>(reinterpret_cast<Compare>(f)(
                                             std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(na)),
                                             std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(nb))));
                                     });
        sqlite3_stmt* st = nullptr;
        verdict.clear();
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW) verdict += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (verdict.empty()) verdict = sqlite3_errmsg(db);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return verdict;
}

}  // namespace faulttest
