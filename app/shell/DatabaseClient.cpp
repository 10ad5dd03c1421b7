/*
 * Runs SELECT, INSERT and UPDATE statements on a MariaDB server through a client library loaded at
 * run time. Each operation checks the account settings, opens a connection of its own, builds the
 * SQL from quoted identifiers with question marks for the values, executes it and closes
 * everything on return. The library is loaded once per process and called through a table of
 * function pointers, which connect checks for a load error before using it. Rows are read as text
 * whatever the column types, and select then gives each value a variable type chosen from its
 * column.
 */
#include "DatabaseClient.h"

#include "GameVar.h"
#include "Log.h"

#include <dlfcn.h>
#include <mysql.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "Str.h"

using Vantorel::orEmpty;

namespace brantel {

using Vantorel::GameVar;
using Vantorel::Log;

namespace {

// The client library's functions the client calls.
#define BRANTEL_MARIADB_FUNCTIONS(F)                                                                      \
    F(mysql_server_init) F(mysql_init) F(mysql_options) F(mysql_real_connect) F(mysql_close)              \
    F(mysql_errno) F(mysql_error) F(mysql_stmt_init) F(mysql_stmt_prepare) F(mysql_stmt_param_count)      \
    F(mysql_stmt_bind_param) F(mysql_stmt_execute) F(mysql_stmt_result_metadata) F(mysql_stmt_bind_result) \
    F(mysql_stmt_fetch) F(mysql_stmt_fetch_column) F(mysql_stmt_insert_id) F(mysql_stmt_errno)            \
    F(mysql_stmt_error) F(mysql_stmt_close) F(mysql_num_fields) F(mysql_fetch_field_direct)               \
    F(mysql_free_result)

// MariaDB Connector/C (its ABI has been 3 since its 3.0), mapped when the first connection is
// made rather than with the program: a start that never connects does without it and the TLS
// library it brings. Each member has the name and type of the function it points to.
struct MariaDbLibrary {
// decltype only looks at the header's declaration, so these members need no linking against the
// library.
#define BRANTEL_MARIADB_MEMBER(name) decltype(&::name) name = nullptr;
    BRANTEL_MARIADB_FUNCTIONS(BRANTEL_MARIADB_MEMBER)
#undef BRANTEL_MARIADB_MEMBER
    // Empty once every function was found and the library initialised.
    std::string error;
};

// Does not throw on a failed load: the reason is left in error, and connect refuses to go on while
// that is set.
MariaDbLibrary loadMariaDb()
{
    MariaDbLibrary library;
    // Kept for the process, as the library keeps state of its own once initialised.
    void* handle = dlopen("libmariadb.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        library.error = std::string("the MariaDB client library could not be loaded: ") +
                        (reason ? reason : "libmariadb.so.3");
        return library;
    }
// For mysql_init this looks up the symbol "mysql_init" and stores it in the member of the same
// name. The remaining names are still looked up after a miss, but error keeps the first one
// missing.
#define BRANTEL_MARIADB_RESOLVE(name)                                                                     \
    library.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                             \
    if (!library.name && library.error.empty())                                                           \
        library.error = "the MariaDB client library has no function " #name;
    BRANTEL_MARIADB_FUNCTIONS(BRANTEL_MARIADB_RESOLVE)
#undef BRANTEL_MARIADB_RESOLVE
    // Initialising on first use inside mysql_init is not safe on two threads at once; this runs
    // once, under the guard of the static below.
    if (library.error.empty() && library.mysql_server_init(0, nullptr, nullptr) != 0)
        library.error = "the MariaDB client library could not be initialised";
    return library;
}

// Loads the library the first time it is called (from any thread); later calls return the same
// record.
const MariaDbLibrary& mariaDb()
{
    // A local static is initialised once, while other threads that arrive meanwhile wait. A failed
    // load is kept as well, so later calls report the same error instead of trying again.
    static const MariaDbLibrary library = loadMariaDb();
    return library;
}

// The GUI thread blocks while the server answers, so no wait is without an end.
constexpr unsigned int connectTimeoutSeconds = 10;
// Applies to a single wait for the server, not to a whole statement, so a long result may take
// longer in total.
constexpr unsigned int readWriteTimeoutSeconds = 60;
// Bytes each column's buffer starts with; readRows enlarges it when a longer value comes.
constexpr unsigned long initialColumnBuffer = 256;

// The text "(null)" stands for a setting that was never filled in.
bool missing(const Str& s)
{
    return s.isEmpty() || s == "(null)";
}

// Identifiers cannot be parameters; a backtick inside one is doubled so that it stays a name.
void appendIdentifier(std::string& statement, const Str& name)
{
    statement += '`';
    for (const char* p = orEmpty(name); *p; ++p) {
        if (*p == '`')
            statement += '`';
        statement += *p;
    }
    statement += '`';
}

// unique_ptr calls a closer only for a non-null pointer, and connect returns one only after the
// library loaded, so the function pointer is set here.
struct ConnectionCloser {
    void operator()(MYSQL* connection) const { mariaDb().mysql_close(connection); }
};
using Connection = std::unique_ptr<MYSQL, ConnectionCloser>;

struct StatementCloser {
    void operator()(MYSQL_STMT* statement) const { mariaDb().mysql_stmt_close(statement); }
};
using Statement = std::unique_ptr<MYSQL_STMT, StatementCloser>;

struct ResultFreer {
    void operator()(MYSQL_RES* result) const { mariaDb().mysql_free_result(result); }
};
using Result = std::unique_ptr<MYSQL_RES, ResultFreer>;

// Text parameters; the texts must outlive the execution.
class TextParameters {
public:
    // Both vectors get their full size here and must not be resized or copied: each bind points at
    // its entry in lengths, and a reallocation would leave those pointers dangling. The binds
    // start zeroed, so the fields that set does not touch are null.
    explicit TextParameters(size_t count) : binds(count), lengths(count) {}

