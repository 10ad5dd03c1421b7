#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>

// The records of a commit privacy audit, shared with its owners (the history-publishing review)
// and the stored-findings view, and the pure steps that read git's and the model's output.
namespace brantel::ai {

struct PrivacyAuditOptions {
    QString repositoryPath;
    QString gitProgram;
    QString repositoryId; // empty: the last component of the repository path
    QStringList keywords;
    int maximumCommits = 1000;
    bool skipExisting = true;
    bool analyseCommits = true;
};

// One audited file of one commit.
struct PrivacyAuditFinding {
    int rowId = -1;
    QString repositoryId;
    QString repositoryPath;
    QString commitHash;
    QString commitDate;
    QString commitUser;
    QString commitEmail;
    QString commitMessage;
    QString filename;
    QString diff;
    QString jsonReport;
    QString riskLevel;
    QString recommendedAction;
    QString parseNote;
    int score = -1;
    int issuesCount = 0;
    int flaggedKeywordsCount = 0;
    int delta = 0;
    bool cached = false;
    bool stored = false;
};

struct PrivacyAuditSummary {
    int commits = 0;
    int files = 0;
    int analysed = 0;
    int cached = 0;
    int flagged = 0;
    int errors = 0;
    bool cancelled = false;
    QString message;
};

struct PrivacyAuditGitResult {
    bool ok = false;
    bool cancelled = false;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
    QString errorText;
};

// Trimmed, "/" separators, cleaned as QDir::cleanPath does.
QString normalizedAuditPath(const QString& path);
// The trimmed hash, U+001F and the normalised path.
QString privacyFindingKey(const QString& commitHash, const QString& path);

// The JSON object of a model reply, from its first "{" to its last "}", in compact form; empty
// with the reason when there is none or it is no valid object.
QByteArray extractAuditJson(const QString& reply, QString* reason);
// Fills the finding's report fields from a reply (the raw reply and "Unparsed" when it holds no
// readable object, with the reason as the parse note).
void applyAuditReply(PrivacyAuditFinding& finding, const QString& reply);

// The paths of "diff-tree --name-status -z" output (a rename or copy gives its new path), empty
// ones and repeats dropped.
QStringList parseNameStatusPaths(const QByteArray& output);

} // namespace brantel::ai

Q_DECLARE_METATYPE(brantel::ai::PrivacyAuditFinding)
Q_DECLARE_METATYPE(brantel::ai::PrivacyAuditSummary)
