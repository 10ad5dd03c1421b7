#include "CommitSignature.h"

#include <git2.h>

#include "CommitIdentity.h"

namespace brantel::explorer {

git::SignatureHandle commitSignature(git_repository* repo)
{
    const CommitIdentity identity = commitIdentity();
    git_signature* raw = nullptr;
    const int code = identity.isComplete()
                         ? git_signature_now(&raw, identity.name.toUtf8().constData(), identity.email.toUtf8().constData())
                         : git_signature_default(&raw, repo);
    return git::SignatureHandle(code == 0 ? raw : nullptr);
}

} // namespace brantel::explorer