    void set(size_t index, const Str& value)
    {
        // The length comes from the value itself, not from a terminator, so a text with zero bytes
        // inside is sent whole.
        lengths[index] = static_cast<unsigned long>(value.length());
        MYSQL_BIND& bind = binds[index];
        bind.buffer_type = MYSQL_TYPE_STRING;
        // The bind structure serves input and output and wants a writable pointer; for a parameter
        // the library only reads from it.
        bind.buffer = const_cast<char*>(orEmpty(value));
        bind.buffer_length = lengths[index];
        bind.length = &lengths[index];
    }
    // Keeps the address, not the number, so the variable must live until the statement has run.
    // MYSQL_TYPE_LONG is a 32-bit integer, and without is_unsigned a value above 2147483647 would
    // be sent as negative.
    void setUnsigned(size_t index, unsigned* value)
    {
        MYSQL_BIND& bind = binds[index];
        bind.buffer_type = MYSQL_TYPE_LONG;
        bind.buffer = value;
        bind.is_unsigned = 1;
    }
    MYSQL_BIND* data() { return binds.empty() ? nullptr : binds.data(); }

private:
    std::vector<MYSQL_BIND> binds;
    std::vector<unsigned long> lengths;
};

// Prepares, binds and executes; false with the statement's own error left for the caller.
bool execute(MYSQL_STMT* statement, const std::string& sql, TextParameters& parameters)
{
    if (mariaDb().mysql_stmt_prepare(statement, sql.c_str(), static_cast<unsigned long>(sql.size())) != 0)
        return false;
    // The library reads as many binds as the SQL has question marks, so parameters must hold at
    // least that many. Without question marks nothing is bound, and data may then be null.
    if (mariaDb().mysql_stmt_param_count(statement) > 0 &&
        mariaDb().mysql_stmt_bind_param(statement, parameters.data()) != 0)
        return false;
    return mariaDb().mysql_stmt_execute(statement) == 0;
}

// One column of a fetched row, as text.
struct ColumnValue {
    // Belongs to the result's metadata and is valid only until that is freed.
    const MYSQL_FIELD* field = nullptr;
    Str text;
};

// Reads every row of an executed statement as text, whatever the column types: each column is
// fetched into a text buffer, and a value longer than its buffer is fetched again whole.
bool readRows(MYSQL_STMT* statement, MYSQL_RES* metadata,
              const std::function<void(const std::vector<ColumnValue>&)>& onRow)
{
    // The binds below hold addresses inside these vectors, so none of the vectors may change size
    // while rows are fetched; only a column's own buffer grows, and its bind is updated with it.
    const unsigned int count = mariaDb().mysql_num_fields(metadata);
    std::vector<MYSQL_BIND> binds(count);
    std::vector<std::vector<char>> buffers(count, std::vector<char>(initialColumnBuffer));
    std::vector<unsigned long> lengths(count);
    std::vector<my_bool> nulls(count);
    std::vector<my_bool> errors(count);
    std::vector<ColumnValue> row(count);
    for (unsigned int i = 0; i < count; ++i) {
        // Asking for a string makes the library convert numbers and dates to text.
        binds[i].buffer_type = MYSQL_TYPE_STRING;
        binds[i].buffer = buffers[i].data();
        binds[i].buffer_length = static_cast<unsigned long>(buffers[i].size());
        binds[i].length = &lengths[i];
        binds[i].is_null = &nulls[i];
        binds[i].error = &errors[i];
        row[i].field = mariaDb().mysql_fetch_field_direct(metadata, i);
    }
    if (count > 0 && mariaDb().mysql_stmt_bind_result(statement, binds.data()) != 0)
        return false;
    for (;;) {
        // Besides 0 for a plain row, the call may report a truncated one. That status is neither
        // of the two tested below, so it goes on to the loop that fetches long values again.
        const int status = mariaDb().mysql_stmt_fetch(statement);
        if (status == MYSQL_NO_DATA)
            return true;
        if (status == 1)
            return false;
        bool grown = false;
        for (unsigned int i = 0; i < count; ++i) {
            if (nulls[i]) {
                // An SQL NULL becomes an empty text, so the callback cannot tell it from an empty
                // string.
                row[i].text = Str("");
                continue;
            }
            // The library reports the value's full length even when it cut the data. For 1000
            // bytes in a 256-byte buffer lengths is 1000: the buffer grows to 1000 and the column
            // is fetched again from offset 0. Exactly 256 bytes fit, as no terminator is needed.
            // The larger buffer stays for the following rows.
            if (lengths[i] > buffers[i].size()) {
                buffers[i].resize(lengths[i]);
                binds[i].buffer = buffers[i].data();
                binds[i].buffer_length = lengths[i];
                if (mariaDb().mysql_stmt_fetch_column(statement, &binds[i], i, 0) != 0)
                    return false;
                grown = true;
            }
            row[i].text.assign(buffers[i].data(), static_cast<int>(lengths[i]));
        }
        // The same row object is filled again for the next row, so a callback has to copy what it
        // wants to keep.
        onRow(row);
        // The statement holds its own copy of the binds. After a buffer has moved they must be
        // bound again before the next fetch, which would otherwise write to the old, freed memory.
        if (grown && mariaDb().mysql_stmt_bind_result(statement, binds.data()) != 0)
            return false;
    }
}

// The variable type of a column, printing the type's name where the column stays plain text.
int variableType(enum_field_types type)
{
    // select asks for each named column of each row, so a printed name repeats with the rows.
    const char* printed = nullptr;
    int variable = GameVar::TypeStr;
    switch (type) {
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
    case MYSQL_TYPE_FLOAT: variable = GameVar::TypeFloat; break;
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24: variable = GameVar::TypeInt; break;
    case MYSQL_TYPE_LONGLONG: variable = GameVar::TypeLong; break;
    case MYSQL_TYPE_DOUBLE: variable = GameVar::TypeDouble; break;
    // These are expected to be text and go unprinted. The types below stay text too, but are named
    // on standard output: a TINYINT column arrives as TypeStr with its type printed.
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_DATETIME: break;
    case MYSQL_TYPE_TINY: printed = "MYSQL_TYPE_TINY\n"; break;
    case MYSQL_TYPE_NULL: printed = "MYSQL_TYPE_NULL\n"; break;
    case MYSQL_TYPE_TIMESTAMP: printed = "MYSQL_TYPE_TIMESTAMP\n"; break;
    case MYSQL_TYPE_DATE: printed = "MYSQL_TYPE_DATE\n"; break;
    case MYSQL_TYPE_TIME: printed = "MYSQL_TYPE_TIME\n"; break;
    case MYSQL_TYPE_YEAR: printed = "MYSQL_TYPE_YEAR\n"; break;
    case MYSQL_TYPE_BIT: printed = "MYSQL_TYPE_BIT\n"; break;
    case MYSQL_TYPE_ENUM: printed = "MYSQL_TYPE_ENUM\n"; break;
    case MYSQL_TYPE_SET: printed = "MYSQL_TYPE_SET\n"; break;
    case MYSQL_TYPE_BLOB: printed = "MYSQL_TYPE_BLOB\n"; break;
    case MYSQL_TYPE_GEOMETRY: printed = "MYSQL_TYPE_GEOMETRY\n"; break;
    default: printed = "Undefined type\n"; break;
    }
    if (printed)
        std::fputs(printed, stdout);
    return variable;
}

void reportStatementFailure(MYSQL* connection, MYSQL_STMT* statement)
{
    const MariaDbLibrary& library = mariaDb();
    // Without a statement its creation failed, and the reason is kept by the connection instead.
    // Both must still be open here, as the message text belongs to them.
    const unsigned int number =
        statement ? library.mysql_stmt_errno(statement) : library.mysql_errno(connection);
    const char* message = statement ? library.mysql_stmt_error(statement) : library.mysql_error(connection);
    std::printf("sql query error (%u) %s\n", number, message);
    Log::infof("sql query error (%u) %s\n", number, message);
    Log::errorf("sql query error (%u) %s\n", number, message);
}

} // namespace

// Only stores the settings; a connection is first made when an operation runs.
DatabaseClient::DatabaseClient(const Str& database, const Str& user, const Str& password, const Str& host, int port)
    : host(host), database(database), user(user), password(password), port(port)
{
}

DatabaseClient::~DatabaseClient() = default;

// The caller owns the returned connection and has to close it; the operations do so by putting it
// in a Connection at once. Null means the reason has been printed to standard error.
st_mysql* DatabaseClient::connect()
{
    const MariaDbLibrary& library = mariaDb();
    if (!library.error.empty()) {
        std::fprintf(stderr, "Error: %s\n", library.error.c_str());
        return nullptr;
    }
    MYSQL* connection = library.mysql_init(nullptr);
    if (!connection) {
        std::fprintf(stderr, "Error: %s\n", "out of memory");
        return nullptr;
    }
    // Options count only between mysql_init and mysql_real_connect. utf8mb4 is the character set
    // that covers all of Unicode, four-byte characters included.
    library.mysql_options(connection, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeoutSeconds);
    library.mysql_options(connection, MYSQL_OPT_READ_TIMEOUT, &readWriteTimeoutSeconds);
    library.mysql_options(connection, MYSQL_OPT_WRITE_TIMEOUT, &readWriteTimeoutSeconds);
    library.mysql_options(connection, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // A null host name makes the library connect to the local machine.
    const char* hostName = host.isEmpty() ? nullptr : orEmpty(host);
    if (!library.mysql_real_connect(connection, hostName, orEmpty(user), orEmpty(password), orEmpty(database),
                                    static_cast<unsigned int>(port), nullptr, 0)) {
        // Read before the close, since the message lives in the connection.
        std::fprintf(stderr, "Error: %s\n", library.mysql_error(connection));
        library.mysql_close(connection);
        return nullptr;
    }
    return connection;
}

// Stops at the first missing setting, in the order user, password, database. The host is not
// checked, because connect accepts an empty one. blobMessages only changes the wording.
bool DatabaseClient::settingsPresent(bool blobMessages) const
{
    if (missing(user)) {
        std::fputs(blobMessages ? "Error: Username is empty\n" : "Error Username is empty\n", stdout);
        return false;
    }
    if (missing(password)) {
        std::fputs(blobMessages ? "Error: Password is empty\n" : "Error Password is empty\n", stdout);
        return false;
    }
    if (missing(database)) {
        std::fputs(blobMessages ? "Error: DatabaseName is empty\n" : "Error DatabaseName is empty\n", stdout);
        return false;
    }
    return true;
}

st_mysql* DatabaseClient::connectWithAccount(bool blobMessages)
{
    if (!settingsPresent(blobMessages))
        return nullptr;
    printAccount();
    return connect();
}

void DatabaseClient::printAccount() const
{
    std::printf("dbuser = '%s'\n", orEmpty(user));
    std::printf("dbdatabase = '%s'\n", orEmpty(database));
}

// Two conditions on a and b give SELECT * FROM `t` WHERE `a` = ? AND `b` = ?, and no conditions
// give the whole table. Found rows are added behind those already in the list, and rows read
// before a failure stay there although the result is false.
bool DatabaseClient::select(const Str& table, const Str& keyColumn, const List<StrPair>& conditions,
                            List<GameScript>& rows)
{
    if (!settingsPresent(false))
        return false;
    Connection connection(connect());
    if (!connection)
        return false;

    std::string sql = "SELECT * FROM ";
    appendIdentifier(sql, table);
    TextParameters parameters(static_cast<size_t>(conditions.getCount()));
    for (int i = 0; i < conditions.getCount(); ++i) {
        sql += i == 0 ? " WHERE " : " AND ";
        appendIdentifier(sql, conditions.get(i).first);
        sql += " = ?";
        parameters.set(static_cast<size_t>(i), conditions.get(i).second);
    }

    // Connection, statement and metadata are declared in this order so that they are released in
    // reverse: the statement has to be closed while its connection still exists.
    Statement statement(mariaDb().mysql_stmt_init(connection.get()));
    Result metadata;
    if (statement && execute(statement.get(), sql, parameters))
        metadata.reset(mariaDb().mysql_stmt_result_metadata(statement.get()));
    // Null covers each earlier failure: no statement, a failed prepare, bind or execute, or no
    // result set.
    if (!metadata) {
        std::printf("sql query error for query:\n%s\n", sql.c_str());
        return false;
    }
    const bool read = readRows(statement.get(), metadata.get(), [&](const std::vector<ColumnValue>& columns) {
        GameScript& row = rows.appendEmpty();
        for (const ColumnValue& column : columns) {
            if (!column.field || !column.field->name) {
                std::fputs("Internal error invalid field for row\n", stdout);
                continue;
            }
            const Str name(column.field->name);
            // The key column names the row and is also kept as a variable below. Without a column
            // of exactly that name the row gets no name here.
            if (name == keyColumn)
                row.setName(column.text);
            row.addVar(variableType(column.field->type), name, column.text, false);
        }
    });
    if (!read) {
        std::printf("sql query error for query:\n%s\n", sql.c_str());
        return false;
    }
    return true;
}

bool DatabaseClient::selectColumns(const Str& table, const List<Str>& columns, List<Str>& values)
{
    Connection connection(connectWithAccount(false));
    if (!connection)
        return false;

    std::string sql = "SELECT ";
    // An empty column list asks for all columns.
    if (columns.getCount() == 0)
        sql += '*';
    for (int i = 0; i < columns.getCount(); ++i) {
        if (i > 0)
            sql += ", ";
        appendIdentifier(sql, columns.get(i));
    }
    sql += " FROM ";
    appendIdentifier(sql, table);
    std::printf("sql> %s\n", sql.c_str());
    std::fflush(stdout);

    TextParameters none(0);
    Statement statement(mariaDb().mysql_stmt_init(connection.get()));
    Result metadata;
    if (statement && execute(statement.get(), sql, none))
        metadata.reset(mariaDb().mysql_stmt_result_metadata(statement.get()));
    // Null metadata ends the expression before readRows is called, so both kinds of failure meet
    // in one test.
    const bool read = metadata && readRows(statement.get(), metadata.get(), [&](const std::vector<ColumnValue>& row) {
        // Each row adds one value, the text of its first column.
        values.append(row.empty() ? Str("") : row.front().text);
    });
    if (!read) {
        std::fputs("sql query error !\n", stdout);
        return false;
    }
    return true;
}

// A row with x and y gives INSERT INTO `t` (`x`, `y`) VALUES (?, ?). Names, question marks and
// parameters are built in one loop, which keeps their order the same. id may be null when the
// caller has no use for the new row's number.
bool DatabaseClient::insertRow(const Str& table, GameScript& row, unsigned* id)
{
    Connection connection(connectWithAccount(false));
    if (!connection)
        return false;

    const int count = row.getVarCount();
    std::string sql = "INSERT INTO ";
    appendIdentifier(sql, table);
    std::string placeholders;
    TextParameters parameters(static_cast<size_t>(count));
    sql += " (";
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            sql += ", ";
            placeholders += ", ";
        }
        appendIdentifier(sql, row.getVar(i)->getName());
        placeholders += '?';
        parameters.set(static_cast<size_t>(i), row.getVar(i)->getValue());
    }
    sql += ") VALUES (" + placeholders + ")";
    // The logged text holds question marks, not the values.
    Log::infof("query : %s\n", sql.c_str());
    Log::printf("query : %s\n", sql.c_str());

