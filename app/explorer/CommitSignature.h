#pragma once

#include "Libgit2Support.h"

namespace brantel::explorer {

// The signature, with the current time, of a commit the program makes in the repository: the
// commit identity (CommitIdentity.h), else git's configured user.name and user.email. Empty when
// there is neither.
git::SignatureHandle commitSignature(git_repository* repo);

} // namespace brantel::explorer
