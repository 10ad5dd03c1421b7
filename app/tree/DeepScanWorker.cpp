#include "DeepScanWorker.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

#include "TreeRows.h"

namespace brantel::tree {

DeepScanWorker::DeepScanWorker(const QString& root, qulonglong scanGeneration)
    : rootPath(root), generation(scanGeneration) {}

// An explicit stack instead of recursion, so that deep folder trees need no call depth.
void DeepScanWorker::process() {
    QStringList stack;
    if (!rootPath.isEmpty())
        stack.append(rootPath);
    int processedFolders = 0;
    int repoCount = 0;
    int bareRepoCount = 0;
    const QDir::Filters filters =
        QDir::Dirs | QDir::Files | QDir::Drives | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const QDir::SortFlags sort = QDir::Name | QDir::DirsFirst | QDir::IgnoreCase;

    for (;;) {
        if (stack.isEmpty()) {
            emit progress(generation, processedFolders, repoCount, bareRepoCount, rootPath);
            emit finished(generation);
            return;
        }
        if (QThread::currentThread()->isInterruptionRequested()) {
            emit finished(generation);
            return;
        }
        const QString folderPath = cleanedPath(stack.takeLast());
        if (folderPath.isEmpty() || !QFileInfo(folderPath).isDir())
            continue;

        const QFileInfoList entries = QDir(folderPath).entryInfoList(filters, sort);
        bool gitFile = false;
        bool gitFolder = false;
        QStringList subfolders;
        for (const QFileInfo& entry : entries) {
            if (QThread::currentThread()->isInterruptionRequested()) {
                emit finished(generation);
                return;
            }
            if (entry.isSymLink())
                continue;
            const QString name = entry.fileName();
            if (entry.isDir()) {
                if (name == QLatin1String(".git")) {
                    gitFolder = true;
                } else if (name.endsWith(QLatin1String(".git"), Qt::CaseInsensitive)) {
                    emit repoFound(generation, cleanedPath(entry.absoluteFilePath()), QStringLiteral("Bare"));
                    ++bareRepoCount;
                } else {
                    subfolders.append(cleanedPath(entry.absoluteFilePath()));
                }
            } else if (name == QLatin1String(".git")) {
                gitFile = true;
            }
        }
        const bool repository = gitFolder || gitFile;
        if (repository) {
            emit repoFound(generation, folderPath,
                           gitFolder ? QStringLiteral("Repo") : QStringLiteral("Submodule"));
            ++repoCount;
        }
        for (int i = subfolders.size() - 1; i >= 0; --i)
            stack.append(subfolders[i]);
        ++processedFolders;
        if (processedFolders % 25 == 0 || repository)
            emit progress(generation, processedFolders, repoCount, bareRepoCount, folderPath);
    }
}

} // namespace brantel::tree
