#include "SftpCloneEngine.h"

#include <git2.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>

#include <algorithm>
#include <unordered_set>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "CloneProgressFile.h"
#include "CloneRefFiles.h"
#include "GitExclude.h"
#include "LocalFolderClaim.h"
#include "ObjectFileVerifier.h"
#include "Libgit2Support.h"
#include "Log.h"

using Vantorel::Log;

namespace brantel::hosting {

namespace {

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

std::uint64_t localSize(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? std::uint64_t(info.st_size) : 0;
}

bool exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool makeParent(const std::string& path)
{
    return QDir().mkpath(QFileInfo(q(path)).absolutePath());
}

// A pack before its index (which is checked against it) and the rest; info/ (the pack list
// and the commit graph, which describe the others) last.
int copyRank(const SftpEntry& entry)
{
    const std::string& name = entry.name;
    if (name == "info")
        return 3;
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".pack") == 0)
        return 0;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".idx") == 0)
        return 1;
    return 2;
}

} // namespace

SftpCloneEngine::SftpCloneEngine(std::string hostName, int portNumber, std::string remotePath, std::string localPath,
                                 bool bareRepository)
    : host(std::move(hostName)), port(portNumber), remoteRepoPath(std::move(remotePath)),
      localRepoPath(std::move(localPath)), bare(bareRepository)
{
    // Every message of the session reaches the caller unchanged, its failures among them.
    session.setMessageCallback([this](const std::string& text) {
        if (message)
            message(text);
    });
}

SftpCloneEngine::~SftpCloneEngine()
{
    session.close();
}

void SftpCloneEngine::setPublicKeyAuth(std::string user, std::string publicKeyPath, std::string privateKeyPath,
                                       std::string passphrase)
{
    login.user = std::move(user);
    login.publicKeyPath = std::move(publicKeyPath);
    login.privateKeyPath = std::move(privateKeyPath);
    login.passphrase = std::move(passphrase);
    login.usePassword = false;
}

void SftpCloneEngine::say(const std::string& text)
{
    Log::info(Vantorel::Str(text.c_str()) + "\n");
    if (message)
        message(text);
}

bool SftpCloneEngine::claimLocalFolder()
{
    if (claim)
        return true;
    auto wanted = std::make_unique<LocalFolderClaim>(q(localRepoPath));
    if (!wanted->held())
        return false;
    claim = std::move(wanted);
    return true;
}

void SftpCloneEngine::saveProgress(bool inProgress)
{
    const QString path = q(localRepoPath) + QLatin1Char('/') + QLatin1String(progressFileName);
    // A cancelled clone may have been overtaken by a newer run into the folder (another program's,
    // which no claim of this one sees): a file that is no longer this engine's own is left to it.
    if (cancelled.load()) {
        QFile current(path);
        if (!current.open(QIODevice::ReadOnly) || current.readAll() != lastSavedProgress) {
            Log::infof("The cancelled clone into %s leaves its progress file to the newer run\n", localRepoPath.c_str());
            return;
        }
    }
    CloneProgress record;
    record.hostname = q(host);
    record.port = port;
    record.remoteRepoPath = q(remoteRepoPath);
    record.localRepoPath = q(localRepoPath);
    record.bareRepo = bare;
    record.authType = login.usePassword ? QStringLiteral("PASSWORD") : QStringLiteral("PUBLIC_KEY");
    record.remoteUser = q(login.user);
    if (!login.usePassword) {
        record.publicKeyPath = q(login.publicKeyPath);
        record.privateKeyPath = q(login.privateKeyPath);
    }
    record.filesTransferred = filesTransferred;
    record.bytesDownloaded = lastPercent;
    record.cloneInProgress = inProgress;
    QString why;
    // A file that cannot be read is left as it is; the clone goes on without it.
    if (!saveCloneProgress(path, record, &why)) {
        Log::errorf("%s\n", why.toUtf8().constData());
    } else {
        QFile written(path);
        lastSavedProgress = written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
    }
    if (!bare && !excluded) {
        excluded = excludeFromWorkTree(q(gitDir), QLatin1String(progressFileName), &why);
        if (!excluded)
            Log::errorf("%s\n", why.toUtf8().constData());
    }
}

