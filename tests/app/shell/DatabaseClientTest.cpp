/*
 * Runs DatabaseClient against a real MariaDB server and checks its results, its printed messages
 * and the stored rows. The suite shares one server, while SetUp() gives each of its tests an empty
 * Items table and a new client. Rows go in through insert() or a root statement, and rootQuery()
 * reads them back without the client, so that an error made the same way in writing and reading
 * cannot hide. The settings test at the end stands outside the fixture and needs no server.
 */
#include "DatabaseClient.h"
#include "MariaDbServer.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

using brantel::DatabaseClient;
using brantel::test::MariaDbServer;
using Vantorel::GameScript;
using Vantorel::GameVar;
using Vantorel::List;
using Vantorel::Str;
using Vantorel::StrPair;

namespace {

const char* const account = "auditor";
// Distinctive enough to be searched for in captured output, where it must not appear.
const char* const secret = "s3cret-Pass";

std::string stdText(const Str& value)
{
    // A std::string must not be built from a null pointer, so a Str without text becomes "". The
    // copy ends at the first zero byte, which is why the blob test compares hex instead.
    return value.c_str() ? value.c_str() : "";
}

// Builds the column and value pairs that select() takes as conditions. Values are passed raw,
// since quoting them is the client's task.
List<StrPair> where(std::initializer_list<std::pair<const char*, std::string>> pairs)
{
    List<StrPair> conditions;
    for (const auto& [column, value] : pairs)
        conditions.append(StrPair{Str(column), Str(value.c_str())});
    return conditions;
}

// One server for the suite: starting MariaDB takes seconds.
class DatabaseClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new MariaDbServer;
        QString error;
        if (!server->start(&error)) {
            // The error is kept for SetUp(), which fails each test with it. The server object
            // stays allocated and is deleted in TearDownTestSuite().
            startError = error;
            return;
        }
        if (!server->createDatabaseWithAccount(QStringLiteral("audits"), QString::fromLatin1(account),
                                               QString::fromLatin1(secret), &error))
            startError = error;
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        // A fatal failure in SetUp() keeps the test body from running, so no test works with a
        // server that did not start.
        ASSERT_TRUE(startError.isEmpty()) << startError.toStdString();
        QString error;
        // Dropping the table, rather than emptying it, also starts AUTO_INCREMENT at 1 again;
        // tests rely on ids 1 and 2.
        ASSERT_TRUE(server->execute({QStringLiteral("DROP TABLE IF EXISTS audits.Items"),
                                     QStringLiteral("CREATE TABLE audits.Items (id INT UNSIGNED AUTO_INCREMENT PRIMARY "
                                                    "KEY, name VARCHAR(4000), note VARCHAR(4000), flag TINYINT, amount "
                                                    "DOUBLE, big BIGINT, data BLOB) CHARACTER SET utf8mb4")},
                                    &error))
            << error.toStdString();
        // The numeric address makes the client library use TCP and the given port; "localhost"
        // would select the Unix socket.
        client = std::make_unique<DatabaseClient>(Str("audits"), Str(account), Str(secret), Str("127.0.0.1"),
                                                  server->port());
    }

    unsigned insert(const std::string& name, const std::string& note)
    {
        GameScript row;
        row.addVar(GameVar::TypeStr, Str("name"), Str(name.c_str()), false);
        row.addVar(GameVar::TypeStr, Str("note"), Str(note.c_str()), false);
        // Ids start at 1, so 0 tells the caller that the insert gave no id.
        unsigned id = 0;
        EXPECT_TRUE(client->insertRow(Str("Items"), row, &id));
        return id;
    }

    // Each returned row is one string with its columns joined by "|", for example "1|after".
    QStringList rootQuery(const QString& sql)
    {
        QString error;
        const QStringList rows = server->query(sql, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return rows;
    }

    // Static because the suite's setup runs before any fixture object exists.
    static MariaDbServer* server;
    static QString startError;
    std::unique_ptr<DatabaseClient> client;
};

MariaDbServer* DatabaseClientTest::server = nullptr;
QString DatabaseClientTest::startError;

