/*
 * Audits recent commits file by file: it reads each patch through git, has the local model judge
 * it, stores the result as a database row and reports it by signal. A run first loads the stored
 * findings into a map keyed by commit and file name and replays them as cached. That map then
 * decides which files are skipped and which rows are updated and not inserted. A failure on one
 * commit or file is counted and announced, and the run goes on. Every path through run() emits
 * finished once, at its end.
 */
#include "PrivacyAuditWorker.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>

#include <algorithm>

#include "AIProcessor.h"
#include "ChildProcess.h"
#include "DatabaseClient.h"
#include "DatabaseRowText.h"
#include "Log.h"
#include "StrText.h"

namespace brantel::ai {

namespace {

// In bytes of git output. The truncation note in auditCommit spells out the same number, so change
// both together.
constexpr int patchCap = 524288;
const char* const auditTable = "commit_security_scan";
const QString failedTurnNote = QStringLiteral("The local model did not answer (the patch may exceed its context).");
const QString storeRowFailure = QStringLiteral("Could not store the privacy finding row.");
const QString storeFieldsFailure =
    QStringLiteral("The privacy row was stored, but one or more report fields could not be updated.");

// The whole trimmed text must be a number: "12" gives 12, while "12a" and an empty column give the
// fallback.
int intColumn(Vantorel::GameScript& row, const char* column, int fallback) {
    bool ok = false;
    const int value = databaseRowText(row, column).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// The worker runs on a thread of its own, and Qt can queue a signal to another thread only when
// its argument types are registered. The static initialiser does this once per process.
void registerAuditTypes() {
    static const bool registered = [] {
        qRegisterMetaType<PrivacyAuditFinding>("PrivacyAuditFinding");
        qRegisterMetaType<PrivacyAuditSummary>("PrivacyAuditSummary");
        return true;
    }();
    (void)registered;
}

} // namespace

// The database settings are fetched here, on the constructing thread, and kept in a member, so
// run() does not read them from the worker thread.
PrivacyAuditWorker::PrivacyAuditWorker(const PrivacyAuditOptions& options, QObject* parent)
    : PrivacyAuditJob(parent),
      repositoryPath(normalizedAuditPath(options.repositoryPath)),
      gitProgram(options.gitProgram),
      repositoryId(options.repositoryId),
      keywords(options.keywords),
      maximumCommits(options.maximumCommits),
      skipExisting(options.skipExisting),
      analyseCommits(options.analyseCommits),
      database(auditDatabaseSettings()) {
    // Without an id the last part of the path stands in: "/src/demo" gives "demo". The id selects
    // the stored rows, so two folders of the same name share one.
    if (repositoryId.trimmed().isEmpty())
        repositoryId = QFileInfo(repositoryPath).fileName();
    registerAuditTypes();
}

// Only sets the flag. A running git call sees it through stopRequested, and the loops test it
// between commits and files. The model call is not given the flag, so a cancel during a turn takes
// effect at the next test after it.
void PrivacyAuditWorker::requestCancel() {
    cancelFlag.exchange(1);
}

// Takes all it needs as arguments, so it also works without a worker object. The result is ok only
// when git started, was neither stopped nor timed out, and exited normally with code 0. Otherwise
// errorText holds the reason.
PrivacyAuditGitResult PrivacyAuditWorker::runAuditGit(const QString& gitProgram, const QString& repositoryPath,
                                                      const QStringList& arguments, const std::atomic<int>& cancelFlag,
                                                      int timeLimitSeconds) {
    PrivacyAuditGitResult result;
    if (gitProgram.trimmed().isEmpty()) {
        result.errorText = QStringLiteral("No Git executable is configured.");
        return result;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Makes git fail and not wait for a user name or password on a terminal nobody is watching.
    environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    ChildProcessRequest request;
    request.program = gitProgram;
    // With -C git works in the repository while the program's own current folder stays as it is.
    request.arguments = QStringList{QStringLiteral("-C"), repositoryPath} + arguments;
    request.environment = environment;
    request.startTimeoutMs = 5000;
    // A limit of 0 or less becomes one second.
    request.finishTimeoutMs = std::max(timeLimitSeconds, 1) * 1000;
    request.killWaitMs = 1500;
    request.ownSession = true;
    // Captures the flag by reference, which holds because the request is used only during this
    // call.
    request.stopRequested = [&cancelFlag] { return cancelFlag.load() != 0; };
    const ChildProcessOutcome outcome = runChildProcess(request);
    if (!outcome.started) {
        result.errorText = QStringLiteral("Could not start Git: %1").arg(outcome.errorString);
        return result;
    }
    // What git wrote before a cancel or its time limit is kept.
    result.standardOutput = outcome.standardOutput;
    result.standardError = outcome.standardError;
    // A cancel is tested before the time limit, so it gives the reason when both are set.
    if (outcome.stopped) {
        result.cancelled = true;
        result.errorText = QStringLiteral("Privacy audit cancelled.");
    } else if (outcome.timedOut) {
        result.errorText = QStringLiteral("Git timed out after %1 seconds.").arg(timeLimitSeconds);
    }
    result.exitCode = outcome.exitCode;
    result.ok = result.errorText.isEmpty() && outcome.normalExit && result.exitCode == 0;
    // A plain git failure is explained by what git wrote to standard error, or by the process
    // error when git wrote nothing.
    if (!result.ok && result.errorText.isEmpty()) {
        result.errorText = QString::fromUtf8(result.standardError).trimmed();
        if (result.errorText.isEmpty())
            result.errorText = outcome.errorString;
    }
    return result;
}

PrivacyAuditGitResult PrivacyAuditWorker::git(const QStringList& arguments, int timeLimitSeconds) const {
    return runAuditGit(gitProgram, repositoryPath, arguments, cancelFlag, timeLimitSeconds);
}

// Rebuilds a finding from a table row. An id that cannot be read becomes -1, which also leaves
// `stored` false.
PrivacyAuditFinding PrivacyAuditWorker::findingFromRow(Vantorel::GameScript& row) const {
    PrivacyAuditFinding finding;
    finding.rowId = intColumn(row, "id", -1);
    finding.repositoryId = databaseRowText(row, "repository_id");
    finding.repositoryPath = databaseRowText(row, "repository_path");
    finding.commitHash = databaseRowText(row, "commit_hash");
    finding.commitDate = databaseRowText(row, "commit_date");
    finding.commitUser = databaseRowText(row, "commit_user");
    finding.commitEmail = databaseRowText(row, "commit_email");
    finding.riskLevel = databaseRowText(row, "risk_level");
    finding.score = intColumn(row, "score", -1);
    finding.issuesCount = intColumn(row, "issues_count", 0);
    finding.flaggedKeywordsCount = intColumn(row, "flagged_keywords", 0);
    finding.delta = intColumn(row, "delta", 0);
    finding.filename = databaseRowText(row, "filename");
    finding.jsonReport = databaseRowText(row, "json_report");
    finding.diff = databaseRowText(row, "diff");
    finding.commitMessage = databaseRowText(row, "commit_message");
    finding.cached = true;
    finding.stored = finding.rowId > 0;
    // The recommended action is not read from a column of its own, so it is taken out of the
    // stored report; a report that is not a JSON object leaves it unset.
    const QJsonDocument report = QJsonDocument::fromJson(finding.jsonReport.toUtf8());
    if (report.isObject())
        finding.recommendedAction = report.object().value(QStringLiteral("recommended_action")).toString();
    return finding;
}

// Fills the map with at most one finding for each commit and file. False means that the query
// itself failed, before anything was added.
bool PrivacyAuditWorker::loadStoredFindings(DatabaseClient& client) {
    Vantorel::List<Vantorel::GameScript> rows;
    Vantorel::List<Vantorel::StrPair> conditions;
    conditions.append(Vantorel::StrPair(Str("repository_id"), toStr(repositoryId)));
    if (!client.select(Str(auditTable), Str("id"), conditions, rows))
        return false;
    for (int i = 0; i < rows.getCount(); ++i) {
        PrivacyAuditFinding finding = findingFromRow(rows.get(i));
        if (finding.commitHash.isEmpty() || finding.filename.isEmpty())
            continue;
        // The explorer's own analysis writes the repository id into repository_path.
        const QString path = normalizedAuditPath(finding.repositoryPath);
        // Folders with the same name can share an id: with "/a/app" open, a row for "/b/app" under
        // the id "app" is dropped. Rows with an empty path or with the id as path are kept.
        if (!path.isEmpty() && path != repositoryId && path != repositoryPath)
            continue;
        const QString key = privacyFindingKey(finding.commitHash, finding.filename);
        const auto existing = storedFindings.constFind(key);
        // The highest row id wins whatever order the rows come in: of rows 7 and 12 for one file,
        // 12 stays.
        if (existing != storedFindings.constEnd() && existing->rowId >= finding.rowId)
            continue;
        storedFindings.insert(key, finding);
    }
    return true;
}

// Stores in two steps: the short columns go in as one row, then the three long texts are written
// to that row as blobs. Returns an empty text on success and otherwise a message for the user. On
// the way it fills in rowId and `stored`, which the caller relies on.
QString PrivacyAuditWorker::storeFinding(DatabaseClient& client, PrivacyAuditFinding& finding, int existingRowId) const {
    Vantorel::GameScript row;
    const auto text = [&row](const char* column, const QString& value) { row.addString(Str(column), toStr(value)); };
    const auto number = [&row](const char* column, int value) {
        row.addString(Str(column), Str(QByteArray::number(value).constData()));
    };
    text("repository_id", finding.repositoryId);
    text("repository_path", finding.repositoryPath);
    text("commit_hash", finding.commitHash);
    text("commit_date", finding.commitDate);
    text("commit_user", finding.commitUser);
    text("commit_email", finding.commitEmail);
    text("risk_level", finding.riskLevel);
    number("score", finding.score);
    number("issues_count", finding.issuesCount);
    number("flagged_keywords", finding.flaggedKeywordsCount);
    // Written on an update as well, so auditing a file again sets this column back to 0.
    number("is_fixed", 0);
    number("delta", finding.delta);
    text("filename", finding.filename);

    unsigned id = 0;
    bool ok = false;
    // Row ids start at 1 here; the caller passes -1 for a file without a stored row, which leads
    // to an insert.
    if (existingRowId < 1) {
        ok = client.insertRow(Str(auditTable), row, &id);
    } else {
        id = static_cast<unsigned>(existingRowId);
        ok = client.updateRow(Str(auditTable), id, row);
    }
    // An id of 0 counts as a failure even after a successful insert, since the blob updates below
    // need a row to address.
    if (!ok || id == 0)
        return storeRowFailure;
    // Set before the blobs are written, so the finding already names its row when one of them
    // fails.
    finding.rowId = static_cast<int>(id);
    bool fields = true;
    for (const auto& [column, value] : {std::pair<const char*, const QString*>{"json_report", &finding.jsonReport},
                                        {"diff", &finding.diff},
                                        {"commit_message", &finding.commitMessage}}) {
        const QByteArray bytes = value->toUtf8();
        Vantorel::Str data;
        // The length is passed explicitly and counts UTF-8 bytes, not characters.
        data.assign(bytes.constData(), static_cast<int>(bytes.size()));
        // The update stands to the left of &&, so the remaining columns are still written after
        // one has failed.
        fields = client.updateBlob(Str(auditTable), id, Str(column), data) && fields;
    }
    finding.stored = fields;
    return fields ? QString() : storeFieldsFailure;
}

void PrivacyAuditWorker::run() {
    summary = PrivacyAuditSummary();
    if (repositoryPath.isEmpty() || !QFileInfo(repositoryPath).isDir()) {
        summary.message = QStringLiteral("The privacy audit repository path does not exist.");
        emit finished(summary);
        return;
    }
    DatabaseClient client(Str(auditDatabaseName), database.user, database.password, database.host, database.port);
    // Not fatal: with an empty map no file is skipped at first, and each result is inserted as a
    // new row.
    if (!loadStoredFindings(client)) {
        storedFindings.clear();
        emit auditWarning(QStringLiteral("Stored privacy findings could not be loaded from repository_audit."));
    }
    // Stored findings are sent even when no analysis follows, and they count as cached, not as
    // analysed.
    for (auto it = storedFindings.begin(); it != storedFindings.end(); ++it) {
        if (cancelRequested()) {
            summary.cancelled = true;
            emit finished(summary);
            return;
        }
        it->cached = true;
        emit findingReady(*it);
        ++summary.cached;
    }
    if (!analyseCommits) {
        emit finished(summary);
        return;
    }

    // Lists commits from HEAD backwards. A maximum of 0 or -5 becomes 1, so at least one commit is
    // asked for.
    const PrivacyAuditGitResult list = git(
        {QStringLiteral("rev-list"), QStringLiteral("--max-count=%1").arg(std::max(maximumCommits, 1)),
         QStringLiteral("HEAD")},
        120);
    if (!list.ok) {
        summary.cancelled = list.cancelled;
        summary.message = list.errorText;
        emit finished(summary);
        return;
    }
    // The output ends in a line break, which would otherwise add an empty hash to the list and to
    // the total.
    const QStringList hashes = QString::fromUtf8(list.standardOutput).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (int i = 0; i < hashes.size(); ++i) {
        if (cancelRequested()) {
            summary.cancelled = true;
            break;
        }
        // False means only that a cancel was seen; commits that could not be read return true and
        // the loop goes on.
        if (!auditCommit(client, hashes[i].trimmed(), i + 1, int(hashes.size()))) {
            summary.cancelled = true;
            break;
        }
    }
    Vantorel::Log::infof("Privacy audit worker finished commits=%d files=%d analyzed=%d cached=%d errors=%d\n",
                         summary.commits, summary.files, summary.analysed, summary.cached, summary.errors);
    emit finished(summary);
}

// Reads the commit's metadata, lists its files and takes each through patch, model, database and
// signal. A commit that cannot be read costs one error and one warning.
bool PrivacyAuditWorker::auditCommit(DatabaseClient& client, const QString& hash, int index, int total) {
    emit progress(index, total, hash, QString());
    ++summary.commits;
    const QString shortHash = hash.left(10);
    const PrivacyAuditGitResult metadata =
        git({QStringLiteral("show"), QStringLiteral("-s"), QStringLiteral("--format=%H%x00%aI%x00%an%x00%ae%x00%B"), hash},
            90);
    if (!metadata.ok) {
        ++summary.errors;
        emit auditWarning(QStringLiteral("Could not read commit %1: %2").arg(shortHash, metadata.errorText));
        return true;
    }
    const QList<QByteArray> parts = metadata.standardOutput.split('\0');
    if (parts.size() < 5) {
        ++summary.errors;
        emit auditWarning(QStringLiteral("Commit metadata was incomplete for %1.").arg(shortHash));
        return true;
    }
    // --root makes the very first commit list its files too, -r goes into subfolders, and
    // --no-commit-id keeps the hash out of the output. -z ends each path with a zero byte and
    // leaves unusual names unquoted.
    const PrivacyAuditGitResult files =
        git({QStringLiteral("diff-tree"), QStringLiteral("--root"), QStringLiteral("--no-commit-id"),
             QStringLiteral("--name-status"), QStringLiteral("-z"), QStringLiteral("-r"), QStringLiteral("-M"), hash,
             QStringLiteral("--")},
            120);
    if (!files.ok) {
        ++summary.errors;
        emit auditWarning(QStringLiteral("Could not list files for %1: %2").arg(shortHash, files.errorText));
        return true;
    }
    const QStringList paths = parseNameStatusPaths(files.standardOutput);
    for (int position = 0; position < paths.size(); ++position) {
        if (cancelRequested())
            return false;
        const QString filename = normalizedAuditPath(paths[position]);
        // rev-list prints the full hash, as %H does, and the normalised name is what gets stored,
        // so this key equals the one built from a stored row.
        const QString key = privacyFindingKey(hash, filename);
        // Counted before the skip test, so the total of files includes those not analysed.
        ++summary.files;
        emit progress(index, total, hash, filename);
        // Any stored row is enough, whatever its risk level, "Unparsed" included.
        if (skipExisting && storedFindings.contains(key))
            continue;
        // The empty format leaves just the patch. --no-ext-diff and --no-color keep the user's git
        // configuration from changing its form, and "--" makes git take the name as a path even
        // when a branch is called the same.
        const PrivacyAuditGitResult patch =
            git({QStringLiteral("show"), QStringLiteral("--format="), QStringLiteral("--no-ext-diff"),
                 QStringLiteral("--no-color"), QStringLiteral("--find-renames"), hash, QStringLiteral("--"), filename},
                120);
        if (!patch.ok) {
            ++summary.errors;
            emit auditWarning(QStringLiteral("Could not read %1 at %2: %3").arg(filename, shortHash, patch.errorText));
            continue;
        }
        QByteArray patchBytes = patch.standardOutput;
        // Limits what goes to the model and into the row. The note is added after the cut, so a
        // truncated patch ends slightly above the cap.
        if (patchBytes.size() > patchCap) {
            patchBytes.truncate(patchCap);
            patchBytes += "\n\n[Privacy audit patch truncated at 524288 bytes]\n";
        }
        // Nothing to judge: the model is not asked and no row is written, so a later run looks at
        // the file again.
        if (patchBytes.trimmed().isEmpty())
            continue;

        PrivacyAuditFinding finding;
        finding.repositoryId = repositoryId;
        finding.repositoryPath = repositoryPath;
        finding.commitHash = QString::fromUtf8(parts[0]).trimmed();
        finding.commitDate = QString::fromUtf8(parts[1]).trimmed();
        finding.commitUser = QString::fromUtf8(parts[2]);
        finding.commitEmail = QString::fromUtf8(parts[3]);
        finding.commitMessage = QString::fromUtf8(parts[4]).trimmed();
        finding.filename = filename;
        finding.diff = QString::fromUtf8(patchBytes);
        // Holds the file's place in the commit's list, counted from 0.
        finding.delta = position;

        // One pass: a placeholder inside the patch stays as it is.
        const QString prompt =
            QStringLiteral("Commit: %1\nFile: %2\n\n%3").arg(finding.commitHash, finding.filename, finding.diff);
        // The model lock inside the prompt action serialises this with every other model call.
        const QString reply = AIProcessor::auditCommitSecurity(prompt, keywords);
        // A failed turn is stored as well, with the raw reply as its report, so the file still
        // appears among the findings. A blank reply gets the fixed note, since it explains nothing
        // itself.
        if (reply.trimmed().isEmpty() || AIProcessor::isErrorReply(reply)) {
            finding.jsonReport = reply;
            finding.riskLevel = QStringLiteral("Unparsed");
            finding.parseNote = reply.trimmed().isEmpty() ? failedTurnNote : reply.trimmed();
        } else {
            applyAuditReply(finding, reply);
        }
        ++summary.analysed;
        // The note may come from the branch above or from applyAuditReply; either way the file
        // counts as analysed and as an error.
        if (!finding.parseNote.isEmpty())
            ++summary.errors;
        // One positive value is enough, and a finding with several still counts once.
        if (finding.issuesCount > 0 || finding.flaggedKeywordsCount > 0 || finding.score > 0)
            ++summary.flagged;

        const auto existing = storedFindings.constFind(key);
        // Reached with a stored row when skipping is off; its id makes storeFinding update that
        // row and not add a second one for the same file.
        const int existingRowId = existing != storedFindings.constEnd() ? existing->rowId : -1;
        const QString storeError = storeFinding(client, finding, existingRowId);
        if (!storeError.isEmpty()) {
            ++summary.errors;
            // A note about the model's reply is kept, since it tells more about the finding; the
            // storage error is still announced by the warning.
            if (finding.parseNote.isEmpty())
                finding.parseNote = storeError;
            emit auditWarning(QStringLiteral("%1 at %2: %3").arg(filename, shortHash, storeError));
        }
        finding.cached = false;
        // Comes after the store, so the entry carries the row id just assigned and a repeat of the
        // same key would update that row. A finding that could not be stored is still kept and
        // sent.
        storedFindings.insert(key, finding);
        emit findingReady(finding);
    }
    return true;
}

} // namespace brantel::ai