std::function<void(std::uint64_t)> SftpCloneEngine::reportProgress(const std::string& localFile, std::uint64_t size)
{
    return [this, localFile, size](std::uint64_t done) {
        lastPercent = size ? int(done * 100 / size) : 100;
        if (progress)
            progress(double(lastPercent), localFile, size_t(filesTransferred), done, size);
    };
}

void SftpCloneEngine::completed(const std::string& localFile, std::uint64_t size)
{
    ++filesTransferred;
    lastPercent = 100;
    if (progress)
        progress(100.0, localFile, size_t(filesTransferred), size, size);
}

bool SftpCloneEngine::listFolder(const std::string& folder, std::vector<SftpEntry>& entries)
{
    if (!session.list(folder, entries))
        return false;
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const SftpEntry& entry) { return entry.name == "." || entry.name == ".."; }),
                  entries.end());
    // Server file names become local paths: nothing may climb out of its folder.
    for (const SftpEntry& entry : entries)
        if (!safeName(entry.name)) {
            say("refused server file name in " + folder);
            return false;
        }
    return true;
}

bool SftpCloneEngine::copyObjects(const std::string& remoteObjects, const std::string& relative)
{
    const std::string folder = relative.empty() ? remoteObjects : remoteObjects + "/" + relative;
    std::vector<SftpEntry> entries;
    if (!listFolder(folder, entries))
        return false;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SftpEntry& a, const SftpEntry& b) { return copyRank(a) < copyRank(b); });
    for (const SftpEntry& entry : entries) {
        const std::string path = relative.empty() ? entry.name : relative + "/" + entry.name;
        if (entry.directory) {
            if (!copyObjects(remoteObjects, path))
                return false;
        } else if (entry.regularFile && !fetchObject(remoteObjects + "/" + path, path, entry.size)) {
            return false;
        }
    }
    return true;
}

bool SftpCloneEngine::fetchObject(const std::string& remote, const std::string& relative, std::uint64_t size)
{
    const QString name = q(relative);
    const ObjectFileVerifier::Kind kind = ObjectFileVerifier::kindOf(name);
    // Alternates would point the copy at folders of the server's choosing on this machine;
    // anything else git does not keep there (a server's temporary files) has nothing to verify.
    if (kind.form == ObjectFileVerifier::Form::Unknown) {
        say("Skipped " + remote + ": not an object file");
        return true;
    }
    const std::string target = gitDir + "/objects/" + relative;
    const std::string staged = stagingDir + "/objects/" + relative;
    if (kind.namedByContent && exists(target)) {
        // It verified before it took its name; one of another size is checked again.
        if (localSize(target) == size || ObjectFileVerifier::verify(q(target), name)) {
            completed(target, size);
            return true;
        }
        ::unlink(target.c_str());
    }
    if (!makeParent(staged)) {
        say("unable to create the folder of " + staged);
        return false;
    }
    // Only a file named by its content may continue where it stopped: another (the pack list,
    // the commit graph) may have changed on the server since.
    if (!session.download(remote, staged, size,
                          kind.namedByContent ? SftpSession::Resume::ContinueOrRestart : SftpSession::Resume::No,
                          &cancelled, reportProgress(target, size)))
        return false;
    QString why;
    bool sound = ObjectFileVerifier::verify(q(staged), name, &why);
    if (sound && kind.form == ObjectFileVerifier::Form::PackIndex) {
        const std::string pack = target.substr(0, target.size() - 4) + ".pack";
        const QByteArray described = ObjectFileVerifier::indexedPackChecksum(q(staged));
        sound = !described.isEmpty() && described == ObjectFileVerifier::packChecksum(q(pack));
        why = QStringLiteral("it does not describe its pack");
    }
    if (!sound) {
        // Bytes that do not verify are not kept: the next run fetches the file afresh.
        ::unlink(staged.c_str());
        say("The server's objects/" + relative + " failed verification (" + why.toStdString() + ")");
        return false;
    }
    if (!makeParent(target) || ::rename(staged.c_str(), target.c_str()) != 0) {
        say("unable to move " + relative + " into the objects folder");
        return false;
    }
    completed(target, size);
    return true;
}

