#include "GitAddWorker.h"

#include <git2.h>

#include "Libgit2Support.h"
#include "StrText.h"
#include "ParallelStatus.h"


namespace brantel::explorer {
namespace {

} // namespace

GitAddWorker::GitAddWorker(git_index* indexHandle, const Vantorel::Str& path,
                           const Vantorel::GameScript& list)
    : index(indexHandle), repositoryPath(path), candidates(list), total(list.getVarCount()) {}

void GitAddWorker::processFiles() {
    int step = 0;
    int added = 0;
    for (int i = 0; i < candidates.getVarCount(); ++i) {
        Vantorel::GameVar* candidate = candidates.getVar(i);
        const Vantorel::Str& name = candidate->getName();
        const QString path = toQString(name);
        if (path.isEmpty()) {
            emit progressMessage(QStringLiteral("Skipping empty file: %1").arg(path));
            continue;
        }
        if (candidate->getValue() == "ADD") {
            if (path.endsWith(QLatin1Char('/'))) {
                emit progressMessage(QStringLiteral("Adding folder: %1").arg(path));
            } else if (git_index_add_bypath(index, name.c_str()) != 0) {
                emit progressMessage(QStringLiteral("Error adding file: %1").arg(path));
            } else if (brantel::git::writeIndexInTurn(index) != 0) {
                // Written at once, so that an interrupted add keeps what was staged before. A
                // failed write (another git holding index.lock) fails every later one as well,
                // and a later write that succeeds would stage this file unreported: stop here.
                const QString reason = QString::fromUtf8(brantel::git::lastGitErrorMessage());
                emit progressMessage(QStringLiteral("Error writing index for %1: %2").arg(path, reason));
                emit indexWriteFailed(reason);
                emit finished(added);
                return;
            } else {
                emit progressUpdated(path, total > 0 ? step / total : 0);
                ++added;
            }
        }
        step += 100;
    }
    emit finished(added);
}

} // namespace brantel::explorer
