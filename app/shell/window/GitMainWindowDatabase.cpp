/*
 * Records local repositories in a database table, one row per repository name, host and user.
 * updateDatabase handles the current explorer's repository, while updateDatabaseAll walks the
 * tree's cached tags; both end in registerRepository. That method opens the repository, collects
 * the head commit's data into a row, then inserts it, updates an existing entry or leaves the
 * table alone.
 */
#include "GitMainWindow.h"

#include "Corvane.h"
#include "DatabaseClient.h"
#include "DatabaseSettings.h"
#include "GameVar.h"
#include "GitTree.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "RevNode.h"
#include "TimeUnit.h"
#include "TreeRows.h"
#include "XmlDocument.h"

#include <QFileInfo>
#include <QHostInfo>

#include <cstdio>
#include <cstdlib>
#include "Str.h"

using Vantorel::orEmpty;

using Vantorel::GameScript;
using Vantorel::GameVar;
using Vantorel::List;
using Vantorel::Log;
using Vantorel::Str;
using Vantorel::StrPair;

namespace {

const char* const registryTable = "Repositories";

// Linux sessions set USER; USERNAME is the Windows name and is usually missing here.
Str userName()
{
    if (const char* name = std::getenv("USERNAME"))
        return Str(name);
    if (const char* name = std::getenv("USER"))
        return Str(name);
    return Str("");
}

// Plain text variables: a '#' in a commit message is part of it, not a comment.
void addColumn(GameScript& row, const char* column, const Str& value)
{
    row.addVar(GameVar::TypeStr, Str(column), value, false);
}

// Lets unique_ptr release the libgit2 handle on each way out of registerRepository, including the
// early return after an insert.
struct RepositoryCloser {
    void operator()(git_repository* repository) const { git_repository_free(repository); }
};

} // namespace

void GitMainWindow::updateDatabase()
{
    Log::infof("update server database!\n");
    Corvane* current = explorer();
    if (!current)
        return;
    // The path as libgit2 and the file system take it: UTF-8 (getRepoName is Latin-1, which
    // cannot name a folder outside that set).
    const Str path = current->repoPath();
    // The folder's own name serves as the repository name here; updateDatabaseAll takes it from
    // the cache instead.
    registerRepository(path.getFileName(), path);
}

void GitMainWindow::updateDatabaseAll()
{
    std::printf(" has a valid tree : \n");
    if (!tree)
        return;
    Vantorel::XmlDocument& cache = tree->cacheDocument();
    int count = 0;
    Str name("");
    Str path("");
    // A "<Path>" before any "<Name>" keeps the name of the repository before it, as the cache
    // is read strictly in order.
    for (int i = 0; i < cache.getTagCount(); ++i) {
        // The cache is a flat run of tags, so name and path carry over from one turn to the next:
        // a "<Name>" is only remembered, and the "<Path>" that follows triggers the work.
        const Vantorel::XmlTag& tag = cache.getTag(i);
        if (tag.getTagText() == "<Name>") {
            name = brantel::tree::treeValue(tag);
            // This only logs. What decides on registration is whether the path holds a .git
            // folder.
            if (name.match("*.git", true))
                Log::infof("Skippig (Bare) repo %d '%s'\n", count, orEmpty(name));
        } else if (tag.getTagText() == "<Path>") {
            path = brantel::tree::treeValue(tag);
            const QFileInfo gitFolder(QString::fromUtf8(orEmpty(path)) + QStringLiteral("/.git"));
            // A .git directory marks an ordinary repository, which is registered. A .git that
            // exists but is a plain file, as in a submodule, is counted and logged but not
            // registered. With neither, the path is passed over and count stays the same.
            if (gitFolder.isDir()) {
                ++count;
                Log::infof("Scanning repo %d '%s' : '%s'\n", count, orEmpty(name), orEmpty(path));
                registerRepository(name, path);
            } else if (gitFolder.exists()) {
                ++count;
                Log::infof("Scanning (Submodule) repo %d '%s' : '%s'\n", count, orEmpty(name), orEmpty(path));
            }
        }
    }
}

