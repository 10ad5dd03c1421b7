/*
 * Holds the process-wide settings documents, fills them from disk and answers questions drawn from
 * them. loadSettingsStores has to run before the rest is useful: it completes the git settings,
 * takes over the collaboration address, prepares the documents with secrets and then loads them.
 * The collaboration checks build on one another, from collaborationServerConfigured down to
 * collaborationAddressRefusal, and use the address taken at load time. The two API base addresses
 * are instead read from settingsDocument at each call.
 */
#include "SettingsStores.h"

#include "AppData.h"
#include "CommitIdentity.h"
#include "DicVar.h"
#include "GitExecutable.h"
#include "Log.h"
#include "RequestGuard.h"
#include "SecretFields.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QUrl>

#include <mutex>
#include <set>
#include <string>
#include "StrText.h"
#include "ProgramEntry.h"


namespace brantel {

using Vantorel::Log;

// These documents hold nothing from disk until loadSettingsStores has run.
DicDocument settingsDocument;
DicDocument credentialsDocument;
DicDocument credentialsManagerDocument;
DicDocument accountSettings;
DicDocument serversDocument;
DicDocument sessionDocument;
DicDocument integrationsDocument;
DicDocument recentPathsDocument;

Str homeFolder;
Str sshPublicKeyPath;
Str sshPrivateKeyPath;

// Deployment configuration: no address is built in, so nothing is sent until one is set.
Str collaborationServerBaseUrl;

namespace {

// No separator is inserted, so the folder has to end with one.
Str fileIn(const Str& folder, const char* name) {
    std::string path = folder.c_str() ? folder.c_str() : "";
    path += name;
    return Str(path.c_str());
}

void loadCollaborationServerBaseUrl() {
    // Spaces around the value and all slashes at its end are cut, since request paths bring their
    // own leading slash. A later change of the setting takes effect only at the next load.
    QString url = QString::fromUtf8(settingsDocument.getString("collaboration_server_url", Str("")).c_str()).trimmed();
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    collaborationServerBaseUrl = toStr(url);
}

QString baseUrlSetting(const char* key, const char* fallback) {
    QString url = QString::fromUtf8(settingsDocument.getString(key, Str("")).c_str()).trimmed();
    // A missing or blank setting selects the fallback before the slashes are cut, so both kinds of
    // address end up in the same form.
    if (url.isEmpty())
        url = QString::fromLatin1(fallback);
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

} // namespace

QString openAiBaseUrl() { return baseUrlSetting("openai_base_url", "https://api.openai.com"); }

QString anthropicBaseUrl() { return baseUrlSetting("anthropic_base_url", "https://api.anthropic.com"); }

namespace {

// The git defaults it fills are saved for the next start; a start without a window keeps them in
// memory and writes none of the user's files.
void saveFilledDefaults() {
    if (!windowlessStart())
        settingsDocument.save();
}

} // namespace

void loadSettingsStores() {
    const Str folder = appDataFolder();

    settingsDocument.load(fileIn(folder, "settings.json"));
    // With no selection stored, the bundled git is chosen and its path replaces any "git_path"
    // already there. The two checks below then find nothing to do.
    if (!settingsDocument.has("git_select")) {
        Vantorel::DicVar* select = settingsDocument.getVar("git_select");
        select->reset();
        select->setValueAndType(Str("Bundled"), Vantorel::GameVar::TypeStr);
        settingsDocument.setString("git_path", toStr(shippedGitPath()));
        saveFilledDefaults();
        Log::infof("Initializing Git: Defaulting to bundled Git. You can change this setting in the menu under "
                   "Settings > Git Select.");
    }
    // A custom selection without a path of its own adopts "git_path", so the user's choice also
    // stands under its own key.
    if (settingsDocument.getString("git_select", Str()) == "Custom" && !settingsDocument.has("custom_git_path") &&
        settingsDocument.has("git_path")) {
        settingsDocument.setString("custom_git_path", settingsDocument.getString("git_path", Str()));
        saveFilledDefaults();
    }
    // Reached with a selection but no path, for instance "Custom" with neither path set; only
    // "git_path" is filled then.
    if (!settingsDocument.has("git_path")) {
        const QString git = resolveGitExecutable();
        settingsDocument.setString("git_path", toStr(git));
        saveFilledDefaults();
    }
    loadCollaborationServerBaseUrl();
    // Must follow the steps above, or the git defaults they fill would be missed.
    refreshGitSettingsSnapshot();

    // Files that hold secrets are written owner-only whoever saves them later.
    // The two credentials files also keep their secrets protected for the current user.
    useCredentialsProtection(credentialsDocument);
    useCredentialsManagerProtection(credentialsManagerDocument);
    accountSettings.setOwnerOnly(true);
    useServersProtection(serversDocument);
    useIntegrationsProtection(integrationsDocument);

    // The loads come after the owner-only flags and codecs are set, so each document already has
    // them when its file is read.
    credentialsDocument.load(fileIn(folder, "credentials.json"));
    credentialsManagerDocument.load(fileIn(folder, "credentials_manager.json"));
    accountSettings.load(fileIn(folder, "account.json"));
    serversDocument.load(fileIn(folder, "servers.json"));
    sessionDocument.load(fileIn(folder, "session.json"));
    integrationsDocument.load(fileIn(folder, "integrations.json"));
    recentPathsDocument.load(fileIn(folder, "recent_paths.json"));
    // The identity fields live in credentials.json, so this waits until that file is loaded.
    refreshCommitIdentitySnapshot();

    homeFolder = toStr(QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
    std::string home = homeFolder.c_str() ? homeFolder.c_str() : "";
    // These are only the conventional names; whether the key files exist is not checked.
    sshPublicKeyPath = Str((home + "/.ssh/id_rsa.pub").c_str());
    sshPrivateKeyPath = Str((home + "/.ssh/id_rsa").c_str());
}

QString collaborationAddressRefusal(const QString& address, CollaborationRequest kind)
{
    const QUrl url(address);
    // Tested first, so an empty address is reported as missing and not as lacking https. A bare
    // name without a scheme also ends here, because QUrl takes it for a path and finds no host.
    if (address.trimmed().isEmpty() || url.host().isEmpty())
        return QStringLiteral("No collaboration server is configured.");
    // A request without account data skips this test, so plain http to any host is accepted for
    // it.
    if (kind == CollaborationRequest::CarriesAccount && !keyMayTravelTo(url))
        return QStringLiteral("The collaboration server address must use https.");
    return QString();
}

QString collaborationServerRefusal(CollaborationRequest kind)
{
    return collaborationAddressRefusal(toQString(collaborationServerBaseUrl), kind);
}

bool collaborationServerConfigured(const char* feature, CollaborationRequest kind)
{
    const QString refusal = collaborationServerRefusal(kind);
    if (refusal.isEmpty())
        return true;
    // The reason is recognised by comparing with the refusal of an empty address, which keeps the
    // wording in one place.
    const bool noServer = refusal == collaborationAddressRefusal(QString(), kind);
    static std::mutex mutex;
    static std::set<std::string> told;
    bool first = false;
    {
        std::lock_guard<std::mutex> guard(mutex);
        // insert reports true only for a new key. A feature "review" is logged once under
        // "none:review", and once more under "https:review" if an unsuitable address is loaded
        // later. The lock covers the set alone, not the logging.
        first = told.insert(std::string(noServer ? "none:" : "https:") + (feature ? feature : "")).second;
    }
    // Information, not a warning: before the event loop a warning would pop up a box at every
    // start of a machine that simply has no server.
    if (first)
        Log::infof("%s: %s (\"collaboration_server_url\" in settings.json); nothing is sent\n", feature ? feature : "",
                   noServer ? "no collaboration server is configured" : "the collaboration server address must use https");
    return false;
}

QString credentialText(const char* key)
{
    Vantorel::DicVar* group = credentialsDocument.getVar("Credentials");
    Vantorel::DicVar* value = group ? group->get(key) : nullptr;
    // Gives a null QString, for which isEmpty() holds just as for a stored empty text.
    if (!value)
        return QString();
    const Vantorel::Str& text = value->getValue();
    return QString::fromUtf8(text.c_str() ? text.c_str() : "", text.length());
}

} // namespace brantel
