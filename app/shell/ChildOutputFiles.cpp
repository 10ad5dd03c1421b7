/*
 * Gives a child process files to write to and reads them back while it runs. The calls go in
 * order: prepare() before the start, started() once the program runs, then the reads. A path is
 * kept only while its name is still on disk, so a non-empty path means there is something to
 * remove.
 */
#include "ChildOutputFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "ChildProcess.h"

#include <utility>

namespace brantel {

ChildOutputFiles::~ChildOutputFiles()
{
    removeNames();
}

void ChildOutputFiles::removeNames()
{
    QString folder;
    for (const QString& path : {outputPath, errorPath}) {
        if (path.isEmpty())
            continue;
        QFile::remove(path);
        folder = QFileInfo(path).path();
    }
    // rmdir removes only an empty folder, so the files have to go first.
    if (!folder.isEmpty())
        QDir().rmdir(folder);
    outputPath.clear();
    errorPath.clear();
}

bool ChildOutputFiles::prepare(ChildProcessRequest& request)
{
    // Drops what an earlier run left, so one object can serve several runs.
    output.close();
    errors.close();
    removeNames();
    if (!request.standardOutputFile.isEmpty() && !request.standardErrorFile.isEmpty())
        return true;
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/brantel-output-XXXXXX"));
    if (!folder.isValid())
        return false;
    // Otherwise the folder would be deleted when this function returns, before the program could
    // open its files.
    folder.setAutoRemove(false);
    if (request.standardOutputFile.isEmpty())
        request.standardOutputFile = outputPath = folder.filePath(QStringLiteral("out"));
    if (request.standardErrorFile.isEmpty())
        request.standardErrorFile = errorPath = folder.filePath(QStringLiteral("err"));
    return true;
}

void ChildOutputFiles::started()
{
    QString folder;
    for (auto [path, file] : {std::pair{&outputPath, &output}, std::pair{&errorPath, &errors}}) {
        if (path->isEmpty())
            continue;
        file->setFileName(*path);
        // Unbuffered, so each read asks the file itself for what has been added since the last
        // position.
        file->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        // The program and this process hold the file open; its name is no longer needed.
        QFile::remove(*path);
        folder = QFileInfo(*path).path();
        // An emptied path keeps the destructor from removing the name again.
        path->clear();
    }
    if (!folder.isEmpty())
        QDir().rmdir(folder);
}

QByteArray ChildOutputFiles::readOutput()
{
    return output.isOpen() ? output.readAll() : QByteArray();
}

QByteArray ChildOutputFiles::readErrors()
{
    return errors.isOpen() ? errors.readAll() : QByteArray();
}

} // namespace brantel