bool SftpCloneEngine::stageReferences(const std::string& remoteGit, const std::string& relative)
{
    const std::string folder = remoteGit + "/" + relative;
    std::vector<SftpEntry> entries;
    if (!listFolder(folder, entries))
        return false;
    for (const SftpEntry& entry : entries) {
        const std::string name = relative + "/" + entry.name;
        if (entry.directory) {
            if (!stageReferences(remoteGit, name))
                return false;
            continue;
        }
        if (!entry.regularFile)
            continue;
        // A name git would not take (a lock file of an update under way) is no reference.
        if (!isValidReferenceName(q(name))) {
            say("Skipped " + folder + "/" + entry.name + ": not a reference name");
            continue;
        }
        if (!stageReferenceFile(folder + "/" + entry.name, name, entry.size))
            return false;
    }
    return true;
}

bool SftpCloneEngine::stageReferenceFile(const std::string& remote, const std::string& name, std::uint64_t size)
{
    // References are small and may have moved: always fetched whole, and kept only once they read
    // as references.
    const std::string staged = stagingDir + "/" + name;
    ::unlink(staged.c_str());
    if (!makeParent(staged)) {
        say("unable to create the folder of " + staged);
        return false;
    }
    if (!session.download(remote, staged, size, SftpSession::Resume::No, &cancelled)) {
        ::unlink(staged.c_str());
        return false;
    }
    QFile file(q(staged));
    QString why;
    const bool read = file.open(QIODevice::ReadOnly);
    const QByteArray text = read ? file.readAll() : QByteArray();
    file.close();
    const bool sound = read && (name == "packed-refs" ? checkPackedRefsText(text, &why)
                                                      : checkLooseReferenceText(text, q(name), &why));
    if (!sound) {
        ::unlink(staged.c_str());
        say("refused " + remote + ": " + (why.isEmpty() ? std::string("unable to read it") : why.toStdString()));
        return false;
    }
    stagedReferences.push_back(name);
    completed(gitDir + "/" + name, size);
    return true;
}

namespace {

// Every object reachable from start is in the repository: the commits of its history, their
// trees and blobs, and the targets of tags; "" when so, else what is missing.
class HistoryCheck {
public:
    explicit HistoryCheck(git_repository* repository) : repo(repository) { git_repository_odb(&odb, repo); }
    ~HistoryCheck() { git_odb_free(odb); }
    HistoryCheck(const HistoryCheck&) = delete;
    HistoryCheck& operator=(const HistoryCheck&) = delete;

    std::string missingFrom(const git_oid& start)
    {
        git_object* raw = nullptr;
        if (git_object_lookup(&raw, repo, &start, GIT_OBJECT_ANY) != 0)
            return "object " + hex(start) + " is missing";
        git::ObjectHandle object(raw);
        // An annotated tag names its target; a chain of them ends in any kind of object.
        while (git_object_type(object.get()) == GIT_OBJECT_TAG) {
            git_object* target = nullptr;
            if (git_tag_target(&target, reinterpret_cast<git_tag*>(object.get())) != 0)
                return "the target of tag " + hex(*git_object_id(object.get())) + " is missing";
            object.reset(target);
        }
        const git_object_t type = git_object_type(object.get());
        if (type == GIT_OBJECT_TREE)
            return missingInTree(*git_object_id(object.get()));
        if (type != GIT_OBJECT_COMMIT)
            return {};
        git_revwalk* walkRaw = nullptr;
        if (git_revwalk_new(&walkRaw, repo) != 0)
            return git::lastGitErrorMessage();
        git::RevwalkHandle walk(walkRaw);
        for (const git_oid& seen : walkedCommits)
            git_revwalk_hide(walkRaw, &seen);
        if (git_revwalk_push(walkRaw, git_object_id(object.get())) != 0)
            return "commit " + hex(start) + ": " + git::lastGitErrorMessage();
        git_oid id;
        int step = 0;
        while ((step = git_revwalk_next(&id, walkRaw)) == 0) {
            git_commit* commitRaw = nullptr;
            if (git_commit_lookup(&commitRaw, repo, &id) != 0)
                return "commit " + hex(id) + " is missing";
            git::CommitHandle commit(commitRaw);
            if (std::string missing = missingInTree(*git_commit_tree_id(commit.get())); !missing.empty())
                return missing;
        }
        if (step != GIT_ITEROVER)
            return "the history of " + hex(start) + " is incomplete: " + git::lastGitErrorMessage();
        // Later walks stop where this complete history begins.
        walkedCommits.push_back(*git_object_id(object.get()));
        return {};
    }

private:
    static std::string hex(const git_oid& id)
    {
        char text[GIT_OID_HEXSZ + 1] = {};
        git_oid_tostr(text, sizeof text, &id);
        return text;
    }

