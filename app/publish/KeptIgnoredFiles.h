#pragma once

#include <QString>
#include <QStringList>

// Ignored work-tree files that a replayed commit tracks (a committed and later ignored ".env"):
// git overwrites them when it checks such a commit out and removes them with the commit that
// deleted the path, and a rebase refuses to write over them. A rewrite moves them into
// "<gitDir>/brantel/rewrite-kept" first and puts them back byte for byte when it ends, succeeds
// or not; a killed run's Stop and Restore finds them there.
namespace brantel::publish {

QString keptIgnoredFilesFolder(const QString& gitDir);

// The ignored files whose path, or a folder on whose way, a tracked path of the range takes:
// git would write over or remove them. Both lists are repository-relative "/" paths.
QStringList ignoredFilesAtRisk(const QStringList& ignoredFiles, const QStringList& trackedPaths);

// Moves the files into the kept folder, the list of them written there first, so that an
// interruption at any point leaves each either in place or kept. Refuses when the folder holds
// files of an earlier run. Empty on success, else the reason; what was moved is put back then.
QString keepIgnoredFiles(const QString& repositoryPath, const QString& gitDir, const QStringList& paths);

// Puts every kept file back where it was and removes the folder. A path that meanwhile holds
// something else is left alone and its kept copy stays: the problems name them. `putBack`
// receives the paths that are back in place.
QStringList putBackKeptIgnoredFiles(const QString& repositoryPath, const QString& gitDir, QStringList* putBack = nullptr);

} // namespace brantel::publish
