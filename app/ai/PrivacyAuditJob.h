#pragma once

#include <QObject>
#include <QString>

#include "PrivacyAuditRecords.h"

namespace brantel::ai {

// What an owner of a privacy audit sees of it: the run slot, the cancel request and the four
// signals. PrivacyAuditWorker is the real one; tests stand a scripted run behind the same face.
// Moved to a QThread of its own and run once; requestCancel may be called from any thread.
class PrivacyAuditJob : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void requestCancel() = 0;

signals:
    void progress(int currentCommit, int totalCommits, const QString& commitHash, const QString& filename);
    void findingReady(const brantel::ai::PrivacyAuditFinding& finding);
    void auditWarning(const QString& message);
    void finished(const brantel::ai::PrivacyAuditSummary& summary);

public slots:
    virtual void run() = 0;
};

} // namespace brantel::ai
