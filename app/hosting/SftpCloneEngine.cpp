#include "SftpCloneEngine.h"

#include <git2.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "CloneRefFiles.h"
#include "Libgit2Support.h"
#include "Log.h"

using Vantorel::Log;

namespace brantel::hosting {

namespace {

// Server file names become local paths: nothing may climb out of its folder.
QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

std::uint64_t localSize(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? std::uint64_t(info.st_size) : 0;
}

} // namespace

SftpCloneEngine::SftpCloneEngine(std::string hostName, int portNumber, std::string remotePath, std::string localPath,
                                 bool bareRepository)
    : host(std::move(hostName)), port(portNumber), remoteRepoPath(std::move(remotePath)),
      localRepoPath(std::move(localPath)), bare(bareRepository)
{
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

bool SftpCloneEngine::writeProgressFile(bool inProgress)
{
    const QJsonObject credentials{{"remoteUser", q(login.user)},
                                  {"publicKeyPath", q(login.publicKeyPath)},
                                  {"privateKeyPath", q(login.privateKeyPath)},
                                  // Secrets stay out of the work tree: asked again on resume.
                                  {"passphrase", QString()},
                                  {"password", QString()}};
    const QJsonObject record{{"hostname", q(host)},
                             {"port", port},
                             {"remoteRepoPath", q(remoteRepoPath)},
                             {"localRepoPath", q(localRepoPath)},
                             {"bareRepo", bare},
                             {"authType", QStringLiteral("PUBLIC_KEY")},
                             {"credentials", credentials},
                             {"clone_in_progress", inProgress}};
    QSaveFile file(q(localRepoPath) + QLatin1Char('/') + QLatin1String(progressFileName));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(QJsonDocument(record).toJson());
    return file.commit();
}

bool SftpCloneEngine::copyTree(const std::string& remote, const std::string& local, size_t& files)
{
    std::vector<SftpEntry> entries;
    if (!session.list(remote, entries)) {
        say(session.error());
        return false;
    }
    if (!QDir().mkpath(q(local))) {
        say("unable to create " + local);
        return false;
    }
    for (const SftpEntry& entry : entries) {
        if (entry.name == "." || entry.name == "..")
            continue;
        if (!safeName(entry.name)) {
            say("refused server file name in " + remote);
            return false;
        }
        const std::string remotePath = remote + "/" + entry.name;
        const std::string localPath = local + "/" + entry.name;
        if (entry.directory) {
            if (!copyTree(remotePath, localPath, files))
                return false;
            continue;
        }
        if (!entry.regularFile)
            continue;
        // Alternates would point the copy at folders of the server's choosing on this machine.
        if (remote.size() >= 13 && remote.compare(remote.size() - 13, 13, "/objects/info") == 0 &&
            (entry.name == "alternates" || entry.name == "http-alternates"))
            continue;
        // Objects never change: a complete one is kept. References are small and may have
        // moved: they are always fetched again.
        const bool object = remote.find("/objects") != std::string::npos;
        const std::uint64_t have = localSize(localPath);
        if (object && have == entry.size && QFile::exists(q(localPath))) {
            ++files;
            continue;
        }
        const std::uint64_t size = entry.size;
        const bool ok = session.download(remotePath, localPath, size, object, &cancelled,
                                         [&](std::uint64_t done) {
                                             if (progress)
                                                 progress(size ? double(done * 100 / size) : 100.0, localPath, files,
                                                          done, size);
                                         });
        if (!ok) {
            say(session.error());
            return false;
        }
        ++files;
        if (progress)
            progress(100.0, localPath, files, size, size);
    }
    return true;
}

bool SftpCloneEngine::copyReferenceFile(const std::string& remote, const std::string& local, std::uint64_t size)
{
    // Fetched beside its real name and renamed in only once it reads as references.
    const std::string staged = local + ".sftp-new";
    ::unlink(staged.c_str());
    if (!session.download(remote, staged, size, false, &cancelled)) {
        say(session.error());
        ::unlink(staged.c_str());
        return false;
    }
    QFile file(q(staged));
    QString why;
    const bool read = file.open(QIODevice::ReadOnly);
    const QByteArray text = read ? file.readAll() : QByteArray();
    file.close();
    const bool head = local.size() >= 5 && local.compare(local.size() - 5, 5, "/HEAD") == 0;
    const bool sound = read && (head ? checkHeadText(text, &why) : checkPackedRefsText(text, &why));
    if (!sound || ::rename(staged.c_str(), local.c_str()) != 0) {
        ::unlink(staged.c_str());
        say("refused " + remote + ": " +
            (sound || why.isEmpty() ? std::string("unable to read or rename it") : why.toStdString()));
        return false;
    }
    return true;
}

bool SftpCloneEngine::clone()
{
    const std::string gitDir = bare ? localRepoPath : localRepoPath + "/.git";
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
    if (!session.open(host, port, login)) {
        say(session.error());
        return false;
    }
    if (!writeProgressFile(true)) {
        say("unable to record the clone's progress");
        return false;
    }
    // The server's repository: its ".git" folder when it has a work tree.
    std::string remoteGit = remoteRepoPath;
    SftpEntry entry;
    if (session.stat(remoteRepoPath + "/.git", entry) && entry.directory)
        remoteGit = remoteRepoPath + "/.git";

    size_t files = 0;
    if (!copyTree(remoteGit + "/objects", gitDir + "/objects", files) ||
        !copyTree(remoteGit + "/refs", gitDir + "/refs", files))
        return false;
    // A repository made by git clone keeps its branches in packed-refs, and HEAD names the
    // default branch: without them the copy would have no branch.
    for (const char* name : {"packed-refs", "HEAD"}) {
        SftpEntry file;
        if (!session.stat(remoteGit + "/" + name, file) || !file.regularFile)
            continue;
        if (!copyReferenceFile(remoteGit + "/" + name, gitDir + "/" + name, file.size))
            return false;
        ++files;
    }
    session.close();
    if (!writeProgressFile(false))
        say("unable to record the clone's progress");
    say("Clone finished: " + std::to_string(files) + " files");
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
