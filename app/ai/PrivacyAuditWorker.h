#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>

#include <atomic>

#include "DatabaseSettings.h"
#include "PrivacyAuditJob.h"
#include "PrivacyAuditRecords.h"

namespace Vantorel {
class GameScript;
}

namespace brantel {
class DatabaseClient;
}

namespace brantel::ai {

// Audits the recent history of one repository file by file with the local model's security
// review, stores each finding in repository_audit.commit_security_scan and streams it to the
// owner. Built on the owner's thread (it copies the audit database settings then: the worker
// reads no settings document), moved to a QThread of its own and run once; requestCancel may be
// called from any thread. Patches and replies are never logged.
class PrivacyAuditWorker : public PrivacyAuditJob {
    Q_OBJECT
public:
    explicit PrivacyAuditWorker(const PrivacyAuditOptions& options, QObject* parent = nullptr);

    void requestCancel() override;

    // Runs git with "-C <repository>" and the arguments, in steps of 100 ms so that a cancel or
    // the time limit kills it.
    static PrivacyAuditGitResult runAuditGit(const QString& gitProgram, const QString& repositoryPath,
                                             const QStringList& arguments, const std::atomic<int>& cancelFlag,
                                             int timeLimitSeconds);

public slots:
    void run() override;

private:
    bool cancelRequested() const { return cancelFlag.load() != 0; }
    PrivacyAuditGitResult git(const QStringList& arguments, int timeLimitSeconds) const;
    bool loadStoredFindings(DatabaseClient& database);
    PrivacyAuditFinding findingFromRow(Vantorel::GameScript& row) const;
    // Empty on success, else why storing failed.
    QString storeFinding(DatabaseClient& database, PrivacyAuditFinding& finding, int existingRowId) const;
    // False when the commit loop is to end (cancelled).
    bool auditCommit(DatabaseClient& database, const QString& hash, int index, int total);

    QString repositoryPath;
    QString gitProgram;
    QString repositoryId;
    QStringList keywords;
    int maximumCommits = 1000;
    bool skipExisting = true;
    bool analyseCommits = true;
    std::atomic<int> cancelFlag{0};
    DatabaseConnectionSettings database;
    QHash<QString, PrivacyAuditFinding> storedFindings;
    PrivacyAuditSummary summary;
};

} // namespace brantel::ai