TEST_F(DatabaseClientTest, ValuesWithQuotesAndBackslashesRoundTripThroughInsertSelectAndUpdate)
{
    // Each value breaks a statement or changes its meaning if it is not escaped: quotes, a
    // trailing backslash that would swallow the closing quote, injected SQL, comment signs, and
    // multi-byte text.
    const std::vector<std::string> values = {
        "he said \"hi\"",
        "it's",
        "C:\\dir\\sub\\",
        "'); DROP TABLE Items; --",
        "\\' OR '1'='1",
        "Fix #12 and // more",
        "Grüße, 日本",
        std::string(3000, 'x') + "\"'\\", // longer than a first fetch buffer
    };
    for (const std::string& value : values) {
        // Cut to 40 bytes so that the value of over 3000 bytes does not flood a failure message.
        SCOPED_TRACE(value.substr(0, 40));
        const unsigned id = insert(value, value);
        ASSERT_GT(id, 0u);

        List<GameScript> rows;
        // The same text now serves as a condition, so a row is found only if it was stored exactly
        // and is quoted correctly here too.
        ASSERT_TRUE(client->select(Str("Items"), Str("name"), where({{"name", value}, {"note", value}}), rows));
        // More than one row would mean that a value such as the OR text had widened the condition.
        ASSERT_EQ(rows.getCount(), 1);
        EXPECT_EQ(stdText(rows.get(0).getString(Str("name"))), value);
        EXPECT_EQ(stdText(rows.get(0).getString(Str("note"))), value);
        // The column given as second argument of select() supplies the name of each row.
        EXPECT_EQ(stdText(rows.get(0).getName()), value);

        GameScript change;
        // Appends a backslash, a double quote and a single quote, so that updateRow() has to
        // escape all three for every value.
        const std::string changed = value + "\\\"'";
        change.addVar(GameVar::TypeStr, Str("note"), Str(changed.c_str()), false);
        ASSERT_TRUE(client->updateRow(Str("Items"), id, change));
        List<GameScript> after;
        ASSERT_TRUE(client->select(Str("Items"), Str("id"), where({{"id", std::to_string(id)}}), after));
        ASSERT_EQ(after.getCount(), 1);
        EXPECT_EQ(stdText(after.get(0).getString(Str("note"))), changed);
        // The update may change only the columns it was given.
        EXPECT_EQ(stdText(after.get(0).getString(Str("name"))), value);
    }
    // Eight inserts must leave eight rows: the table was not dropped, and no value added or
    // removed a row.
    EXPECT_EQ(rootQuery(QStringLiteral("SELECT COUNT(*) FROM audits.Items")), QStringList{QString::number(values.size())});
}

TEST_F(DatabaseClientTest, SelectMapsColumnTypesAndPrintsPlainTextTypesPerRow)
{
    QString error;
    // The rows are written by root, so this test depends only on how the client reads. The big
    // value 5000000000 does not fit in 32 bits.
    ASSERT_TRUE(server->execute({QStringLiteral("INSERT INTO audits.Items (name, flag, amount, big) VALUES "
                                                "('a', 1, 2.5, 5000000000), ('b', 0, NULL, NULL)")},
                                &error))
        << error.toStdString();

    List<GameScript> rows;
    ::testing::internal::CaptureStdout();
    const bool selected = client->select(Str("Items"), Str("name"), List<StrPair>(), rows);
    // The capture is ended before the first assertion, as a fatal failure would otherwise leave
    // standard output redirected.
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(selected);
    ASSERT_EQ(rows.getCount(), 2);

    struct Expected {
        const char* column;
        int type;
        const char* first;
        const char* second;
    };
    // The expected type belongs to the column, not the value: amount stays TypeDouble and big
    // stays TypeLong in the second row, where both are NULL and read as empty text. The TINYINT
    // flag comes as text.
    const Expected columns[] = {
        {"id", GameVar::TypeInt, "1", "2"},
        {"name", GameVar::TypeStr, "a", "b"},
        {"note", GameVar::TypeStr, "", ""}, // NULL reads as empty text
        {"flag", GameVar::TypeStr, "1", "0"},
        {"amount", GameVar::TypeDouble, "2.5", ""},
        {"big", GameVar::TypeLong, "5000000000", ""},
    };
    for (const Expected& column : columns) {
        SCOPED_TRACE(column.column);
        for (int r = 0; r < 2; ++r) {
            GameVar* var = rows.get(r).findVar(Str(column.column));
            ASSERT_NE(var, nullptr);
            EXPECT_EQ(var->getType(), column.type);
            EXPECT_EQ(stdText(var->getValue()), r == 0 ? column.first : column.second);
        }
    }
    // All seven columns are present, including data, which is NULL in both rows.
    EXPECT_EQ(rows.get(0).getVarCount(), 7);
    EXPECT_EQ(stdText(rows.get(0).getName()), "a");
    EXPECT_EQ(rows.get(1).getInt(Str("id")), 2);

    // Counts the places where the text starts; the search resumes one character after each hit.
    auto occurrences = [&out](const std::string& needle) {
        int n = 0;
        for (size_t at = out.find(needle); at != std::string::npos; at = out.find(needle, at + 1))
            ++n;
        return n;
    };
    // One column of the type in each of two rows gives two lines, and the blob's type is printed
    // although its value is NULL.
    EXPECT_EQ(occurrences("MYSQL_TYPE_TINY\n"), 2);
    EXPECT_EQ(occurrences("MYSQL_TYPE_BLOB\n"), 2);
    // Unlike insertRow(), select() must not print the connection settings.
    EXPECT_EQ(out.find("dbuser"), std::string::npos);
}