    std::string missingInTree(const git_oid& id)
    {
        const std::string key(reinterpret_cast<const char*>(id.id), GIT_OID_RAWSZ);
        if (seenTrees.count(key))
            return {};
        git_tree* raw = nullptr;
        if (git_tree_lookup(&raw, repo, &id) != 0)
            return "tree " + hex(id) + " is missing";
        git::TreeHandle tree(raw);
        for (size_t i = 0, count = git_tree_entrycount(tree.get()); i < count; ++i) {
            const git_tree_entry* entry = git_tree_entry_byindex(tree.get(), i);
            const git_oid* entryId = git_tree_entry_id(entry);
            switch (git_tree_entry_type(entry)) {
            case GIT_OBJECT_TREE:
                if (std::string missing = missingInTree(*entryId); !missing.empty())
                    return missing;
                break;
            case GIT_OBJECT_BLOB:
                if (!git_odb_exists(odb, entryId))
                    return "blob " + hex(*entryId) + " is missing";
                break;
            default: // a submodule's commit lives in another repository
                break;
            }
        }
        seenTrees.insert(key);
        return {};
    }

    git_repository* repo;
    git_odb* odb = nullptr;
    std::unordered_set<std::string> seenTrees; // raw ids of complete trees
    std::vector<git_oid> walkedCommits;       // starts of complete histories
};

// The object ids a staged reference file names ("ref: " lines name none).
std::vector<git_oid> namedObjects(const QByteArray& text)
{
    std::vector<git_oid> ids;
    for (QByteArray line : text.split('\n')) {
        if (line.startsWith('^'))
            line = line.mid(1);
        if (line.size() < GIT_OID_HEXSZ || line.startsWith('#') || line.startsWith("ref:"))
            continue;
        git_oid id;
        if (git_oid_fromstrn(&id, line.constData(), GIT_OID_HEXSZ) == 0)
            ids.push_back(id);
    }
    return ids;
}

} // namespace

std::string SftpCloneEngine::incompleteHistory()
{
    git::ensureLibgit2Initialized();
    git_repository* raw = nullptr;
    if (git_repository_open_bare(&raw, gitDir.c_str()) != 0)
        return "unable to open " + gitDir + ": " + git::lastGitErrorMessage();
    git::RepositoryHandle repo(raw);
    HistoryCheck check(repo.get());
    for (const std::string& name : stagedReferences) {
        QFile file(q(stagingDir + "/" + name));
        if (!file.open(QIODevice::ReadOnly))
            return "unable to read the staged " + name;
        for (const git_oid& id : namedObjects(file.readAll()))
            if (std::string missing = check.missingFrom(id); !missing.empty())
                return name + ": " + missing;
    }
    return {};
}

bool SftpCloneEngine::installReferences()
{
    for (const std::string& name : stagedReferences) {
        const std::string staged = stagingDir + "/" + name;
        const std::string local = gitDir + "/" + name;
        if (!makeParent(local) || ::rename(staged.c_str(), local.c_str()) != 0) {
            say("unable to move " + name + " into the git folder");
            return false;
        }
    }
    stagedReferences.clear();
    return true;
}

