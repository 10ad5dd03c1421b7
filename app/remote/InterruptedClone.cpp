#include "InterruptedClone.h"

#include <QFile>

#include "Libgit2Support.h"
#include "UrlText.h"

namespace brantel::remote {

QString cloneMarkPath(const QString& workTree)
{
    return workTree + QStringLiteral("/.git/brantel-clone-in-progress");
}

QString interruptedCloneUrl(const QString& workTree)
{
    QFile mark(cloneMarkPath(workTree));
    if (workTree.isEmpty() || !mark.open(QIODevice::ReadOnly))
        return QString();
    const QString url = QString::fromUtf8(mark.readAll()).trimmed();
    return url.isEmpty() ? QStringLiteral("(unknown)") : url;
}

int createMarkedCloneRepository(git_repository** out, const char* path, int bare, void* url)
{
    if (const int made = git_repository_init(out, path, bare); made != 0)
        return made;
    if (!bare) {
        QFile mark(cloneMarkPath(QString::fromUtf8(path)));
        if (mark.open(QIODevice::WriteOnly))
            mark.write(withoutUrlUserInfo(QString::fromUtf8(static_cast<const char*>(url))).toUtf8() + '\n');
    }
    return 0;
}

void clearCloneMark(const QString& workTree)
{
    QFile::remove(cloneMarkPath(workTree));
}

bool finishInterruptedClone(const QString& workTree, QString* error)
{
    git::ensureLibgit2Initialized();
    git_repository* raw = nullptr;
    if (git_repository_open_ext(&raw, workTree.toUtf8().constData(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0) {
        if (error)
            *error = QString::fromUtf8(git::lastGitErrorMessage());
        return false;
    }
    git::RepositoryHandle repository(raw);
    // The clone's own checkout, begun again: its index is empty, so every file is written anew.
    git_checkout_options options = git::makeCheckoutOptions(git::CheckoutMode::Force);
    if (git_checkout_head(repository.get(), &options) != 0) {
        if (error)
            *error = QString::fromUtf8(git::lastGitErrorMessage());
        return false;
    }
    clearCloneMark(workTree);
    return true;
}

} // namespace brantel::remote