TEST_F(DatabaseClientTest, SelectWithoutMatchSucceedsAndAppendsNothing)
{
    // A row is present so that a condition that was ignored would show up as one result.
    insert("present", "x");
    List<GameScript> rows;
    ASSERT_TRUE(client->select(Str("Items"), Str("name"), where({{"name", "absent"}}), rows));
    EXPECT_EQ(rows.getCount(), 0);
}

TEST_F(DatabaseClientTest, UpdateRowLeavesTheIdColumnAloneWhateverItsCase)
{
    const unsigned id = insert("before", "n");
    GameScript row;
    // Column names are not case sensitive in MariaDB, so "ID" and "Id" both mean the key. They
    // stand before and after name to show that skipping one does not end the loop over the
    // columns. Written through, they would move the row to another id.
    row.addVar(GameVar::TypeStr, Str("ID"), Str("999"), false);
    row.addVar(GameVar::TypeStr, Str("name"), Str("after"), false);
    row.addVar(GameVar::TypeStr, Str("Id"), Str("998"), false);
    ASSERT_TRUE(client->updateRow(Str("Items"), id, row));
    EXPECT_EQ(rootQuery(QStringLiteral("SELECT id, name FROM audits.Items")),
              QStringList{QString::number(id) + QStringLiteral("|after")});
}

TEST_F(DatabaseClientTest, InsertPrintsTheRowIdOnlyWhenAskedAndNeverThePassword)
{
    GameScript row;
    row.addVar(GameVar::TypeStr, Str("name"), Str("one"), false);
    ::testing::internal::CaptureStdout();
    // Without the third argument no id is wanted, and none may be printed.
    ASSERT_TRUE(client->insertRow(Str("Items"), row));
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Inserted row ID"), std::string::npos);
    EXPECT_NE(out.find("dbuser = 'auditor'\n"), std::string::npos);
    EXPECT_NE(out.find("dbdatabase = 'audits'\n"), std::string::npos);
    EXPECT_EQ(out.find(secret), std::string::npos);

    unsigned id = 0;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(client->insertRow(Str("Items"), row, &id));
    out = ::testing::internal::GetCapturedStdout();
    // The first insert took id 1.
    EXPECT_EQ(id, 2u);
    EXPECT_NE(out.find("Inserted row ID: 2\n"), std::string::npos);
    EXPECT_EQ(out.find(secret), std::string::npos);
}

TEST_F(DatabaseClientTest, UpdateBlobStoresEveryByte)
{
    const unsigned id = insert("blob", "");
    Str data;
    // The braces add no terminating zero, so sizeof gives exactly the seven bytes.
    const char bytes[] = {'a', '\0', '\'', '"', '\\', static_cast<char>(0xff), 'z'};
    // The explicit length carries the data past the zero byte in second place.
    data.assign(bytes, sizeof bytes);
    ASSERT_TRUE(client->updateBlob(Str("Items"), id, Str("data"), data));
    // Two hex digits for each byte: 61, 00, 27, 22, 5C, FF, 7A. A cut at the zero byte would leave
    // only 61.
    EXPECT_EQ(rootQuery(QStringLiteral("SELECT HEX(data) FROM audits.Items")), QStringList{"610027225CFF7A"});
}

