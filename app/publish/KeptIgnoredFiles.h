#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Ignored work-tree files that a replayed commit tracks (a committed and later ignored ".env"):
// git overwrites them when it checks such a commit out and removes them with the commit that
// deleted the path, and a rebase refuses to write over them. A rewrite moves them into
// "<gitDir>/brantel/rewrite-kept" first and puts them back byte for byte when it ends, succeeds
// or not; a killed run's Stop and Restore finds them there. The folders on the way keep their
// modes, and empty ones come back: git makes the folders it writes into with its own mode and
// removes those it empties.
namespace brantel::publish {

struct KeptFolder {
    QString path; // repository-relative, "/"
    int mode = 0; // permission bits
    bool empty = false; // held nothing when the run started: it comes back even with nothing in it
};

QString keptIgnoredFilesFolder(const QString& gitDir);

// The ignored files whose path, or a folder on whose way, a tracked path of the range takes:
// git would write over or remove them. Both lists are repository-relative "/" paths.
QStringList ignoredFilesAtRisk(const QStringList& ignoredFiles, const QStringList& trackedPaths);

// The work-tree folders that a tracked path of the range passes through or takes, and those on
// the way to the kept files: a replay may remove and make them again.
QList<KeptFolder> foldersAtRisk(const QString& repositoryPath, const QStringList& trackedPaths, const QStringList& keptFiles);

// Moves the files into the kept folder, the list of them (and of the folders) written there
// first, so that an interruption at any point leaves each either in place or kept. Refuses when
// the folder holds files of an earlier run. Empty on success, else the reason; what was moved is
// put back then.
QString keepIgnoredFiles(const QString& repositoryPath, const QString& gitDir, const QStringList& paths,
                         const QList<KeptFolder>& folders = QList<KeptFolder>());

// Whether the file now at a kept file's path (repository-relative) is one the replay wrote: a
// blob of the rewritten history.
using WrittenByRewrite = std::function<bool(const QString& path)>;

// Puts every kept file back where it was, with its mode, gives the recorded folders their modes
// back (making the empty ones again) and removes the kept folder. The replay's own write at a
// path gives way to the kept file; a path that holds anything else is left alone and its kept
// copy stays: the problems name both. `putBack` receives the paths that are back in place.
QStringList putBackKeptIgnoredFiles(const QString& repositoryPath, const QString& gitDir, QStringList* putBack = nullptr,
                                    const WrittenByRewrite& writtenByRewrite = WrittenByRewrite());

} // namespace brantel::publish