bool SftpCloneEngine::clone()
{
    if (!claimLocalFolder()) {
        say("Another clone into " + localRepoPath + " has not ended yet.");
        return false;
    }
    // Once clone() has returned, this engine writes nothing more into the folder.
    struct ClaimRelease {
        std::unique_ptr<LocalFolderClaim>& held;
        ~ClaimRelease() { held.reset(); }
    } release{claim};
    gitDir = bare ? localRepoPath : localRepoPath + "/.git";
    stagingDir = gitDir + "/" + stagingFolderName;
    filesTransferred = 0;
    stagedReferences.clear();
    if (!QDir().mkpath(q(localRepoPath))) {
        say("unable to create " + localRepoPath);
        return false;
    }
    if (!QFile::exists(q(gitDir) + QStringLiteral("/HEAD"))) {
        git::ensureLibgit2Initialized();
        git_repository* created = nullptr;
        if (git_repository_init(&created, localRepoPath.c_str(), bare ? 1 : 0) != 0) {
            say(std::string("unable to initialise the local repository: ") + git::lastGitErrorMessage());
            return false;
        }
        git_repository_free(created);
    }
    say("Connecting to " + host + ":" + std::to_string(port));
    if (!session.open(host, port, login, false, &cancelled))
        return false;
    saveProgress(true);
    // The server's repository: its ".git" folder when it has a work tree.
    std::string remoteGit = remoteRepoPath;
    SftpEntry entry;
    if (session.stat(remoteRepoPath + "/.git", entry) && entry.directory)
        remoteGit = remoteRepoPath + "/.git";

    // The references before the objects: git writes a commit's objects before it moves a reference
    // to it, so the objects listed afterwards hold all that the staged references name.
    QDir(q(stagingDir + "/refs")).removeRecursively();
    bool copied = stageReferences(remoteGit, "refs");
    // A repository made by git clone keeps its branches in packed-refs, and HEAD names the
    // default branch: without them the copy would have no branch.
    for (const char* name : {"packed-refs", "HEAD"}) {
        SftpEntry file;
        if (!copied || !session.stat(remoteGit + "/" + name, file) || !file.regularFile)
            continue;
        copied = stageReferenceFile(remoteGit + "/" + name, name, file.size);
    }
    copied = copied && copyObjects(remoteGit + "/objects", "");
    std::string missing = copied ? incompleteHistory() : std::string();
    if (copied && !missing.empty()) {
        // Loose objects the server packed (or pruned) while they were listed: one more pass
        // fetches what the folders hold now.
        say("Fetching the objects again: " + missing);
        copied = copyObjects(remoteGit + "/objects", "");
        missing = copied ? incompleteHistory() : std::string();
        if (copied && !missing.empty()) {
            say("Clone incomplete: " + missing);
            copied = false;
        }
    }
    if (!copied || !installReferences()) {
        saveProgress(true);
        return false;
    }
    session.close();
    QDir(q(stagingDir)).removeRecursively();
    saveProgress(false);
    say("Clone finished: " + std::to_string(filesTransferred) + " files");
    return true;
}

bool revWalk(git_repository* repo, const std::string&, const std::string&, const std::string&,
             const std::function<void(int)>& progress)
{
    if (!repo) {
        Log::info("revWalk : Needs a non null repo\n");
        return false;
    }
    git_revwalk* raw = nullptr;
    if (git_revwalk_new(&raw, repo) != 0)
        return false;
    git::RevwalkHandle walk(raw);
    git_revwalk_sorting(raw, GIT_SORT_TIME);
    if (git_revwalk_push_head(raw) != 0)
        return false;
    constexpr int limit = 150;
    git_oid id;
    for (int count = 1; count <= limit && git_revwalk_next(&id, raw) == 0; ++count)
        if (progress)
            progress(count * 100 / limit);
    if (progress)
        progress(100);
    return true;
}

} // namespace brantel::hosting
