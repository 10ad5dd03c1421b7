#pragma once

#include "Str.h"

namespace brantel::explorer {

// A repository on a Skellan server as the repository tree binds it to the explorer.
struct SkellanRepo {
    Vantorel::Str repoName;
    Vantorel::Str localPath; // the repository's path on the server
    Vantorel::Str status;
    Vantorel::Str actionStatus;
    Vantorel::Str statusMessage;
    Vantorel::Str branch;
    Vantorel::Str remote;
    Vantorel::Str remoteName;
    Vantorel::Str serverUrl;
    Vantorel::Str serverName;
};

} // namespace brantel::explorer
