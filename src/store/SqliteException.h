// Exceptions of the SQLite wrapper: a connection failure or a failed query.
#pragma once

#include <exception>
#include <string>

namespace sqlitepp {

// Base of the wrapper's exceptions; what() is the failing operation's name followed
// by SQLite's own message.
class SqliteException : public std::exception {
public:
    explicit SqliteException(std::string message) : message(std::move(message)) {}
    ~SqliteException() override = default;
    const char* what() const noexcept override { return message.c_str(); }

protected:
    std::string message;
};

// Opening a database failed.
class ConnectionException : public SqliteException {
public:
    explicit ConnectionException(std::string message) : SqliteException(std::move(message)) {}
    ~ConnectionException() override = default;
};

// Compiling, binding, stepping or reading a statement failed. code is SQLite's
// result code, or 25 (SQLITE_RANGE) for a bad column index.
class QueryException : public SqliteException {
public:
    QueryException(int code, std::string message) : SqliteException(std::move(message)), code(code) {}
    ~QueryException() override = default;
    int getCode() const { return code; }

    int code;
};

}  // namespace sqlitepp
