#pragma once

#include <QString>

#include <gtest/gtest.h>

#include "MariaDbServer.h"

namespace brantel::test {

// One MariaDB server for a suite (it takes seconds to start) with one database and an account
// of its own; each test sets up its tables.
class AuditDatabaseTest : public ::testing::Test {
protected:
    static void startDatabase(const QString& database, const QString& user, const QString& password) {
        server = new MariaDbServer;
        QString error;
        if (!server->start(&error) || !server->createDatabaseWithAccount(database, user, password, &error))
            startError = error;
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(startError.isEmpty()) << startError.toStdString(); }

    inline static MariaDbServer* server = nullptr;
    inline static QString startError;
};

} // namespace brantel::test
