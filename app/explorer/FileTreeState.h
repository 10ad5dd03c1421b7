#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <utility>

namespace brantel::explorer {

// The explorer's record behind its file tree: the last working-tree diff, the commit whose
// files the views show and how they are shown.
struct FileTreeState {
    enum ViewMode { DiffTree = 0, DiffList = 1, FileTree = 2, FileList = 3 };

    // Repository-relative path -> (added lines, removed lines) of the last working-tree diff.
    std::map<QByteArray, std::pair<int, int>> lineCounts;
    QByteArray diffText;
    // Blob id -> conflict stage.
    std::map<QByteArray, int> stageConflicts;
    QByteArray shownCommit;
    QByteArray shortId;
    int viewMode = FileList;
    bool workingTreeShown = false;
    bool conflictStagesShown = false;

    // Sets the shown commit and its short form (its first 8 characters).
    void setShownCommit(const QByteArray& commit);

    // "Diff Tree", "Diff List", "File Tree" or "File List", compared byte for byte; any other
    // text throws std::invalid_argument ("Invalid view mode string: " and the text). The
    // file-view box offers only the four.
    static int viewModeFromText(const QString& text);
};

} // namespace brantel::explorer
