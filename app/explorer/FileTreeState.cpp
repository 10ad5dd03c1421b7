/*
 * Sets the shown commit and its short form in one step, so that the two agree, and maps a view
 * mode's label to its enum value.
 */
#include "FileTreeState.h"

#include <stdexcept>
#include <string>

namespace brantel::explorer {

void FileTreeState::setShownCommit(const QByteArray& commit)
{
    shownCommit = commit;
    // A commit with fewer characters is kept whole.
    shortId = commit.left(8);
}

int FileTreeState::viewModeFromText(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes == "Diff Tree")
        return DiffTree;
    if (bytes == "Diff List")
        return DiffList;
    if (bytes == "File Tree")
        return FileTree;
    if (bytes == "File List")
        return FileList;
    throw std::invalid_argument(std::string("Invalid view mode string: ") + bytes.toStdString());
}

} // namespace brantel::explorer
