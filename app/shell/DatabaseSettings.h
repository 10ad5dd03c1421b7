#pragma once

#include "Str.h"

namespace brantel {

using Vantorel::Str;

// Where a database client connects. Kept in "credentials.json", which is written owner-only
// because it holds the password; the program ships no values.
struct DatabaseConnectionSettings {
    Str host;
    int port = 0; // 0: the client library's standard port
    Str database;
    Str user;
    Str password;
};

// Keys of the repository registry's connection.
inline constexpr const char* registryDatabaseHostKey = "registry_database_host";
inline constexpr const char* registryDatabasePortKey = "registry_database_port";
inline constexpr const char* registryDatabaseNameKey = "registry_database_name";
inline constexpr const char* registryDatabaseUserKey = "registry_database_user";
inline constexpr const char* registryDatabasePasswordKey = "registry_database_password";
inline constexpr const char* defaultRegistryDatabaseName = "Applications";

// Keys of the process-wide defaults that the commit audits connect with.
inline constexpr const char* auditDatabaseHostKey = "audit_database_host";
inline constexpr const char* auditDatabasePortKey = "audit_database_port"; // optional, 0: the standard port
inline constexpr const char* auditDatabaseUserKey = "audit_database_user";
inline constexpr const char* auditDatabasePasswordKey = "audit_database_password";
inline constexpr const char* auditDatabaseName = "repository_audit";
// The post-commit review reads its own database on the audit database's server.
inline constexpr const char* reviewDatabaseNameKey = "review_database_name";

// Read from the process-wide credentials document as it is in memory.
DatabaseConnectionSettings registryDatabaseSettings();
DatabaseConnectionSettings auditDatabaseSettings();
// The audit server's settings with the review database's name (empty when none is set).
DatabaseConnectionSettings reviewDatabaseSettings();

} // namespace brantel
