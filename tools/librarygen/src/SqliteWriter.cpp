#include "SqliteWriter.h"

namespace librarygen {

SqliteWriter::~SqliteWriter() { close(); }

bool SqliteWriter::open(const std::string& hostPath) {
    close();
    if (sqlite3_open_v2(hostPath.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        fail("open " + hostPath);
        return false;
    }
    return true;
}

bool SqliteWriter::exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        error_ = std::string("SQL failed: ") + (message ? message : "?") + " in: " + sql.substr(0, 200);
        sqlite3_free(message);
        return false;
    }
    return true;
}

sqlite3_stmt* SqliteWriter::statementFor(const char* table, const SqlRow& row) {
    std::string key = table;
    for (const auto& cell : row.cells()) {
        key += '|';
        key += cell.column;
    }
    auto found = statements_.find(key);
    if (found != statements_.end()) return found->second;
    std::string sql = std::string("INSERT INTO ") + table + " (";
    std::string values;
    bool first = true;
    for (const auto& cell : row.cells()) {
        if (!first) {
            sql += ", ";
            values += ", ";
        }
        first = false;
        sql += cell.column;
        values += "?";
    }
    sql += ") VALUES (" + values + ")";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        fail("prepare " + sql);
        return nullptr;
    }
    statements_.emplace(std::move(key), statement);
    return statement;
}

bool SqliteWriter::insert(const char* table, const SqlRow& row) {
    sqlite3_stmt* statement = statementFor(table, row);
    if (!statement) return false;
    int index = 1;
    for (const auto& cell : row.cells()) {
        switch (cell.kind) {
            case SqlCell::Kind::Null: sqlite3_bind_null(statement, index); break;
            case SqlCell::Kind::Integer: sqlite3_bind_int64(statement, index, cell.integer); break;
            case SqlCell::Kind::Real: sqlite3_bind_double(statement, index, cell.real); break;
            case SqlCell::Kind::Text:
                sqlite3_bind_text(statement, index, cell.text.data(), static_cast<int>(cell.text.size()), SQLITE_STATIC);
                break;
            case SqlCell::Kind::Blob:
                sqlite3_bind_blob(statement, index, cell.blob.data(), static_cast<int>(cell.blob.size()), SQLITE_STATIC);
                break;
        }
        ++index;
    }
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (rc != SQLITE_DONE) {
        fail(std::string("insert into ") + table);
        return false;
    }
    return true;
}

bool SqliteWriter::close() {
    for (auto& [key, statement] : statements_) sqlite3_finalize(statement);
    statements_.clear();
    bool ok = true;
    if (db_) ok = sqlite3_close(db_) == SQLITE_OK;
    db_ = nullptr;
    return ok;
}

void SqliteWriter::fail(const std::string& what) {
    error_ = what + ": " + (db_ ? sqlite3_errmsg(db_) : "no database");
}

}  // namespace librarygen
