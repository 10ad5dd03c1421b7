#pragma once

#include <QObject>
#include <QString>

namespace brantel::tree {

// Walks a root folder for repositories on its own thread. It touches only its own members
// and the file system; results go out through queued signals that carry the generation of
// the scan, so that the tree can drop those of a cancelled one.
class DeepScanWorker : public QObject {
    Q_OBJECT
public:
    DeepScanWorker(const QString& rootPath, qulonglong generation);

signals:
    void repoFound(qulonglong generation, QString repoPath, QString type);
    void progress(qulonglong generation, int processedFolders, int repoCount, int bareRepoCount,
                  QString currentPath);
    void finished(qulonglong generation);

public slots:
    void process();

private:
    QString rootPath;
    qulonglong generation;
};

} // namespace brantel::tree