    Statement statement(mariaDb().mysql_stmt_init(connection.get()));
    if (!statement || !execute(statement.get(), sql, parameters)) {
        reportStatementFailure(connection.get(), statement.get());
        Log::infof("sql query str:\n%s\n", sql.c_str());
        Log::errorf("sql query str:\n%s\n", sql.c_str());
        return false;
    }
    // The number is the one the server generated for an auto-increment column, and 0 when the
    // table has none.
    if (id) {
        *id = static_cast<unsigned>(mariaDb().mysql_stmt_insert_id(statement.get()));
        std::printf("Inserted row ID: %u\n", *id);
    }
    return true;
}

bool DatabaseClient::updateRow(const Str& table, unsigned id, GameScript& row)
{
    std::fputs("Database update row:\n", stdout);
    Connection connection(connectWithAccount(false));
    if (!connection)
        return false;

    // The positions of the variables to write. One called id, in any letter case, is left out,
    // because the row is chosen by the id argument.
    std::vector<int> columns;
    for (int i = 0; i < row.getVarCount(); ++i) {
        if (row.getVar(i)->getName().toLower() != "id")
            columns.push_back(i);
    }
    std::string sql = "UPDATE ";
    appendIdentifier(sql, table);
    sql += " SET ";
    // One more than the columns, for the id in the WHERE clause. Variables id, a, b give columns
    // {1, 2}: a and b become parameters 0 and 1, and the row's id parameter 2.
    TextParameters parameters(columns.size() + 1);
    for (size_t k = 0; k < columns.size(); ++k) {
        if (k > 0)
            sql += ", ";
        appendIdentifier(sql, row.getVar(columns[k])->getName());
        sql += " = ?";
        parameters.set(k, row.getVar(columns[k])->getValue());
    }
    sql += " WHERE `id` = ?";
    unsigned rowId = id;
    parameters.setUnsigned(columns.size(), &rowId);
    Log::infof("query : %s\n", sql.c_str());
    Log::printf("query : %s\n", sql.c_str());

    Statement statement(mariaDb().mysql_stmt_init(connection.get()));
    if (!statement || !execute(statement.get(), sql, parameters)) {
        reportStatementFailure(connection.get(), statement.get());
        return false;
    }
    // True means the statement ran; it does so as well when no row has this id.
    return true;
}

