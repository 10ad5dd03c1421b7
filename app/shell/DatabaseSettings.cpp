#include "DatabaseSettings.h"

#include "SettingsStores.h"

namespace brantel {

DatabaseConnectionSettings registryDatabaseSettings()
{
    DatabaseConnectionSettings settings;
    settings.host = credentialsDocument.getString(registryDatabaseHostKey, Str(""));
    settings.port = credentialsDocument.getInt(registryDatabasePortKey, 0);
    settings.database = credentialsDocument.getString(registryDatabaseNameKey, Str(defaultRegistryDatabaseName));
    settings.user = credentialsDocument.getString(registryDatabaseUserKey, Str(""));
    settings.password = credentialsDocument.getString(registryDatabasePasswordKey, Str(""));
    return settings;
}

DatabaseConnectionSettings auditDatabaseSettings()
{
    DatabaseConnectionSettings settings;
    settings.host = credentialsDocument.getString(auditDatabaseHostKey, Str(""));
    settings.port = credentialsDocument.getInt(auditDatabasePortKey, 0);
    settings.database = Str(auditDatabaseName);
    settings.user = credentialsDocument.getString(auditDatabaseUserKey, Str(""));
    settings.password = credentialsDocument.getString(auditDatabasePasswordKey, Str(""));
    return settings;
}

DatabaseConnectionSettings reviewDatabaseSettings()
{
    DatabaseConnectionSettings settings = auditDatabaseSettings();
    settings.database = credentialsDocument.getString(reviewDatabaseNameKey, Str(""));
    return settings;
}

} // namespace brantel
