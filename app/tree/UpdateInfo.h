#pragma once

#include <QColor>
#include <QMetaType>
#include <QString>

#include <cstdint>

namespace brantel::tree {

// One row's status as the background refresh computes it: copied out of the row on the GUI
// thread, computed on the worker's thread, written back by path. Texts and numbers only, so
// nothing of the tree is shared with the worker.
struct UpdateInfo {
    QString name;
    QString action;
    QString branches;
    QString remoteName;
    QString path;
    QString size;
    QString kind;
    QString branch;
    QString latestUpdate;
    int updateCount = 0;
    int connectionCount = 0;
    int failedConnectionCount = 0;
    int retries = 0;
    int successfullyConnected = 0;
    QString connectionDateTime;
    int rateLimit = 0;
    int cacheHitCount = 0;
    int cacheMissCount = 0;
    QString reconnectionTime;
    QString lastUpdatedHumanReadable;
    QString remoteUrl;
    QString status;
    // Why the status is unknown, for the status cell's tool tip; empty when it was read.
    QString statusProblem;
    int ahead = 0;
    int behind = 0;
    bool headsEqual = false;
    bool hasUrl = false;
    uint8_t conflictCount = 0;
    QColor colour0;
    QColor colour1;
    QColor colour2;
};

// Registers "UpdateInfo" for queued signals; safe to call more than once.
void registerUpdateInfoType();

} // namespace brantel::tree

Q_DECLARE_METATYPE(brantel::tree::UpdateInfo)
