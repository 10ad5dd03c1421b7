#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

#include "DicDocument.h"

namespace brantel {

// The secrets of a settings file, named by paths of keys ("Credentials/http_pass"; "*" stands
// for every entry of a group or list). In memory they are plain; the file holds each non-empty
// one protected for the current user (ProtectedValue.h). A value without the marker reads as
// plain and is protected at the next write. A protected text that cannot be opened reads as
// empty and is logged without its value; its text is written back unchanged as long as the
// value stays empty, so that a damaged or foreign key file loses no secret. A list entry's text
// is kept by the entry's other values, not by its place in the list.
class SecretFields : public Vantorel::DicValueCodec {
public:
    SecretFields(QString fileName, QStringList keyPaths);

    void decode(Vantorel::DicVar& tree) override;
    bool encode(Vantorel::DicVar& tree) override;

private:
    QString fileName;
    QList<QStringList> paths;
    // Where the tree held a text that could not be opened: location -> the stored text.
    QMap<QString, QString> unreadable;
};

// The secrets of "credentials.json" and of "credentials_manager.json"; every document bound to
// one of those files (the process-wide store and a dialog's own copy) installs the same set.
void useCredentialsProtection(Vantorel::DicDocument& document);
void useCredentialsManagerProtection(Vantorel::DicDocument& document);
// "servers.json" ("api_key" and "passphrase" of every server) and "integrations.json"
// ("api_key" and "access_token" of every service), likewise for every document bound to them.
void useServersProtection(Vantorel::DicDocument& document);
void useIntegrationsProtection(Vantorel::DicDocument& document);

} // namespace brantel
