#pragma once

#include "PublishingRecords.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// The sanitized plan file "brantel.history-publishing-plan.v1": every queued action exactly,
// each replacement only by its size and SHA-256, never its content.
namespace brantel::publish {

// commits newest first, as the review holds them; the actions come oldest first.
QJsonObject publishingPlanJson(const QList<ReviewedCommit>& commits, const RewritePlan& plan,
                               const QString& repositoryPath, const RewriteReadiness& readiness);

// Writes the bytes through a save file: the target is replaced only when everything was
// written. False with git-free reason text when the open, the write or the commit failed.
bool writePlanFile(const QString& path, const QByteArray& bytes, QString* reason);

// Whether the path lies inside the folder (or is it), after resolving links as far as they exist.
bool isInsideFolder(const QString& path, const QString& folder);

} // namespace brantel::publish
