#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "AgentRuntimeService.h"

// What an approval of an in-process run is later checked against, taken from the live
// repository: the evidence hook of a run (the state beside the status and diff the analyst
// read) and the scope of a pasted `git add`, inspected path by path. Both run git and block the
// calling thread, which is not the GUI thread.
namespace Agentic {

// The hook of the prompt's workflow (unstage, commit, push, stage; the first that holds): the
// commit's state, the push's state, or the state of the paths the unstage or automatic stage
// proposal will name (the snapshot's staged new files; its untracked paths that are not
// generated). Empty for a question and for a pasted `git add`, whose scope is inspected after
// the answer.
AgentEvidenceHook approvalEvidenceHook(const QString& prompt);

// The requested stage scope: each distinct requested path inspected in order; at the first
// inspection that refuses or fails, an empty object and its text in `error`.
QJsonObject buildRequestedStageScope(const QString& repoPath, const QJsonObject& snapshot, const QStringList& requested,
                                     QString& error);

// The requested scope with the state of its paths, as one job computes them.
struct RequestedStageProposal {
    QJsonObject scope;
    QString error;
    QString repositoryState;
};
RequestedStageProposal inspectRequestedStageProposal(const QString& repoPath, const QJsonObject& snapshot,
                                                     const QStringList& requested);

} // namespace Agentic
