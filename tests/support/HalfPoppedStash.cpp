/*
 * Builds a repository whose stash of many edits is only partly back in the work tree, by
 * committing a base, stashing the edits and then rewriting some of the files by hand. Paths and
 * bodies follow from the file's number alone, so a test can work out what any file should hold.
 */
#include "HalfPoppedStash.h"

#include <gtest/gtest.h>

#include <QFile>

namespace brantel::test {

QString halfPoppedPath(int i)
{
    // A hundred files share a directory: file 121 is src/d1/f121.txt.
    return QStringLiteral("src/d%1/f%2.txt").arg(i / 100).arg(i);
}

QByteArray halfPoppedBody(int i, const char* word)
{
    QByteArray body;
    for (int line = 0; line < 6; ++line)
        body += QByteArray(word) + ' ' + QByteArray::number(i) + ' ' + QByteArray::number(line) + '\n';
    return body;
}

void makeHalfPoppedStash(RepoBuilder& repo, int files)
{
    // files must be above 121, so that both special files are in the base commit.
    repo.file(".gitattributes", "* text=auto\n");
    for (int i = 0; i < files; ++i)
        repo.file(halfPoppedPath(i), halfPoppedBody(i, "base"));
    repo.commitAll("base");
    for (int i = 0; i < files; ++i)
        repo.file(halfPoppedPath(i), halfPoppedBody(i, "stashed"));
    repo.remove(halfPoppedPath(halfPoppedDeletedFile));
    repo.git({"stash", "push", "-q"});

    // The stash has put the work tree back to base, so these writes stand for the part already
    // popped.
    for (int i = 0; i < 120; ++i)
        if (i != halfPoppedDeletedFile)
            repo.file(halfPoppedPath(i), halfPoppedBody(i, "stashed"));
    repo.remove(halfPoppedPath(halfPoppedDeletedFile));
    QFile truncated(repo.path() + "/" + halfPoppedPath(halfPoppedEmptyFile));
    if (!truncated.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot truncate " << truncated.fileName().toStdString();
    truncated.close();
    repo.file("untracked.txt", "u\n");
}

} // namespace brantel::test