// Prepares, binds and executes by itself instead of through execute, so that each step can print
// its own message.
bool DatabaseClient::updateBlob(const Str& table, unsigned id, const Str& column, const Str& data)
{
    std::fputs("Database update blob:\n", stdout);
    Connection connection(connectWithAccount(true));
    if (!connection)
        return false;

    std::string sql = "UPDATE ";
    appendIdentifier(sql, table);
    sql += " SET ";
    appendIdentifier(sql, column);
    sql += " = ? WHERE `id` = ?";
    Log::infof("Executing query: %s\n", sql.c_str());

    const MariaDbLibrary& library = mariaDb();
    Statement statement(library.mysql_stmt_init(connection.get()));
    if (!statement) {
        std::fputs("Error initializing statement\n", stdout);
        return false;
    }
    if (library.mysql_stmt_prepare(statement.get(), sql.c_str(), static_cast<unsigned long>(sql.size())) != 0) {
        std::printf("Error preparing statement: %s\n", library.mysql_stmt_error(statement.get()));
        return false;
    }
    unsigned long length = static_cast<unsigned long>(data.length());
    unsigned rowId = id;
    // Zeroed, because the library also reads fields not set below; a null is_null, for one, means
    // the value is not NULL.
    MYSQL_BIND binds[2] = {};
    // A blob is sent as raw bytes without character set conversion, and its explicit length lets
    // zero bytes through.
    binds[0].buffer_type = MYSQL_TYPE_BLOB;
    binds[0].buffer = const_cast<char*>(orEmpty(data));
    binds[0].buffer_length = length;
    binds[0].length = &length;
    binds[1].buffer_type = MYSQL_TYPE_LONG;
    binds[1].buffer = &rowId;
    binds[1].is_unsigned = 1;
    if (library.mysql_stmt_bind_param(statement.get(), binds) != 0) {
        std::printf("Error binding parameters: %s\n", library.mysql_stmt_error(statement.get()));
        return false;
    }
    if (library.mysql_stmt_execute(statement.get()) != 0) {
        std::printf("Error executing statement: %s\n", library.mysql_stmt_error(statement.get()));
        return false;
    }
    std::printf("BLOB field updated successfully in table '%s' for ID %u\n", orEmpty(table), id);
    return true;
}

} // namespace brantel