void GitMainWindow::registerRepository(const Str& name, const Str& path)
{
    // libgit2 must be initialized before any other of its functions is called.
    brantel::git::ensureLibgit2Initialized();
    git_repository* opened = nullptr;
    // With no flags set, libgit2 also searches the parent folders, so a path inside a working tree
    // opens the repository around it.
    const int result = git_repository_open_ext(&opened, orEmpty(path), 0, nullptr);
    Log::infof("update server database %s %s %d!\n", orEmpty(name), orEmpty(path), result);
    if (result != 0) {
        Log::infof("Invalid repo for path '%s'\n", orEmpty(path));
        Log::infof("Invalid repo ret value %d\n", result);
        return;
    }
    const std::unique_ptr<git_repository, RepositoryCloser> repository(opened);

    Log::infof("updating or creating database!\n");
    const Str hostName(QHostInfo::localHostName().toLatin1().constData());
    const Str user = userName();
    RevNode head;
    // One call gives both results: the commit text is returned, and head receives the message,
    // author and date used for the row below.
    const Str commit = Corvane::commitHead(repository.get(), &head);
    const Str platform("Windows");
    const Str now = Vantorel::dateTimeText();

    GameScript row;
    addColumn(row, "name", name);
    addColumn(row, "hostname", hostName);
    addColumn(row, "username", user);
    addColumn(row, "commit", commit);
    addColumn(row, "platform", platform);
    addColumn(row, "datetime", now);
    addColumn(row, "status", Str("ready-to-build"));
    Log::infof("name : %s\n", orEmpty(name));
    Log::infof("commit (HEAD) : %s\n", orEmpty(commit));
    Log::infof("platform : %s\n", orEmpty(platform));
    Log::infof("datetime : %s\n", orEmpty(now));
    Str message = head.message;
    // Double quotes become single ones before the text goes into the row: say "hi" is stored as
    // say 'hi'.
    message.replaceChar('"', '\'');
    addColumn(row, "message", message);
    addColumn(row, "author", head.authorName);
    addColumn(row, "email", head.authorEmail);
    addColumn(row, "ctime", head.date);

    const brantel::DatabaseConnectionSettings settings = brantel::registryDatabaseSettings();
    brantel::DatabaseClient client(settings.database, settings.user, settings.password, settings.host, settings.port);

    // These three values together identify a registration, so the same repository name under
    // another user or on another host gets an entry of its own.
    List<StrPair> conditions;
    conditions.append(StrPair{Str("name"), name});
    conditions.append(StrPair{Str("hostname"), hostName});
    conditions.append(StrPair{Str("username"), user});
    List<GameScript> found;
    // A failed lookup counts as no registration: the insert then fails the same way.
    client.select(Str(registryTable), Str("name"), conditions, found);

    if (found.getCount() == 0) {
        std::printf("registering repository %s in online database for user %s on host %s\n", orEmpty(name), orEmpty(user),
                    orEmpty(hostName));
        Log::infof("registering repository %s to online database for user %s on host %s\n", orEmpty(name), orEmpty(user),
                   orEmpty(hostName));
        client.insertRow(Str(registryTable), row);
        return;
    }
    std::printf("found %d existing entry for repo in database\n", found.getCount());
    // Prints every match for diagnosis; only the first one is compared and updated below.
    for (int i = 0; i < found.getCount(); ++i) {
        std::printf("TABLE %d:\n", i);
        found.get(i).write(stdout);
    }
    GameScript& first = found.get(0);
    // The row is written only when the head commit has changed. For an unchanged commit the stored
    // entry keeps its old datetime and status. The id read from the found entry selects the row to
    // update.
    if (first.getString(Str("commit")) != commit) {
        client.updateRow(Str(registryTable), static_cast<unsigned>(first.getInt(Str("id"))), row);
        Log::infof("updating repository %s in online database for user %s on host %s\n", orEmpty(name), orEmpty(user),
                   orEmpty(hostName));
    }
}
