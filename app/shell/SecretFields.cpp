/*
 * Converts the secrets of a settings tree between the protected text of the file and the plain
 * text used in memory. decode and encode both reach the values through walk, which names each one
 * by a location string. decode records under that location the texts it could not open, and encode
 * looks them up there, so a kept text is found again only when both passes build the same
 * location. The functions at the end make a document owner-only and give it a codec with the key
 * paths of its file.
 */
#include "SecretFields.h"

#include <QMap>

#include <functional>

#include "Log.h"
#include "ProtectedValue.h"
#include "StrText.h"


namespace brantel {

using Vantorel::DicVar;

namespace {

// A list entry has no name: it is known by its other plain values ("{repo_name=a,username=u}"),
// so that a kept text stays with its entry when rows before it go. Equal entries are told apart
// by their order among themselves.
QString entryKey(DicVar& entry, const QString& secretName, QMap<QString, int>& seen) {
    // The secret itself is left out, so that changing it does not change the key under which its
    // old text is kept. Fields that are groups are skipped too.
    QStringList fields;
    for (int i = 0; i < entry.getChildCount(); ++i) {
        DicVar* field = entry.getElement(i);
        const QString name = toQString(field->getName());
        if (field->getChildCount() == 0 && name != secretName)
            fields << name + QLatin1Char('=') + toQString(field->getValue());
    }
    const QString key = QLatin1Char('{') + fields.join(QLatin1Char(',')) + QLatin1Char('}');
    // The first entry with a key sees 0 and uses the key as it is; a second equal one becomes
    // "{username=u}#1".
    const int occurrence = seen[key]++;
    return occurrence == 0 ? key : key + QLatin1Char('#') + QString::number(occurrence);
}

// Calls `visit` for every value at `path` below `node`, with the value's location.
void walk(DicVar& node, const QStringList& path, int depth, const QString& location,
          const std::function<void(DicVar&, const QString&)>& visit) {
    // The path is used up. A group found where a value was expected is left alone.
    if (depth == path.size()) {
        if (node.getChildCount() == 0)
            visit(node, location);
        return;
    }
    const QString& step = path.at(depth);
    QMap<QString, int> seen;
    for (int i = 0; i < node.getChildCount(); ++i) {
        DicVar* child = node.getElement(i);
        QString name = toQString(child->getName());
        // Done before the step is compared, so every unnamed entry at this level is counted in
        // seen. path.last() is the secret's own name; split never returns an empty list, so it
        // exists.
        if (name.isEmpty())
            name = entryKey(*child, path.last(), seen);
        if (step != QLatin1String("*") && name != step)
            continue;
        walk(*child, path, depth + 1, location.isEmpty() ? name : location + QLatin1Char('/') + name, visit);
    }
}

} // namespace

SecretFields::SecretFields(QString file, QStringList keyPaths) : fileName(std::move(file)) {
    for (const QString& path : keyPaths)
        paths.append(path.split(QLatin1Char('/')));
}

void SecretFields::decode(DicVar& tree) {
    // The kept texts belong to the tree read last; those of an earlier tree must not be written
    // into this one.
    unreadable.clear();
    for (const QStringList& path : paths) {
        walk(tree, path, 0, QString(), [this](DicVar& value, const QString& location) {
            const QString stored = toQString(value.getValue());
            if (!isProtectedValue(stored))
                return;
            QString plain;
            if (!unprotectValue(stored, &plain)) {
                unreadable.insert(location, stored);
                Vantorel::Log::errorf("The protected value %s in %s cannot be read; it reads as empty\n",
                                      location.toUtf8().constData(), fileName.toUtf8().constData());
            }
            // Runs after a failure too: the tree then gives up the stored text, which unreadable
            // holds from here on.
            value.setString(plain.toUtf8().constData());
        });
    }
}

// Works on the tree in place. One failure does not stop the walk: the remaining values are still
// protected, and false tells the caller that at least one was not.
bool SecretFields::encode(DicVar& tree) {
    bool ok = true;
    for (const QStringList& path : paths) {
        walk(tree, path, 0, QString(), [this, &ok](DicVar& value, const QString& location) {
            const QString plain = toQString(value.getValue());
            if (plain.isEmpty()) {
                // An empty value gets its unreadable text back if there is one; otherwise it stays
                // empty. A new non-empty value takes the path below and replaces the old text.
                const auto kept = unreadable.constFind(location);
                if (kept != unreadable.constEnd())
                    value.setString(kept->toUtf8().constData());
                return;
            }
            // A text that already carries the marker must not be wrapped a second time.
            if (isProtectedValue(plain))
                return;
            const QString stored = protectValue(plain);
            if (stored.isEmpty()) {
                // Never fall back to the clear text.
                Vantorel::Log::errorf("The value %s of %s cannot be protected\n", location.toUtf8().constData(),
                                      fileName.toUtf8().constData());
                ok = false;
                return;
            }
            value.setString(stored.toUtf8().constData());
        });
    }
    return ok;
}

// A secret whose path is not listed is written as plain text, so a new one must be added here. The
// file name serves the log messages only. Each call makes a new codec, so documents do not share
// their unreadable texts.
void useCredentialsProtection(Vantorel::DicDocument& document) {
    document.setOwnerOnly(true);
    document.setValueCodec(std::make_shared<SecretFields>(
        QStringLiteral("credentials.json"),
        QStringList{QStringLiteral("Credentials/http_pass"), QStringLiteral("Blockchain/key"),
                    QStringLiteral("Blockchain/certificate_api_key"),
                    QStringLiteral("AI/openai_key"), QStringLiteral("AI/claude_key"),
                    QStringLiteral("AgenticAI/server_token"), QStringLiteral("OpenAIAccounts/*/key"),
                    QStringLiteral("Profiles/*/http_pass"), QStringLiteral("http_login_servers/*/login"),
                    QStringLiteral("audit_database_password"),
                    QStringLiteral("registry_database_password")}));
}

void useCredentialsManagerProtection(Vantorel::DicDocument& document) {
    document.setOwnerOnly(true);
    document.setValueCodec(std::make_shared<SecretFields>(QStringLiteral("credentials_manager.json"),
                                                          QStringList{QStringLiteral("http_credentials/*/password")}));
}

// With "*" as the first step the servers are direct children of the root.
void useServersProtection(Vantorel::DicDocument& document) {
    document.setOwnerOnly(true);
    document.setValueCodec(std::make_shared<SecretFields>(
        QStringLiteral("servers.json"), QStringList{QStringLiteral("*/api_key"), QStringLiteral("*/passphrase")}));
}

void useIntegrationsProtection(Vantorel::DicDocument& document) {
    document.setOwnerOnly(true);
    document.setValueCodec(std::make_shared<SecretFields>(
        QStringLiteral("integrations.json"), QStringList{QStringLiteral("*/api_key"), QStringLiteral("*/access_token")}));
}

} // namespace brantel
