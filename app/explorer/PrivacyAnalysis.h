#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>

#include "DatabaseSettings.h"

#include <QProgressDialog>
class QThread;

namespace brantel::explorer {

// The repository's names as the audit table keys them: the working folder (the git folder
// without its trailing "/.git/") and that folder's last component. Empty for an empty path.
struct AuditRepositoryNames {
    QString path;
    QString name;
};
AuditRepositoryNames auditRepositoryNames(const QString& gitFolder);

struct PrivacyAnalysisOptions {
    QString gitFolder; // opened with a handle of the worker's own
    QString repositoryName;
    QStringList keywords;
    bool skipExisting = false;
    DatabaseConnectionSettings database; // copied: the worker reads no settings
};

struct PrivacyAnalysisSummary {
    int commits = 0;
    int stored = 0;  // rows inserted or updated
    int skipped = 0; // files with a stored row, skip-existing chosen
    bool cancelled = false;
    bool databaseFailed = false;
};

// Audits every file of every commit reachable from HEAD, oldest first, with the local model's
// security review, one row per repository, commit and file in "commit_security_scan"; a rerun
// updates those rows in place. Runs on a worker thread; cancel() may be called from any thread.
// The first database failure ends the run. Patches and replies are never logged.
class PrivacyAnalysisWorker : public QObject {
    Q_OBJECT
public:
    explicit PrivacyAnalysisWorker(PrivacyAnalysisOptions options);

    void cancel() { cancelled = true; }
    const PrivacyAnalysisSummary& summary() const { return result; }

public slots:
    void run();

signals:
    void progress(int commitsDone, int commitCount);
    void databaseFailed();
    void finished();

private:
    bool audit(const QString& hash);

    PrivacyAnalysisOptions options;
    PrivacyAnalysisSummary result;
    std::atomic<bool> cancelled{false};
};

// One analysis started from the explorer: the worker on its own thread, a progress window with
// Cancel, and the "Database Error" box once. A child of the explorer, deleted when done.
class PrivacyAnalysisRun : public QObject {
    Q_OBJECT
public:
    PrivacyAnalysisRun(PrivacyAnalysisOptions options, QWidget* owner);
    ~PrivacyAnalysisRun() override;

    void start();
    void cancel();
    PrivacyAnalysisSummary summary() const { return result; }
    QProgressDialog* progressWindow() const { return progressDialog; }

signals:
    void finished();

private:
    QThread* thread = nullptr;
    PrivacyAnalysisWorker* worker = nullptr;
    QPointer<QProgressDialog> progressDialog;
    QWidget* owner = nullptr;
    PrivacyAnalysisSummary result;
};

} // namespace brantel::explorer
