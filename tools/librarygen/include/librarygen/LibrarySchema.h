#pragma once
// The tables, columns and indexes of the phone's MediaLibrary.sqlitedb for one system version, in the
// phone's column order. Columns whose presence or meaning is inferred rather than known are marked
// "[inferred]" in the schema source. No triggers: plain SQLite can read and write every table.

#include <string>
#include <string_view>
#include <vector>

#include "librarygen/SystemVersion.h"

namespace librarygen {

// CREATE TABLE / CREATE INDEX statements for the version, ";"-separated, ready for sqlite3_exec.
// The cache-id era's layer-owned byte store (musiclibrary::kArtworkDataTable) is included below 8.0.
std::string librarySchemaSQL(const SystemVersion& version);

// The tables of the version, in creation order, and one table's columns (empty for an unknown table).
std::vector<std::string> libraryTableNames(const SystemVersion& version);
std::vector<std::string> libraryColumnNames(std::string_view table, const SystemVersion& version);

}  // namespace librarygen
