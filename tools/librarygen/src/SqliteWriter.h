#pragma once
// Bulk row writing for the generator: one connection, rows given as (column, value) lists, statements
// prepared once per table and column set.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace librarygen {

// One column's value; a plain struct rather than a variant keeps the bulk path simple and cheap.
struct SqlCell {
    enum class Kind { Null, Integer, Real, Text, Blob };
    const char* column = nullptr;
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string text;
    std::vector<std::uint8_t> blob;
};

class SqlRow {
public:
    SqlRow& set(const char* column, std::int64_t v) { return add(column, SqlCell::Kind::Integer).integer = v, *this; }
    SqlRow& set(const char* column, int v) { return set(column, static_cast<std::int64_t>(v)); }
    SqlRow& set(const char* column, double v) { return add(column, SqlCell::Kind::Real).real = v, *this; }
    SqlRow& set(const char* column, std::string v) { return add(column, SqlCell::Kind::Text).text = std::move(v), *this; }
    SqlRow& set(const char* column, const char* v) { return set(column, std::string(v)); }
    SqlRow& set(const char* column, std::vector<std::uint8_t> v) {
        return add(column, SqlCell::Kind::Blob).blob = std::move(v), *this;
    }
    SqlRow& set(const char* column, const std::optional<std::string>& v) {
        return v ? set(column, *v) : setNull(column);
    }
    SqlRow& set(const char* column, const std::optional<int>& v) { return v ? set(column, *v) : setNull(column); }
    SqlRow& setNull(const char* column) {
        add(column, SqlCell::Kind::Null);
        return *this;
    }

    const std::vector<SqlCell>& cells() const { return cells_; }

private:
    SqlCell& add(const char* column, SqlCell::Kind kind) {
        cells_.emplace_back();
        cells_.back().column = column;
        cells_.back().kind = kind;
        return cells_.back();
    }
    std::vector<SqlCell> cells_;
};

class SqliteWriter {
public:
    SqliteWriter() = default;
    ~SqliteWriter();
    SqliteWriter(const SqliteWriter&) = delete;
    SqliteWriter& operator=(const SqliteWriter&) = delete;

    // Creates (or opens) the file for writing.
    [[nodiscard]] bool open(const std::string& hostPath);
    [[nodiscard]] bool exec(const std::string& sql);
    [[nodiscard]] bool insert(const char* table, const SqlRow& row);
    // Finalises the statements and closes; false when the close reports an error.
    bool close();
    const std::string& error() const { return error_; }

private:
    sqlite3_stmt* statementFor(const char* table, const SqlRow& row);
    void fail(const std::string& what);

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
    std::string error_;
};

}  // namespace librarygen
