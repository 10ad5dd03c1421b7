#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "SftpSession.h"

struct git_repository;

namespace brantel::hosting {

// Copies a repository's objects and references file by file over SFTP into a local
// repository, recording its progress in ".clone_progress.json" of the local folder, so that
// an interrupted clone goes on where it stopped: files already complete are kept, a partial
// file continues after its last byte. The pass phrase and password are never written there.
class SftpCloneEngine {
public:
    using Progress = std::function<void(double percent, const std::string& localFile, size_t filesTransferred,
                                        std::uint64_t bytesDownloaded, std::uint64_t fileSize)>;
    using Message = std::function<void(const std::string& text)>;

    SftpCloneEngine(std::string host, int port, std::string remoteRepoPath, std::string localRepoPath, bool bare);
    ~SftpCloneEngine();
    SftpCloneEngine(const SftpCloneEngine&) = delete;
    SftpCloneEngine& operator=(const SftpCloneEngine&) = delete;

    void setPublicKeyAuth(std::string user, std::string publicKeyPath, std::string privateKeyPath,
                          std::string passphrase);
    void setMessageCallback(Message callback) { message = std::move(callback); }
    // Called on the thread that runs clone().
    void setProgressCallback(Progress callback) { progress = std::move(callback); }
    // Safe from any thread: the transfer stops between blocks and clone() returns false.
    void cancel() { cancelled.store(true); }

    bool clone();

    static constexpr const char* progressFileName = ".clone_progress.json";

private:
    void say(const std::string& text);
    bool writeProgressFile(bool inProgress);
    bool copyTree(const std::string& remote, const std::string& local, size_t& files);
    // packed-refs or HEAD: staged, checked, then renamed over the local one.
    bool copyReferenceFile(const std::string& remote, const std::string& local, std::uint64_t size);

    std::string host;
    int port;
    std::string remoteRepoPath;
    std::string localRepoPath;
    bool bare;
    SshLogin login;
    Message message;
    Progress progress;
    std::atomic<bool> cancelled{false};
    SftpSession session;
};

// Walks up to 150 commits before HEAD in date order, reporting its percentage; false without
// a repository. The revision graph's nodes are rebuilt by the graph's own refresh.
bool revWalk(git_repository* repo, const std::string& path, const std::string& branch,
             const std::string& text, const std::function<void(int percent)>& progress);

} // namespace brantel::hosting
