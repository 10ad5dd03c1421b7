#pragma once

#include <QStringList>

#include "SkellanRepo.h"
#include "Str.h"

class Corvane;

namespace brantel::tree {

// What the tree asks of the explorer and of the remote helpers beyond their present
// interfaces; the explorer's own members take these over once it has them.
void setExplorerTargetRemote(Corvane& explorer, const Vantorel::Str& remote);
void setExplorerClonePath(Corvane& explorer, const Vantorel::Str& path);
void setExplorerRemoteMode(Corvane& explorer, bool remote);
// Binds a copy of the server repository and logs its texts (a record carries no key).
void setExplorerSkellanRepo(Corvane& explorer, const brantel::explorer::SkellanRepo& repo);
// The id of refs/heads/<branch> in the explorer's last remote listing when it equals that
// listing's HEAD entry, else empty.
Vantorel::Str explorerRemoteHead(Corvane& explorer, const Vantorel::Str& branch);
bool explorerRemoteUnavailable(const Corvane& explorer);

// The value of the first "url" key of the repository's own configuration file.
Vantorel::Str configFileUrl(const Vantorel::Str& path);
// Remote names in configuration order; empty when the repository cannot be opened.
QStringList listRepositoryRemotes(const Vantorel::Str& path);
// The branch's id from the remote's live listing (liveUsed set when the listing succeeded),
// else from the local tracking reference; empty when neither knows it.
Vantorel::Str remoteHeadId(const Vantorel::Str& path, const Vantorel::Str& remote,
                           const Vantorel::Str& branch, bool& liveUsed);

// The id of refs/remotes/<remote>/<branch>, without asking the remote; empty when unknown.
Vantorel::Str localTrackingHead(const Vantorel::Str& path, const Vantorel::Str& remote,
                                const Vantorel::Str& branch);

} // namespace brantel::tree
