/*
 * Turns an already filled RescueState into the two forms the console gives out, a text page and a
 * JSON object. Both ask rescueActions for the commands that apply, so the page's Actions line and
 * the JSON's available_actions agree for the same state. The functions read only the state passed
 * in and run no git, so an answer is as old as that state.
 */
#include "RescueReport.h"

#include <QJsonArray>

#include "ConsoleResult.h"
#include "RepoStatusReports.h"

namespace brantel::console {

namespace {

QString progressWord(bool inProgress)
{
    return inProgress ? QStringLiteral("in progress") : QStringLiteral("idle");
}

} // namespace

// Merge and revert add no command of their own, so a stopped revert without ORIG_HEAD gives an
// empty list although the page says "in progress". The commands do not exclude each other: a
// stopped rebase with ORIG_HEAD available gives "rescue abort-rebase", then "rescue
// undo-last-merge --dry-run".
QStringList rescueActions(const RescueState& state)
{
    QStringList actions;
    if (state.rebase_in_progress)
        actions.append(QStringLiteral("rescue abort-rebase"));
    if (state.cherry_pick_in_progress)
        actions.append(QStringLiteral("rescue abort-cherry-pick"));
    // A stopped am is undone by `git am --abort`: a reset to ORIG_HEAD would leave it stopped.
    if (state.orig_head_available && !state.am_in_progress)
        actions.append(QStringLiteral("rescue undo-last-merge --dry-run"));
    return actions;
}

QString rescueStatusText(const RescueState& state)
{
    const QStringList actions = rescueActions(state);
    QStringList lines{
        QStringLiteral("Rescue Status"),
        QStringLiteral("============="),
        QStringLiteral("Repo        : ") + textOrDash(state.repo_name),
        QStringLiteral("Path        : ") + textOrDash(state.repo_path),
        QStringLiteral("Git Dir     : ") + textOrDash(state.git_dir),
        QStringLiteral("Merge       : ") + progressWord(state.merge_in_progress),
        QStringLiteral("Rebase      : ") + progressWord(state.rebase_in_progress),
        QStringLiteral("Cherry-pick : ") + progressWord(state.cherry_pick_in_progress),
        QStringLiteral("Revert      : ") + progressWord(state.revert_in_progress),
        QStringLiteral("ORIG_HEAD   : ") + shortCommitId(state.orig_head),
        QStringLiteral("Actions     : ") + (actions.isEmpty() ? QStringLiteral("none") : actions.join(QStringLiteral(", "))),
    };
    // Index 9 counts the two heading lines: "Rescue Status" is 0 and Revert is 8, so the am line
    // lands between Revert and ORIG_HEAD. Adding or removing a line above ORIG_HEAD shifts this
    // number.
    if (state.am_in_progress)
        lines.insert(9, QStringLiteral("Am          : in progress"));
    return lines.join(QLatin1Char('\n'));
}

QJsonObject rescueStateToJson(const RescueState& state)
{
    QJsonObject object;
    object.insert(QStringLiteral("repo_path"), state.repo_path);
    object.insert(QStringLiteral("repo_name"), state.repo_name);
    object.insert(QStringLiteral("git_dir"), state.git_dir);
    object.insert(QStringLiteral("orig_head"), jsonStringOrNull(state.orig_head));
    object.insert(QStringLiteral("merge_head"), jsonStringOrNull(state.merge_head));
    object.insert(QStringLiteral("cherry_pick_head"), jsonStringOrNull(state.cherry_pick_head));
    object.insert(QStringLiteral("revert_head"), jsonStringOrNull(state.revert_head));
    object.insert(QStringLiteral("merge_in_progress"), state.merge_in_progress);
    object.insert(QStringLiteral("rebase_in_progress"), state.rebase_in_progress);
    object.insert(QStringLiteral("cherry_pick_in_progress"), state.cherry_pick_in_progress);
    object.insert(QStringLiteral("revert_in_progress"), state.revert_in_progress);
    // Only while an am is stopped, as its line of the page: every other answer keeps its keys.
    if (state.am_in_progress)
        object.insert(QStringLiteral("am_in_progress"), true);
    object.insert(QStringLiteral("orig_head_available"), state.orig_head_available);
    // The key is present even with nothing to offer: the array is then empty, where the page
    // writes "none".
    object.insert(QStringLiteral("available_actions"), QJsonArray::fromStringList(rescueActions(state)));
    return object;
}

} // namespace brantel::console
