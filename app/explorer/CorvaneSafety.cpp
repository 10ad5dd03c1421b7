#include "Corvane.h"

#include <QMainWindow>
#include <QRegularExpression>
#include <QStatusBar>

#include "CommitIdentity.h"
#include "Leftovers.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "Prompts.h"
#include "SafetyQuestion.h"
#include "StrText.h"

using Vantorel::Log;

namespace {

bool saidNotRun(QWidget* parent, const QString& step, const QString& why)
{
    const QString text = QStringLiteral("%1 did not run: %2.").arg(step, why);
    Log::warning(brantel::toStr(text + QLatin1Char('\n')));
    brantel::prompts().warning(parent, step, text);
    return false;
}

bool keptOrSaid(QWidget* parent, const QString& step, const brantel::git::SafetySnapshot& taken, QString& snapshotRef)
{
    if (!taken.ok) {
        const QString text =
            QStringLiteral("%1 did not run: no safety snapshot of the changed files could be kept (%2).")
                .arg(step, QString::fromStdString(taken.error));
        Log::warning(brantel::toStr(text + QLatin1Char('\n')));
        brantel::prompts().critical(parent, step, text);
        return false;
    }
    snapshotRef = QString::fromStdString(taken.refName);
    return true;
}

// A path as a shell reads it back: as it is when it is plain, else in single quotes.
QString shellQuoted(const QString& path)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+-]+$"));
    if (plain.match(path).hasMatch())
        return path;
    QString quoted = path;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

bool Corvane::keepWorkBefore(const QString& step, const brantel::git::UncommittedWork& work,
                             const QString& replacedBy, QString& snapshotRef,
                             const std::vector<std::string>& onlyPaths)
{
    snapshotRef.clear();
    if (!work.ok)
        return saidNotRun(this, step, QStringLiteral("the repository's status cannot be read (%1)")
                                          .arg(QString::fromStdString(work.error)));
    if (work.empty())
        return true;
    const QString question =
        brantel::explorer::replacedWorkQuestion(work, replacedBy, QStringLiteral("%1 now?").arg(step));
    if (brantel::prompts().question(this, step, question, QMessageBox::Yes | QMessageBox::Cancel,
                                    QMessageBox::Cancel) != QMessageBox::Yes) {
        Log::info(brantel::toStr(QStringLiteral("%1 cancelled: nothing was replaced\n").arg(step)));
        return false;
    }
    brantel::git::SafetySnapshotRequest request = brantel::safetySnapshotRequest(step.toStdString());
    request.onlyPaths = onlyPaths;
    if (!keptOrSaid(this, step, brantel::git::takeSafetySnapshot(repository, request), snapshotRef))
        return false;
    // Named before the step writes: a kill in the step leaves the log and the mark saying where
    // the work is (the next opening names a mark that was never reported).
    brantel::explorer::markSnapshotUnreported(repository, step, snapshotRef);
    Log::info(brantel::toStr(brantel::explorer::snapshotKeptText(step, snapshotRef) + QLatin1Char('\n')));
    return true;
}

bool Corvane::keepAnsweredLoss(const QString& step, const QString& relativePath, AnsweredLoss loss,
                               QString& snapshotRef)
{
    snapshotRef.clear();
    const std::string path = relativePath.toStdString();
    git_repository* raw = nullptr;
    const QByteArray root = ui->lineEditPath->text().toUtf8();
    brantel::git::ensureLibgit2Initialized();
    if (git_repository_open_ext(&raw, root.constData(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0)
        return saidNotRun(this, step, QStringLiteral("the repository cannot be opened: %1")
                                          .arg(QString::fromUtf8(brantel::git::lastGitErrorMessage())));
    const brantel::git::RepositoryHandle repo(raw);
    const brantel::git::UncommittedWork work = loss == AnsweredLoss::Deleted
                                                   ? brantel::git::uncommittedWorkBelow(repo.get(), path)
                                                   : brantel::git::uncommittedWork(repo.get(), path);
    if (!work.ok)
        return saidNotRun(this, step, QStringLiteral("the repository's status cannot be read (%1)")
                                          .arg(QString::fromStdString(work.error)));
    brantel::git::SafetySnapshotRequest request = brantel::safetySnapshotRequest(step.toStdString());
    if (loss == AnsweredLoss::Deleted) {
        if (work.empty())
            return true;
        request.onlyPaths = {path};
        request.untrackedPaths = work.untracked;
    } else {
        if (work.stagedOnly.empty())
            return true;
        request.onlyPaths = work.stagedOnly;
    }
    return keptOrSaid(this, step, brantel::git::takeSafetySnapshot(repo.get(), request), snapshotRef);
}

QString Corvane::keptLossText(const QString& step, const QString& relativePath, AnsweredLoss loss,
                              const QString& snapshotRef)
{
    if (loss == AnsweredLoss::Deleted)
        return QStringLiteral("%1: the deleted changes and untracked files are kept in %2 (git reset -q -- %3 && "
                              "git stash apply --index %2 brings them back)")
            .arg(step, snapshotRef, shellQuoted(relativePath));
    return QStringLiteral("%1: the staged versions only the index held are kept in %2 (git restore --staged "
                          "--source=%2^2 -- %3 stages them again)")
        .arg(step, snapshotRef, shellQuoted(relativePath));
}

void Corvane::reportKeptWork(const QString& step, const QString& snapshotRef)
{
    if (snapshotRef.isEmpty())
        return;
    reportKept(brantel::explorer::snapshotKeptText(step, snapshotRef));
    brantel::explorer::markSnapshotReported(snapshotRef);
}

void Corvane::reportKept(const QString& text)
{
    Log::info(brantel::toStr(text + QLatin1Char('\n')));
    if (mainWindow && mainWindow->statusBar())
        mainWindow->statusBar()->showMessage(text);
}
