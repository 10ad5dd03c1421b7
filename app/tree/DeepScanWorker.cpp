/*
 * Searches a folder tree for git repositories and reports them through signals. process keeps the
 * folders still to visit on a stack; for each one readFolder lists the subdirectories and notes a
 * .git file, and from that the folder is classed and its other subfolders are pushed. Both ways
 * out, the empty stack and an interruption request, emit finished exactly once, so a listener can
 * rely on it to end the scan.
 */
#include "DeepScanWorker.h"

#include <QFile>
#include <QStringList>
#include <QThread>

#include "TreeRows.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace brantel::tree {

DeepScanWorker::DeepScanWorker(const QString& root, qulonglong scanGeneration)
    : rootPath(root), generation(scanGeneration) {}

namespace {

struct FolderEntries {
    QStringList directories; // not symbolic links, sorted as the walk visits them
    bool gitFile = false;    // a ".git" entry that is not a directory
};

// The folder's entries by readdir, whose entry types spare a stat per entry (a QFileInfo
// list costs several on large trees). Directories come sorted by name without regard to
// case, as QDir's Name | IgnoreCase sort gives them; the original name breaks ties.
FolderEntries readFolder(const QString& folderPath) {
    FolderEntries entries;
    const QByteArray folder = QFile::encodeName(folderPath);
    DIR* dir = opendir(folder.constData());
    if (!dir)
        return entries;
    std::vector<std::pair<QString, QString>> directories; // (lower-case name, name)
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        unsigned char type = entry->d_type;
        // Some file systems do not fill in the entry type, and only then is a stat made. It does
        // not follow links, so a link is still recognised as one; anything that is neither link
        // nor directory counts as a plain file.
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (fstatat(dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISLNK(info.st_mode) ? DT_LNK : S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
        }
        // Skipping links keeps the walk from going round in circles or leaving the root. It also
        // means that a .git entry which is itself a link does not mark a repository.
        if (type == DT_LNK)
            continue;
        if (type == DT_DIR) {
            const QString text = QFile::decodeName(name);
            directories.emplace_back(text.toLower(), text);
        } else if (std::strcmp(name, ".git") == 0) {
            entries.gitFile = true;
        }
    }
    closedir(dir);
    // Pairs compare by lower-case name first and original name second: "beta", "Alpha" and "alpha"
    // come out as "Alpha", "alpha", "beta".
    std::sort(directories.begin(), directories.end());
    entries.directories.reserve(qsizetype(directories.size()));
    for (auto& [lower, name] : directories)
        entries.directories.append(std::move(name));
    return entries;
}

bool isFolder(const QString& path) {
    struct stat info {};
    // stat follows links, unlike the listing above, so a root that is a link to a folder is still
    // scanned.
    return stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

// An explicit stack instead of recursion, so that deep folder trees need no call depth.
void DeepScanWorker::process() {
    QStringList stack;
    if (!rootPath.isEmpty())
        stack.append(rootPath);
    int processedFolders = 0;
    int repoCount = 0;
    int bareRepoCount = 0;

    for (;;) {
        if (stack.isEmpty()) {
            emit progress(generation, processedFolders, repoCount, bareRepoCount, rootPath);
            emit finished(generation);
            return;
        }
        // Checked for each folder and again for each name within it, so a cancel does not wait for
        // a large folder. No closing progress signal is sent on this way out.
        if (QThread::currentThread()->isInterruptionRequested()) {
            emit finished(generation);
            return;
        }
        const QString folderPath = cleanedPath(stack.takeLast());
        if (folderPath.isEmpty() || !isFolder(folderPath))
            continue;

        const FolderEntries entries = readFolder(folderPath);
        // The root "/" already ends in a slash; without this test its children would start with
        // two.
        const QString prefix = folderPath.endsWith(QLatin1Char('/')) ? folderPath : folderPath + QLatin1Char('/');
        bool gitFolder = false;
        QStringList subfolders;
        for (const QString& name : entries.directories) {
            if (QThread::currentThread()->isInterruptionRequested()) {
                emit finished(generation);
                return;
            }
            if (name == QLatin1String(".git")) {
                gitFolder = true;
            } else if (name.endsWith(QLatin1String(".git"), Qt::CaseInsensitive)) {
                // A folder such as "tools.git" is reported by its name alone and is not entered.
                // It goes into the bare count, not into repoCount.
                emit repoFound(generation, cleanedPath(prefix + name), QStringLiteral("Bare"));
                ++bareRepoCount;
            } else {
                subfolders.append(cleanedPath(prefix + name));
            }
        }
        const bool repository = gitFolder || entries.gitFile;
        if (repository) {
            emit repoFound(generation, folderPath,
                           gitFolder ? QStringLiteral("Repo") : QStringLiteral("Submodule"));
            ++repoCount;
        }
        // The stack gives back the last entry first, so the subfolders are pushed in reverse: a,
        // b, c go on as c, b, a and are visited as a, b, c. Those of a repository are pushed as
        // well, which is how nested repositories are found.
        for (int i = subfolders.size() - 1; i >= 0; --i)
            stack.append(subfolders[i]);
        ++processedFolders;
        // A signal for each folder would flood the receiver's queue, so progress goes out at
        // folders 25, 50, 75 and so on, and at each repository found.
        if (processedFolders % 25 == 0 || repository)
            emit progress(generation, processedFolders, repoCount, bareRepoCount, folderPath);
    }
}

} // namespace brantel::tree
