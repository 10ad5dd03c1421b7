#pragma once

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SftpSession.h"

struct git_repository;

namespace brantel::hosting {

class LocalFolderClaim;

// Copies a repository's objects and references file by file over SFTP into a local
// repository, recording its progress in ".clone_progress.json" of the local folder, so that
// an interrupted clone goes on where it stopped: files already complete are kept, a partial
// file continues after its last byte. Every file arrives in a staging folder inside the git
// folder and takes its real name only once it verifies (an object hashes to its name, a pack
// or index matches its trailer, a reference file reads as references), so nothing cut short
// or forged is ever taken as an object or a reference. The references are staged before the
// objects are listed (git writes objects before it moves a reference), and they take their real
// names only once every one's history is present here: a push to the server during the clone
// never leaves a reference to a commit whose objects did not arrive. The pass phrase and password
// are never written to the progress file.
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
    // Safe from any thread: the transfer stops between blocks and clone() returns false. A
    // cancelled clone leaves a progress file that someone else wrote after it as it is.
    void cancel() { cancelled.store(true); }

    // Claims the local folder for this engine until its clone() returns (clone() claims it when
    // this was not called): false while another engine of this process holds it.
    bool claimLocalFolder();
    bool clone();

    static constexpr const char* progressFileName = ".clone_progress.json";

    // Below the local git folder; removed once the clone is complete.
    static constexpr const char* stagingFolderName = "sftp-clone-staging";

private:
    void say(const std::string& text);
    void saveProgress(bool inProgress);
    // The folder's entries without "." and ".."; false for a name that is no plain file name.
    bool listFolder(const std::string& folder, std::vector<SftpEntry>& entries);
    // relative: the folder below objects/ ("" for objects/ itself).
    bool copyObjects(const std::string& remoteObjects, const std::string& relative);
    bool fetchObject(const std::string& remote, const std::string& relative, std::uint64_t size);
    // relative: "refs", then its sub-folders; each file is staged (stageReferenceFile).
    bool stageReferences(const std::string& remoteGit, const std::string& relative);
    // name: "HEAD", "packed-refs" or "refs/..."; fetched whole into the staging folder and checked.
    bool stageReferenceFile(const std::string& remote, const std::string& name, std::uint64_t size);
    // The first staged reference whose object or history is not all here, with its reason; "" when
    // all are complete.
    std::string incompleteHistory();
    // Renames the staged references over the local ones.
    bool installReferences();
    std::function<void(std::uint64_t)> reportProgress(const std::string& localFile, std::uint64_t size);
    void completed(const std::string& localFile, std::uint64_t size);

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
    std::string gitDir;
    std::string stagingDir;
    std::vector<std::string> stagedReferences; // names below the git folder
    int filesTransferred = 0;
    int lastPercent = 0;
    bool excluded = false;
    std::unique_ptr<LocalFolderClaim> claim;
    QByteArray lastSavedProgress; // the progress file as this engine last wrote it
};

// Walks up to 150 commits before HEAD in date order, reporting its percentage; false without
// a repository. The revision graph's nodes are rebuilt by the graph's own refresh.
bool revWalk(git_repository* repo, const std::string& path, const std::string& branch,
             const std::string& text, const std::function<void(int percent)>& progress);

} // namespace brantel::hosting
