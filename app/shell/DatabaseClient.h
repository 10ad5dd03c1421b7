#pragma once

#include "GameScript.h"
#include "List.h"
#include "Str.h"
#include "StrPair.h"

struct st_mysql;

namespace brantel {

using Vantorel::GameScript;
using Vantorel::List;
using Vantorel::Str;
using Vantorel::StrPair;

// A small synchronous client for MySQL-compatible servers: every operation opens its own
// connection, runs one prepared statement and closes the connection again. Values always travel
// as statement parameters; table and column names are the program's own texts and are quoted as
// identifiers. Progress and errors go to standard output (failed inserts and updates also to the
// engine log); the password is never printed. One thread at a time per object.
class DatabaseClient {
public:
    // port 0 lets the client library use the server's standard port.
    DatabaseClient(const Str& database, const Str& user, const Str& password, const Str& host, int port);
    ~DatabaseClient();
    DatabaseClient(const DatabaseClient&) = delete;
    DatabaseClient& operator=(const DatabaseClient&) = delete;

    // A new connection, or null (the reason on standard error). The caller closes it.
    st_mysql* connect();

    // Appends one row script per row of `table` whose columns equal every condition's value
    // (first = column, second = value); a row script is named by its `keyColumn` value. No
    // matching row is a success.
    bool select(const Str& table, const Str& keyColumn, const List<StrPair>& conditions, List<GameScript>& rows);
    // The first column's text of every row; an empty column list reads all columns.
    bool selectColumns(const Str& table, const List<Str>& columns, List<Str>& values);
    bool insertRow(const Str& table, GameScript& row, unsigned* id = nullptr);
    // Sets every column named in `row` but "id" (any case) in the row whose id is `id`.
    bool updateRow(const Str& table, unsigned id, GameScript& row);
    bool updateBlob(const Str& table, unsigned id, const Str& column, const Str& data);

private:
    bool settingsPresent(bool blobMessages) const;
    void printAccount() const;
    // The settings check, the account lines and a connection: null when any of them fails.
    st_mysql* connectWithAccount(bool blobMessages);

    Str host;
    Str database;
    Str user;
    Str password;
    int port = 0;
};

} // namespace brantel
