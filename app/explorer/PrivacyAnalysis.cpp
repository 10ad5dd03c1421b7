/*
 * Walks the history from HEAD, oldest commit first, has the model audit the patch of each changed
 * file, and keeps the outcome as one database row per commit and file. The worker does this on a
 * thread of its own and speaks to the GUI through signals alone; every way out of its run() ends
 * with finished. The run object owns the thread, shows progress, passes a cancel on as a flag, and
 * on finished copies the summary, stops the thread and deletes itself. It has to be created first
 * and then started with start().
 */
#include "PrivacyAnalysis.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProgressDialog>
#include <QThread>

#include <git2.h>

#include <cstdio>
#include <vector>

#include "AIProcessor.h"
#include "DatabaseClient.h"
#include "FencedCode.h"
#include "GameScript.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "Prompts.h"
#include "QueuedCall.h"
#include "StrText.h"

namespace brantel::explorer {

namespace {

const Vantorel::Str scanTable("commit_security_scan");

// A hex hash holds no newline, so the first one always ends the hash and two different pairs
// cannot share a key.
QString rowKey(const QString& hash, const QString& file) {
    return hash + QLatin1Char('\n') + file;
}

QString gitText(const char* text) {
    return QString::fromUtf8(text ? text : "");
}

// The reply's fenced JSON and the columns taken from it.
void addReplyColumns(Vantorel::GameScript& row, const QString& json) {
    // Text that is not a JSON object parses to an empty one, so no column is added here and the
    // caller still stores the row.
    const QJsonObject reply = QJsonDocument::fromJson(json.toUtf8()).object();
    if (reply.contains(QLatin1String("score"))) {
        const QJsonValue score = reply.value(QLatin1String("score"));
        // A fraction is cut off, so 7.9 is stored as 7, and a score that is not a number, such as
        // "7" in quotes, becomes 0. A reply without a score leaves the column out.
        row.addInt("score", score.isDouble() ? static_cast<int>(score.toDouble()) : 0);
    }
    if (reply.contains(QLatin1String("risk_level")))
        row.addString("risk_level", toStr(reply.value(QLatin1String("risk_level")).toString()));
    if (reply.value(QLatin1String("security")).isArray())
        row.addInt("issues_count", static_cast<int>(reply.value(QLatin1String("security")).toArray().size()));
    // Unlike security above, a value that is present but is no array is counted as 0 here instead
    // of being left out.
    if (reply.contains(QLatin1String("flagged_keywords"))) {
        const QJsonValue flagged = reply.value(QLatin1String("flagged_keywords"));
        row.addInt("flagged_keywords", flagged.isArray() ? static_cast<int>(flagged.toArray().size()) : 0);
    }
}

} // namespace

AuditRepositoryNames auditRepositoryNames(const QString& gitFolder) {
    AuditRepositoryNames names;
    // Six characters go: the five of ".git/" and the separator before them. "/work/app/.git/" has
    // 15 characters, so the first 9 remain, "/work/app", and the name becomes "app".
    names.path = gitFolder.endsWith(QLatin1String(".git/")) ? gitFolder.left(gitFolder.size() - 6) : gitFolder;
    // Both separators are looked for and the later one wins. lastIndexOf gives -1 when there is
    // none, and then the whole path is the name.
    const qsizetype cut = std::max(names.path.lastIndexOf(QLatin1Char('/')), names.path.lastIndexOf(QLatin1Char('\\')));
    names.name = cut >= 0 ? names.path.mid(cut + 1) : names.path;
    return names;
}

PrivacyAnalysisWorker::PrivacyAnalysisWorker(PrivacyAnalysisOptions options) : options(std::move(options)) {}

// Runs on the worker thread, called by the thread's started signal. The stored rows are read
// before the repository is opened, so a database that cannot be reached ends the run before any
// patch goes to the model.
void PrivacyAnalysisWorker::run() {
    const DatabaseConnectionSettings& account = options.database;
    // Created inside run(), so the client is built, used and destroyed on the worker thread.
    DatabaseClient database(account.database, account.user, account.password, account.host, account.port);
    // This repository's stored rows, by commit and file: other repositories' rows are never touched.
    Vantorel::List<Vantorel::GameScript> rows;
    Vantorel::List<Vantorel::StrPair> condition;
    condition.append(Vantorel::StrPair{Vantorel::Str("repository_id"), toStr(options.repositoryName)});
    QHash<QString, unsigned> stored;
    if (!database.select(scanTable, Vantorel::Str("id"), condition, rows)) {
        result.databaseFailed = true;
        // Sent before finished, because the run deletes itself when it handles finished and could
        // no longer show the error.
        emit databaseFailed();
        emit finished();
        return;
    }
    for (int i = 0; i < rows.getCount(); ++i) {
        Vantorel::GameScript& row = rows.get(i);
        // The row's name is its database id as text; it is kept as a number for the later updates.
        stored.insert(rowKey(toQString(row.getString("commit_hash")), toQString(row.getString("filename"))),
                      static_cast<unsigned>(toQString(row.getName()).toUInt()));
    }

    git::ensureLibgit2Initialized();
    git_repository* rawRepository = nullptr;
    // This failure is only logged: the run finishes with zero counts and neither databaseFailed
    // nor cancelled set in the summary.
    if (git_repository_open(&rawRepository, options.gitFolder.toUtf8().constData()) != 0) {
        Vantorel::Log::infof("Privacy analysis: cannot open the repository: %s\n", git::lastGitErrorMessage());
        emit finished();
        return;
    }
    const git::RepositoryHandle repository(rawRepository);
    // The ids are collected before any analysis, so that the progress bar has a total from the
    // start. If HEAD points to no commit yet, the list stays empty and the run ends normally.
    std::vector<git_oid> commits;
    git_revwalk* rawWalk = nullptr;
    if (git_revwalk_new(&rawWalk, repository.get()) == 0) {
        const git::RevwalkHandle walk(rawWalk);
        git_revwalk_sorting(walk.get(), GIT_SORT_TIME | GIT_SORT_REVERSE);
        git_oid oid;
        if (git_revwalk_push_head(walk.get()) == 0)
            while (git_revwalk_next(&oid, walk.get()) == 0)
                commits.push_back(oid);
    }

    const int count = static_cast<int>(commits.size());
    emit progress(0, count);
    for (int index = 0; index < count && !cancelled; ++index) {
        git_commit* rawCommit = nullptr;
        if (git_commit_lookup(&rawCommit, repository.get(), &commits[static_cast<size_t>(index)]) != 0) {
            std::fputs("Error: Could not lookup commit.\n", stderr);
            // A commit left out here is not counted in the summary. Progress is sent by index, so
            // the next finished commit makes up for the missing step.
            continue;
        }
        const git::CommitHandle commit(rawCommit);
        git_tree* rawTree = nullptr;
        git_tree* rawParentTree = nullptr;
        git_commit_tree(&rawTree, commit.get());
        const git::TreeHandle tree(rawTree);
        // Only the first parent is compared, so a merge shows what it brought into the branch it
        // was made on. A first commit has no parent tree, and libgit2 takes the null tree as
        // empty, which makes all its files additions.
        if (git_commit_parentcount(commit.get()) > 0) {
            git_commit* rawParent = nullptr;
            if (git_commit_parent(&rawParent, commit.get(), 0) == 0) {
                const git::CommitHandle parent(rawParent);
                git_commit_tree(&rawParentTree, parent.get());
            }
        }
        const git::TreeHandle parentTree(rawParentTree);
        git_diff* rawDiff = nullptr;
        if (git_diff_tree_to_tree(&rawDiff, repository.get(), parentTree.get(), tree.get(), nullptr) != 0)
            continue;
        const git::DiffHandle diff(rawDiff);

        char hashText[GIT_OID_HEXSZ + 1] = {};
        git_oid_tostr(hashText, sizeof hashText, git_commit_id(commit.get()));
        const QString hash = QString::fromLatin1(hashText);
        const git_signature* author = git_commit_author(commit.get());
        const QString message = gitText(git_commit_message(commit.get()));
        // The commit time is written in this machine's local time zone, not in the author's.
        const QString date = QDateTime::fromSecsSinceEpoch(git_commit_time(commit.get()))
                                 .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        Vantorel::Log::infof("Commit: %s\n", hashText);

        const size_t deltas = git_diff_num_deltas(diff.get());
        for (size_t i = 0; i < deltas && !cancelled; ++i) {
            git_patch* rawPatch = nullptr;
            // libgit2 can succeed and still hand back no patch, so the pointer is tested as well
            // as the return code.
            if (git_patch_from_diff(&rawPatch, diff.get(), i) != 0 || !rawPatch)
                continue;
            const std::unique_ptr<git_patch, decltype(&git_patch_free)> patch(rawPatch, &git_patch_free);
            git_buf buffer = GIT_BUF_INIT;
            if (git_patch_to_buf(&buffer, patch.get()) != 0)
                continue;
            // fromUtf8 copies the bytes, so the buffer can be released right after.
            const QString patchText = QString::fromUtf8(buffer.ptr ? buffer.ptr : "", static_cast<qsizetype>(buffer.size));
            git_buf_dispose(&buffer);
            // For a deleted file libgit2 fills in the old path here too, so the key is never
            // without a name.
            const QString file = gitText(git_diff_get_delta(diff.get(), i)->new_file.path);
            const auto known = stored.constFind(rowKey(hash, file));
            // Without skipExisting a known file is analysed again, and its row is updated in place
            // further down.
            if (known != stored.constEnd() && options.skipExisting) {
                ++result.skipped;
                continue;
            }
            Vantorel::Log::infof("Diff for file: %s (%lld characters)\n", file.toUtf8().constData(),
                                 static_cast<long long>(patchText.size()));

            Vantorel::GameScript row;
            row.addString("repository_id", toStr(options.repositoryName));
            row.addString("repository_path", toStr(options.repositoryName));
            row.addString("commit_hash", toStr(hash));
            row.addString("commit_date", toStr(date));
            row.addString("commit_user", toStr(gitText(author ? author->name : nullptr)));
            row.addString("commit_email", toStr(gitText(author ? author->email : nullptr)));
            QString json;
            if (patchText.isEmpty()) {
                // With no patch text the model is not asked. The -1 tells such a row from one that
                // was scored 0.
                row.addInt("score", -1);
            } else {
                // A cancel also ends the wait for the model, which the GUI thread may be using;
                // a reply that came is stored all the same.
                const QString reply = ai::AIProcessor::auditCommitSecurity(patchText, options.keywords, &cancelled);
                // Leaves before anything is written, so the interrupted file gets no row and a
                // later run takes it up again. An empty reply without a cancel still stores a row,
                // without the reply's columns.
                if (cancelled && reply.isEmpty())
                    break;
                Vantorel::Log::infof("Result: %lld characters\n", static_cast<long long>(reply.size()));
                json = ai::splitFencedCode(reply).second;
                addReplyColumns(row, json);
            }
            // Written on updates too, so analysing a file again sets the mark back to 0.
            row.addInt("is_fixed", 0);
            row.addInt("delta", static_cast<int>(i));
            row.addString("filename", toStr(file));

            unsigned id = 0;
            bool written = false;
            if (known != stored.constEnd()) {
                id = known.value();
                written = database.updateRow(scanTable, id, row);
            } else {
                // The insert returns the new id, which the blob updates below need; the row must
                // therefore exist before its large texts are written.
                written = database.insertRow(scanTable, row, &id);
                if (written)
                    stored.insert(rowKey(hash, file), id);
            }
            // The first failure skips the remaining writes. A missing report or an empty patch is
            // not a failure: its blob is simply not written.
            written = written && (json.isEmpty() || database.updateBlob(scanTable, id, "json_report", toStr(json)));
            written = written && (patchText.isEmpty() || database.updateBlob(scanTable, id, "diff", toStr(patchText)));
            written = written && database.updateBlob(scanTable, id, "commit_message", toStr(message));
            // One failed write ends the whole run; rows stored before it remain in the database.
            if (!written) {
                result.databaseFailed = true;
                emit databaseFailed();
                const QueuedPost post(QCoreApplication::instance());
                emit finished();
                return;
            }
            ++result.stored;
        }
        ++result.commits;
        emit progress(index + 1, count);
    }
    // A cancel that arrives after the last file is still reported as cancelled.
    result.cancelled = cancelled;
    // The run reads the summary on the GUI thread.
    const QueuedPost post(QCoreApplication::instance());
    emit finished();
}

PrivacyAnalysisRun::PrivacyAnalysisRun(PrivacyAnalysisOptions options, QWidget* owner)
    : QObject(owner), owner(owner) {
    setObjectName(QStringLiteral("privacyAnalysisRun"));
    thread = new QThread(this);
    // The worker gets no parent, since Qt refuses to move an object that has one to another
    // thread. It is deleted through the thread's finished signal instead.
    worker = new PrivacyAnalysisWorker(std::move(options));
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &PrivacyAnalysisWorker::run);
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);

    // The range 0 to 0 shows a busy bar until the worker reports the number of commits.
    progressDialog = new QProgressDialog(QStringLiteral("Analysing the history for private data..."),
                                         QStringLiteral("Cancel"), 0, 0, owner);
    progressDialog->setObjectName(QStringLiteral("privacyAnalysisProgress"));
    progressDialog->setWindowTitle(QStringLiteral("Privacy Analysis"));
    progressDialog->setMinimumDuration(0);
    // By default the dialog would reset and hide on reaching its maximum; with both off it stays
    // until the finished handler removes it.
    progressDialog->setAutoClose(false);
    progressDialog->setAutoReset(false);
    connect(progressDialog, &QProgressDialog::canceled, this, &PrivacyAnalysisRun::cancel);

    // The run is the context object and lives on the GUI thread, so Qt queues these three handlers
    // there and they may touch widgets.
    connect(worker, &PrivacyAnalysisWorker::progress, this, [this](int done, int count) {
        if (!progressDialog)
            return;
        progressDialog->setMaximum(count);
        progressDialog->setValue(done);
    });
    connect(worker, &PrivacyAnalysisWorker::databaseFailed, this, [this] {
        prompts().message(this->owner, QMessageBox::Critical, QStringLiteral("Database Error"),
                          QStringLiteral("Failed to insert security scan data into the database."), QMessageBox::Ok);
    });
    connect(worker, &PrivacyAnalysisWorker::finished, this, [this] {
        queuedCallBegins();
        // The summary has to be copied before quit(), because the worker is deleted when its
        // thread ends. After wait() the pointer must not be used.
        result = worker->summary();
        thread->quit();
        thread->wait();
        if (progressDialog)
            progressDialog->deleteLater();
        Vantorel::Log::infof("Privacy analysis %s: %d commits, %d rows stored, %d files skipped\n",
                             result.cancelled ? "cancelled" : "finished", result.commits, result.stored,
                             result.skipped);
        // Emitted before deleteLater(), so receivers can still read the run and its result.
        emit finished();
        deleteLater();
    });
}

// Covers a run destroyed while it is working, for instance together with its owner. quit() cannot
// interrupt run(), so the cancel flag is set first; otherwise wait() would block until the whole
// history was done. After a normal end the thread is stopped and the deleted worker is not
// touched.
PrivacyAnalysisRun::~PrivacyAnalysisRun() {
    if (thread->isRunning()) {
        worker->cancel();
        thread->quit();
        thread->wait();
    }
}

void PrivacyAnalysisRun::start() {
    progressDialog->show();
    thread->start();
}

// Calls the worker directly, not through a queued signal, which its thread could not handle while
// inside run(). It returns at once; the worker sees the flag before the next file or during the
// model call, and the usual finished handler then cleans up.
void PrivacyAnalysisRun::cancel() {
    Vantorel::Log::infof("Privacy analysis: cancel requested\n");
    worker->cancel();
}

} // namespace brantel::explorer
