#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "Str.h"
#include "UpdateInfo.h"

namespace brantel::tree {

// Computes the status of a list of rows on its own thread, one record at a time, and sends
// each result out as soon as it is ready. It reads only its own records and settings; every
// repository helper it calls opens and frees its own handle.
class UpdateWorker : public QObject {
    Q_OBJECT
public:
    UpdateWorker(QList<UpdateInfo> records, const QString& preferredRemote, bool useRemoteReferences);

    // One record's background computation; also used by the benchmark.
    static void computeStatus(UpdateInfo& info, const QString& preferredRemote, bool useRemoteReferences);

signals:
    void itemProcessed(brantel::tree::UpdateInfo info);
    void finished();

public slots:
    void process();

private:
    static void copyConnectionStatistics(UpdateInfo& info, const Vantorel::Str& path, const QString& remote);

    QList<UpdateInfo> records;
    QString preferredRemote;
    bool useRemoteReferences;
};

} // namespace brantel::tree
