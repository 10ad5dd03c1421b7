/*
 * Turns the queued rewrite actions into a JSON document, writes bytes to disk in one replacing
 * step, and tells whether a path falls within a folder. The three functions share no state and do
 * not call each other: a caller builds the document, serializes it and passes the bytes on.
 * Replaced file contents enter the document only as a size and a hash, while new commit messages
 * are written in full.
 */
#include "PublishingPlanExport.h"

#include "HistoryLog.h"
#include "RewritePlanText.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QSaveFile>

namespace brantel::publish {

QJsonObject publishingPlanJson(const QList<ReviewedCommit>& commits, const RewritePlan& plan,
                               const QString& repositoryPath, const RewriteReadiness& readiness) {
    QJsonObject document;
    document.insert(QStringLiteral("schema"), QStringLiteral("brantel.history-publishing-plan.v1"));
    document.insert(QStringLiteral("generated_at_utc"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    document.insert(QStringLiteral("repository"), repositoryPath);
    document.insert(QStringLiteral("branch"), readiness.branch);
    document.insert(QStringLiteral("original_head"), readiness.head);
    document.insert(QStringLiteral("local_only"), true);
    document.insert(QStringLiteral("replacement_contents_included"), false);
    QJsonArray actions;
    // Walks from the last index down to turn newest first into oldest first: three commits are
    // visited as 2, 1, 0. The index is signed, so an empty list starts at -1 and leaves the
    // actions empty.
    for (qsizetype i = commits.size() - 1; i >= 0; --i) {
        const ReviewedCommit& commit = commits.at(i);
        const auto entry = plan.constFind(commit.hash);
        // An entry that queues nothing is treated like a missing one, so the file lists only
        // commits that the plan changes.
        if (entry == plan.constEnd() || isEmptyPlanEntry(*entry))
            continue;
        QJsonObject action;
        action.insert(QStringLiteral("commit"), commit.hash);
        // A subject being replaced is often the leak itself: it is withheld.
        action.insert(QStringLiteral("original_subject"),
                      entry->message.isEmpty() ? commit.subject : QStringLiteral("(replaced)"));
        action.insert(QStringLiteral("drop"), entry->drop);
        if (!entry->message.isEmpty()) {
            action.insert(QStringLiteral("new_message"), entry->message);
            action.insert(QStringLiteral("new_subject"), commitSubject(entry->message));
        }
        QJsonArray edits;
        for (auto edit = entry->fileEdits.cbegin(); edit != entry->fileEdits.cend(); ++edit) {
            // Size and hash are both taken from these UTF-8 bytes, not from the QString: a content
            // of "é" counts as 2 bytes, though it is one character.
            const QByteArray bytes = edit->content.toUtf8();
            QJsonObject record;
            record.insert(QStringLiteral("path"), edit.key());
            // The record holds the raw digest, so 32 bytes become 64 hex digits here, the usual
            // way to write a SHA-256.
            record.insert(QStringLiteral("original_sha256"), QString::fromLatin1(edit->originalSha256.toHex()));
            record.insert(QStringLiteral("replacement_sha256"), sha256Hex(bytes));
            record.insert(QStringLiteral("replacement_bytes"), static_cast<qint64>(bytes.size()));
            record.insert(QStringLiteral("replacement_content_included"), false);
            edits.append(record);
        }
        action.insert(QStringLiteral("security_file_edits"), edits);
        actions.append(action);
    }
    document.insert(QStringLiteral("actions"), actions);
    return document;
}

// The reason pointer is written without a check on each failure, so callers must pass a valid one.
// On success it is left untouched.
bool writePlanFile(const QString& path, const QByteArray& bytes, QString* reason) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *reason = file.errorString();
        return false;
    }
    // A short write counts as a failure too. Cancelling drops the temporary file, and the earlier
    // target stays as it was.
    if (file.write(bytes) != bytes.size()) {
        *reason = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *reason = file.errorString();
        return false;
    }
    return true;
}

bool isInsideFolder(const QString& path, const QString& folder) {
    // The deepest part of the path that exists, resolved; the rest appended as typed.
    QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    QString rest;
    // Climbs until something exists or the root is its own parent. For /repo/new/plan.json with
    // only /repo present, rest grows to "plan.json", then "new/plan.json", and info ends at /repo.
    while (!info.exists() && info.absoluteFilePath() != info.absolutePath()) {
        rest = rest.isEmpty() ? info.fileName() : info.fileName() + QLatin1Char('/') + rest;
        info = QFileInfo(info.absolutePath());
    }
    // Resolving links needs an existing path; canonicalFilePath() is empty otherwise, and the
    // absolute path stands in for it.
    QString resolved = info.canonicalFilePath();
    if (resolved.isEmpty())
        resolved = info.absoluteFilePath();
    if (!rest.isEmpty())
        resolved = QDir::cleanPath(resolved + QLatin1Char('/') + rest);
    // The folder is resolved in the same way, so that a folder reached through a link still
    // matches a path given by its real location.
    QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // The added slash makes the match end at a whole folder name: /repo-old/plan.json does not
    // count as inside /repo.
    return resolved == root || resolved.startsWith(root + QLatin1Char('/'));
}

} // namespace brantel::publish
