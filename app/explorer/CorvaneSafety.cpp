#include "Corvane.h"

#include <QMainWindow>
#include <QStatusBar>

#include "Log.h"
#include "Prompts.h"
#include "SafetyQuestion.h"
#include "StrText.h"

using Vantorel::Log;

bool Corvane::keepWorkBefore(const QString& step, const brantel::git::UncommittedWork& work,
                             const QString& replacedBy, QString& snapshotRef,
                             const std::vector<std::string>& onlyPaths)
{
    snapshotRef.clear();
    if (!work.ok) {
        const QString text = QStringLiteral("%1 did not run: the repository's status cannot be read (%2).")
                                 .arg(step, QString::fromStdString(work.error));
        Log::warning(brantel::toStr(text + QLatin1Char('\n')));
        brantel::prompts().warning(this, step, text);
        return false;
    }
    if (work.empty())
        return true;
    const QString question =
        brantel::explorer::replacedWorkQuestion(work, replacedBy, QStringLiteral("%1 now?").arg(step));
    if (brantel::prompts().question(this, step, question, QMessageBox::Yes | QMessageBox::Cancel,
                                    QMessageBox::Cancel) != QMessageBox::Yes) {
        Log::info(brantel::toStr(QStringLiteral("%1 cancelled: nothing was replaced\n").arg(step)));
        return false;
    }
    brantel::git::SafetySnapshotRequest request;
    request.step = step.toStdString();
    request.onlyPaths = onlyPaths;
    const brantel::git::SafetySnapshot taken = brantel::git::takeSafetySnapshot(repository, request);
    if (!taken.ok) {
        const QString text =
            QStringLiteral("%1 did not run: no safety snapshot of the changed files could be kept (%2).")
                .arg(step, QString::fromStdString(taken.error));
        Log::warning(brantel::toStr(text + QLatin1Char('\n')));
        brantel::prompts().critical(this, step, text);
        return false;
    }
    snapshotRef = QString::fromStdString(taken.refName);
    return true;
}

void Corvane::reportKeptWork(const QString& step, const QString& snapshotRef)
{
    if (snapshotRef.isEmpty())
        return;
    const QString text = brantel::explorer::snapshotKeptText(step, snapshotRef);
    Log::info(brantel::toStr(text + QLatin1Char('\n')));
    if (mainWindow && mainWindow->statusBar())
        mainWindow->statusBar()->showMessage(text);
}
