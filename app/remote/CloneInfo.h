#pragma once

#include <string>

namespace brantel::remote {

// The description of an SFTP clone, as its progress file records it; UTF-8 texts.
struct CloneInfo {
    std::string hostname;
    int port = 0;
    std::string remoteRepoPath;
    std::string localRepoPath;
    std::string remoteUser;
    std::string privateKeyPath;
    std::string publicKeyPath;
    std::string passphrase;
    std::string password;
    // "PUBLIC_KEY" or "PASSWORD" (any other text counts as password authentication).
    std::string authType;
    bool bareRepo = false;
};

} // namespace brantel::remote