TEST_F(DatabaseClientTest, SelectColumnsReadsTheFirstColumnOfEveryRow)
{
    insert("first", "1");
    insert("second", "2");
    List<Str> names;
    List<Str> columns;
    columns.append(Str("name"));
    columns.append(Str("note"));
    // Two columns are asked for, but the result has one value per row, taken from name.
    ASSERT_TRUE(client->selectColumns(Str("Items"), columns, names));
    ASSERT_EQ(names.getCount(), 2);
    EXPECT_EQ(stdText(names.get(0)), "first");
    EXPECT_EQ(stdText(names.get(1)), "second");

    List<Str> ids;
    // An empty list selects all columns; the first of the table is id, so the second row gives
    // "2".
    ASSERT_TRUE(client->selectColumns(Str("Items"), List<Str>(), ids));
    ASSERT_EQ(ids.getCount(), 2);
    EXPECT_EQ(stdText(ids.get(1)), "2");
}

TEST_F(DatabaseClientTest, ServerRefusalsAreFalseWithTheirMessages)
{
    GameScript row;
    row.addVar(GameVar::TypeStr, Str("name"), Str("x"), false);
    List<GameScript> rows;

    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(client->insertRow(Str("Missing"), row));
    EXPECT_FALSE(client->select(Str("Missing"), Str("name"), List<StrPair>(), rows));
    const std::string out = ::testing::internal::GetCapturedStdout();
    // 1146 is the server's error for a table that does not exist.
    EXPECT_NE(out.find("sql query error (1146) "), std::string::npos) << out;
    // The failed select prints its statement, which has no WHERE part because the condition list
    // is empty.
    EXPECT_NE(out.find("sql query error for query:\nSELECT * FROM `Missing`\n"), std::string::npos) << out;

    // A separate client, so that the fixture's own login stays valid. Connection errors are
    // expected on standard error, refused queries on standard output.
    DatabaseClient wrong(Str("audits"), Str(account), Str("not-it"), Str("127.0.0.1"), server->port());
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(wrong.insertRow(Str("Items"), row));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error: Access denied"), std::string::npos) << err;
    EXPECT_EQ(err.find("not-it"), std::string::npos);
    // Neither the insert into the missing table nor the one with the wrong password may have
    // stored a row.
    EXPECT_EQ(rootQuery(QStringLiteral("SELECT COUNT(*) FROM audits.Items")), QStringList{"0"});
}

// Missing settings are caught before any network access, so no server is needed: port 1 on
// loopback would give a connection error on standard error.
TEST(DatabaseClientSettingsTest, MissingAccountSettingsFailEveryOperationWithoutConnecting)
{
    // Two texts are needed because updateBlob() words its message with a colon after "Error" and
    // the other operations do not.
    struct Case {
        const char* user;
        const char* password;
        const char* database;
        const char* message;
        const char* blobMessage;
    };
    // One setting is missing in each case. The text "(null)" counts as missing just like an empty
    // one, as the first and third cases show.
    const Case cases[] = {
        {"(null)", "pw", "db", "Error Username is empty\n", "Error: Username is empty\n"},
        {"", "pw", "db", "Error Username is empty\n", "Error: Username is empty\n"},
        {"u", "(null)", "db", "Error Password is empty\n", "Error: Password is empty\n"},
        {"u", "pw", "", "Error DatabaseName is empty\n", "Error: DatabaseName is empty\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.database);
        DatabaseClient client(Str(c.database), Str(c.user), Str(c.password), Str("127.0.0.1"), 1);
        GameScript row;
        row.addVar(GameVar::TypeStr, Str("name"), Str("x"), false);
        List<GameScript> rows;
        List<Str> values;

        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(client.select(Str("t"), Str("name"), List<StrPair>(), rows));
        EXPECT_FALSE(client.selectColumns(Str("t"), List<Str>(), values));
        EXPECT_FALSE(client.insertRow(Str("t"), row));
        EXPECT_FALSE(client.updateRow(Str("t"), 1, row));
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        // The four calls print in order: select, selectColumns and insertRow give the message
        // alone, while updateRow prints its heading first.
        EXPECT_EQ(out, std::string(c.message) + c.message + c.message + "Database update row:\n" + c.message);
        EXPECT_EQ(err, "");

        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(client.updateBlob(Str("t"), 1, Str("data"), Str("x")));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string("Database update blob:\n") + c.blobMessage);
    }
}

} // namespace
