#pragma once
// The list screens' query texts, built here by hand from their template and version rewrites, and the
// rows they must return computed from the generator's model, so that the generated databases can be
// checked against what the lists will ask of them.

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "librarygen/LibraryModel.h"

namespace librarygen::testing {

enum ListType { kAlbums = 0, kArtists = 1, kSongs = 2 };

using Cell = std::optional<std::string>;
using Row = std::vector<Cell>;

std::string listQuery(int type, float systemVersion, bool justMusic, bool cloudShown);

// The rows the query must return (compared columns only, see compareColumns), DISTINCT applied from 8.0.
std::vector<Row> expectedRows(const GeneratedLibrary& library, int type, float systemVersion, bool justMusic,
                              bool cloudShown);
// The columns expectedRows fills, by position; real-valued ones are left out.
std::vector<int> compareColumns(int type, float systemVersion);

// Runs a query on the database file; rows hold every column as SQLite's text (none for NULL). False
// with the message in *error when it does not prepare or step.
bool runQuery(const std::string& hostPath, const std::string& sql, std::vector<Row>* rows, std::string* error);
// Keeps only the given columns of each row.
std::vector<Row> project(const std::vector<Row>& rows, const std::vector<int>& columns);

}  // namespace librarygen::testing
