#pragma once

#include "Libgit2Support.h"

namespace brantel::explorer {

// The signature, with the current time, of a commit the program makes in the repository, each
// key ranked as git ranks it: the repository's own configuration, the commit identity
// (CommitIdentity.h), then the user's and the system's git configuration. Empty when a key has
// none.
git::SignatureHandle commitSignature(git_repository* repo);

} // namespace brantel::explorer
