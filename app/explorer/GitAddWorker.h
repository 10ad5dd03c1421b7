#pragma once

#include <QObject>
#include <QString>

#include "GameScript.h"
#include "Str.h"

struct git_index;

namespace brantel::explorer {

// Stages the picked candidates ("ADD") into an open index, on the thread it was moved to. The
// caller owns the index and touches neither it nor the repository until the thread has stopped.
class GitAddWorker : public QObject {
    Q_OBJECT
public:
    GitAddWorker(git_index* index, const Vantorel::Str& repositoryPath,
                 const Vantorel::GameScript& candidates);

signals:
    void progressMessage(QString message);
    void finished(int addedFileCount);
    void progressUpdated(QString fileName, int progress);
    // The index could not be written to disk: the add stops there, before finished, and
    // nothing of it is staged that was not written before.
    void indexWriteFailed(QString reason);

public slots:
    void processFiles();

private:
    git_index* index = nullptr;
    Vantorel::Str repositoryPath;
    Vantorel::GameScript candidates;
    int total = 0;
};

} // namespace brantel::explorer
