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

// Compiling, binding, stepping or reading a statement failed. code is the result code
// the failing call returned, or 25 (SQLITE_RANGE) for a bad column index; extendedCode is
// SQLite's extended code for it, read with the message while the call still held the
// connection (the same as code where there is none).
class QueryException : public SqliteException {
public:
    QueryException(int code, std::string message) : QueryException(code, code, std::move(message)) {}
    QueryException(int code, int extendedCode, std::string message)
        : SqliteException(std::move(message)), code(code), extendedCode(extendedCode) {}
    ~QueryException() override = default;
    int getCode() const { return code; }
    int getExtendedCode() const { return extendedCode; }

    int code;
    int extendedCode;
};

}  // namespace sqlitepp
